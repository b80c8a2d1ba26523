// TCheckBox: a logical value shown as a check box. A click by the user
// assigns the new value through the get/set block and runs bChange with
// the value and the box, then the window's when clauses.
#include <QCheckBox>
#include <QFontMetrics>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace chk = slot::chk;

namespace {

// Binds a check box to a script value that lives behind the get/set block, with the widget only
// mirroring it. Writes go to the block first and the box is then redrawn from what the block
// returns. A user's click travels through the SetCheck and Change messages, while a Click from a
// script changes the value and reports it directly. The script object's slots must be filled
// before construction, because the constructor reads the caption and the current value from them.
class CheckControl : public Control {
public:
    CheckControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        box_ = new QCheckBox(parentWidget);
        box_->setFocusPolicy(Qt::StrongFocus);
        const Value& caption = member(win::cCaption);
        box_->setText(caption.isText() ? toQString(caption.text()) : QString());
        // Qt emits clicked for user action but not for setChecked, so refresh can update the box
        // without starting another change.
        QObject::connect(box_, &QCheckBox::clicked, this, [this](bool on) { clicked(on); });
        refresh();
    }

    QCheckBox* box() const { return box_; }

    // Anything but a logical true, including an empty result, counts as unchecked.
    bool checked() {
        const Value v = blockGet(chk::bSetGet);
        return v.isLogical() && v.logical();
    }

    void refresh() override {
        if (box_) box_->setChecked(checked());
    }

    // Sets the value as a click would, without the click's actions.
    void setChecked(bool on) {
        // The block has the last word: if it keeps the old value, the refresh puts the box back to
        // it.
        blockPut(chk::bSetGet, Value(on));
        refresh();
    }

    Value click() override {
        // Holds the script object while its blocks run, since they may drop other references to
        // it.
        const Value keep = self();
        setChecked(!checked());
        // The value is read again after the write, so bChange gets what the block really holds,
        // not what was asked for.
        changed({Value(checked()), self()});
        return Value();
    }

protected:
    bool nativeKeys() const override { return true; }

private:
    void clicked(bool on) {
        if (destroyed_) return;
        const Value keep = self();
        // Qt has already flipped the box by now, so a refusal must redraw it from the unchanged
        // value.
        if (!actionAllowed()) {
            refresh();
            return;
        }
        runGuardedChange(on);
    }

    void runGuardedChange(bool on) {
        const Value keep = self();
        // Through the message, so a class that redefines the change sees it.
        send("SetCheck", {Value(on)});
        // The SetCheck handler may end the control, in which case no change is reported.
        if (!destroyed_) send("Change", {});
    }

    QPointer<QCheckBox> box_;
};

CheckControl* checkOf(Args& a) { return peerAs<CheckControl>(a); }

// TCheckBox():New(nRow, nCol, cCaption, bSetGet, oWnd, nWidth, nHeight,
//   nHelpTopic, bChange, oFont, bValid, nClrFore, nClrBack, lDesign,
//   lPixel, cMsg, lUpdate, bWhen, cVarName)
void checkNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[5]);
    if (parent == nullptr) return;
    o.slot(win::cCaption) = a.isText(3) ? a[3] : Value("");
    if (a.isBlock(4)) {
        o.slot(chk::bSetGet) = a[4];
    } else {
        // Without a block the box gets one built around false, so it starts unchecked and the
        // other methods need no special case.
        o.slot(chk::bSetGet) = holderBlock(Value(false));
    }
    o.slot(win::nHelpId) = Value(argInt(a, 8));
    o.slot(slot::ctl::bChange) = argBlock(a, 9);
    o.slot(win::oFont) = a.isObject(10) ? a[10] : parent->member(win::oFont);
    o.slot(win::bValid) = argBlock(a, 11);
    o.slot(win::nClrText) = argColor(a, 12, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 13, parent->member(win::nClrPane));
    o.slot(win::lDesign) = Value(a.logical(14));
    o.slot(win::cMsg) = a.isText(16) ? a[16] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(17));
    o.slot(win::bWhen) = argBlock(a, 18);
    o.slot(chk::cVarName) = a.isText(19) ? a[19] : Value("");

    Placement p{a.num(1), a.num(2), argInt(a, 6), argInt(a, 7), a.logical(15), kControlUnits};
    // A size left out is passed as at least 1 here, because the real one depends on the font,
    // which is known only once the control exists.
    setControlMembers(o, *parent, p, std::max(1, p.width), std::max(1, p.height));
    auto* c = new CheckControl(a.vm(), a.self(), parent->clientWidget());
    const QFontMetrics metrics(c->effectiveFont());
    // A width of zero or less means fit to the caption: text 50 pixels wide gives 50 + 24 = 74,
    // the extra leaving room for the box itself.
    const int width = p.width > 0 ? p.width : metrics.horizontalAdvance(c->box()->text()) + 24;
    const int height = p.height > 0 ? p.height : metrics.height() + 4;
    c->place(c->box(), p.top(), p.left(), width, height);
    a.ret(a.self());
}

// ReDefine(nId, bSetGet, oWnd, nHelpId, bChange, bValid, nClrFore,
//   nClrBack, cMsg, lUpdate, bWhen)
void checkReDefine(Args& a) {
    // In each pair the first number is New's argument counted from 0, the second ReDefine's
    // counted from 1. So {3, 2} carries bSetGet, second here, to New's fourth place, and the lone
    // 14 is lPixel. A change to New's parameter order must be repeated here.
    reDefineThroughNew(a, 18, {{3, 2}, {4, 3}, {7, 4}, {8, 5}, {10, 6}, {11, 7}, {12, 8}, {15, 9}, {16, 10}, {17, 11}},
                       {14});
}

}  // namespace

void defineCheckBoxClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TCheckBox", "TControl");
    declareMembers(b, slot::ctl::Count, chk::names, {{chk::cVarName, Value("")}});
    b.method("New", &checkNew)
        .method("ReDefine", &checkReDefine)
        .method("Refresh", [](Args& a) {
            if (CheckControl* c = checkOf(a)) c->refresh();
        })
        .method("VarGet", [](Args& a) {
            // The block is copied out of the slot, so it stays alive even if evaluating it
            // replaces the slot.
            const Value block = a.object().slot(chk::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        })
        .method("lChecked", [](Args& a) {
            CheckControl* c = checkOf(a);
            a.ret(Value(c != nullptr && c->checked()));
        })
        .method("SetCheck", [](Args& a) {
            if (CheckControl* c = checkOf(a)) c->setChecked(a.logical(1));
        })
        .method("Check", [](Args& a) {
            // Check and UnCheck set the value without running bChange.
            if (CheckControl* c = checkOf(a)) c->setChecked(true);
        })
        .method("UnCheck", [](Args& a) {
            if (CheckControl* c = checkOf(a)) c->setChecked(false);
        })
        .method("Change", [](Args& a) {
            // The message a user's click ends with; it reports the current value and assigns
            // nothing.
            if (CheckControl* c = checkOf(a)) c->changed({Value(c->checked()), a.self()});
        })
        .method("Click", [](Args& a) {
            if (CheckControl* c = checkOf(a)) c->click();
        });
}

}  // namespace zx::kit
