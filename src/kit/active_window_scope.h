#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace zx::kit {

// Kept while a modal box or dialog is open: when it closes, the window
// that was in use gets the keyboard back, on the control it had chosen
// meanwhile or else the one that had the focus. Without a window manager
// to hand the activation back (a bare X server, a kiosk session, the
// offscreen platform) the typing would otherwise go nowhere. A window that
// some other step brought to the front meanwhile keeps it.
class ActiveWindowScope {
public:
    ActiveWindowScope() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    ~ActiveWindowScope() {
        if (window_.isNull() || !window_->isVisible() || QApplication::activeModalWidget() != nullptr) return;
        if (QApplication::activeWindow() != nullptr && QApplication::activeWindow() != window_) return;
        if (QApplication::activeWindow() == nullptr) window_->activateWindow();
        QWidget* target = window_->focusWidget() != nullptr ? window_->focusWidget() : focus_.data();
        if (target != nullptr && QApplication::focusWidget() == nullptr && target->window() == window_ &&
            target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    }
    ActiveWindowScope(const ActiveWindowScope&) = delete;
    ActiveWindowScope& operator=(const ActiveWindowScope&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

}  // namespace zx::kit
