// One QApplication for the tests that need widgets, fonts or an event loop.
#pragma once

#include <QApplication>

namespace zx::kit::test {

inline QApplication& qtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "zx_kit_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace zx::kit::test
