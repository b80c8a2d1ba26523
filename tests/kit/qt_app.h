// One QApplication for the tests that need widgets, fonts or an event loop.
// It is never destroyed: Qt's own globals (the input devices of key events)
// go first at exit, and a static application outliving them would crash.
#pragma once

#include <QApplication>

namespace zx::kit::test {

inline QApplication& qtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "zx_kit_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace zx::kit::test
