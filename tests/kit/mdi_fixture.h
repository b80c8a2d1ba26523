// Shared set-up of the tests of framed windows: a main window that is
// never shown stands in for the program's, so that the frames and windows
// the tests activate show without running the program's event loop; and
// helpers to reach their Qt side.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "kit/framed_window.h"
#include "kit/window_registry.h"
#include "kit_fixture.h"
#include "support/temp_folder.h"

namespace zx::kit::test {

class FramedTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        run({"oStandIn := TWindow():New(0, 0, 10, 10, 'principal')"});
        setMainWindow(*vm, Window::of(eval("oStandIn")));
    }

    FramedWindow* framed(std::string_view name) { return dynamic_cast<FramedWindow*>(Window::of(eval(name))); }

    // A key press (and release) with modifiers, to a widget.
    static void key(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
        QApplication::sendEvent(target, &release);
        DialogDriver::settle();
    }

    // A picture file of one colour; answers its path (as scripts name it).
    std::string picture(std::string_view name, QColor color, int width = 16, int height = 16) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        const std::filesystem::path path = pictures_ / name;
        image.save(QString::fromStdString(path.string()), "BMP");
        return path.string();
    }

    test_support::TempFolder pictures_{"zx_kit_framed"};
};

}  // namespace zx::kit::test
