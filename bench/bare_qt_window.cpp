// The bare peer of the main program's start: a Qt Widgets program that
// shows a main window maximised and quits as soon as the event loop runs
// with the window shown.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Zentrix");
    window.showMaximized();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
