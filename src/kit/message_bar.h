// The message bar at the foot of a window (TMsgBar) and its items
// (TMsgItem).
//
// The bar shows a message on its left: the window's own text (cMsgDef)
// unless something else is being said (the focused control's cMsg, the
// menu item under the pointer, SetMsg). Its items stand at the right end,
// left to right in the order they were added, each of a fixed width with
// its text, colours and tool tip; a click on one runs its action. A bar
// asked for them also shows the keyboard state (Num, Caps and Ins lit
// while on), the date and the clock at its far right, kept up to date
// every second.
//
// On a window with a frame (TWindow, TMdiChild, TMdiFrame) the bar takes
// the foot of the window and the client area ends above it; on a dialog
// it covers the dialog's foot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QRect>
#include <QTimer>

#include "kit/window.h"

namespace zx::kit {

class MsgBarPeer : public Window {
public:
    MsgBarPeer(xbase::Vm& vm, const xbase::Value& self, Window& owner);

    // The text shown: `text`, or the bar's own text when it is empty.
    void setMessage(std::string_view text);
    std::string message() const;

    // The items shown, in order: the program's, then the indicators.
    std::vector<xbase::Value> shownItems() const;
    // Where an item is drawn (bar coordinates); an empty rectangle when it
    // is not shown.
    QRect itemRect(const xbase::Object& item) const;
    // Height of the bar in pixels.
    int barHeight() const;

    void refresh() override;
    void link() override;
    void destroy() override;

    // Brings the clock, date and keyboard items up to date.
    void tick();

protected:
    bool onMouse(QMouseEvent& event) override;
    void releaseLinks() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint(QWidget& on);
    std::vector<std::pair<xbase::Value, QRect>> layout() const;

    QPointer<Window> owner_;
    QTimer clock_;
};

// Shows a text in the message bar of the window, or of the first window
// up its chain of owners that has one (the focused control's message, a
// menu item's). An empty text puts the bar's own text back.
void showWindowMessage(Window& from, std::string_view text);

// The bar of a window (its oMsgBar), or null.
MsgBarPeer* messageBarOf(const Window& window);

}  // namespace zx::kit
