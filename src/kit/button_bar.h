// The C++ side of a TBar: a button bar docked at a side of its window (the
// top by default) or over the top of a dialog. It is a strip laid out by
// pixel, not a tool bar: bar buttons (TBtnBmp created with NewBar) go one
// after the other at the bar's button size, and any control may be placed
// on it with OF oBar (labels, check boxes, edit fields).
//
// A bar button's enabling block (bWhen) greys it: the blocks of the bar's
// controls run when the window is activated, after every action of a bar
// button or of a menu item of the window, and on AEvalWhen. Buttons are
// hidden, shown and moved with Hide, Show and Move like any control.
#pragma once

#include <QRect>

#include "kit/control.h"
#include "kit/framed_window.h"

namespace zx::kit {

class BarPeer : public Control {
public:
    BarPeer(xbase::Vm& vm, const xbase::Value& self, Window& owner);

    DockSide side() const { return side_; }
    bool vertical() const { return side_ == DockSide::Left || side_ == DockSide::Right; }
    int buttonWidth() const;
    int buttonHeight() const;
    bool raised() const;
    // Where the next bar button goes (a group starts after a gap).
    QRect nextButtonRect(bool group);

    void destroy() override;

    // Ends every control on the bar: the next button goes first again (a
    // bar filled anew holds only the new buttons).
    void removeButtons();

    // The bar created last that still lives (DEFINE BUTTON without OF).
    static BarPeer* last();

private:
    DockSide side_;
    int next_ = 0;
    QPointer<Window> owner_;
};

}  // namespace zx::kit
