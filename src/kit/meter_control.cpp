// TMeter: a progress bar showing a number (its variable, or what Set gave)
// out of nTotal, with the prompt and the percentage as its text. Set paints
// at once, so a long step that does not let messages through still shows
// its progress.
#include <QFontMetrics>
#include <QProgressBar>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/win_color.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace mtr = slot::mtr;

namespace {

// Progress counts are scaled into the bar's integer range.
constexpr int kSteps = 10000;

// Keeps the progress itself out of the C++ object: the value comes from the bSetGet block and the
// total from its slot each time it is drawn. The widget's range stays 0 to kSteps whatever nTotal
// is, so fractional or very large totals need no range of their own.
class MeterControl : public Control {
public:
    MeterControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        bar_ = new QProgressBar(parentWidget);
        bar_->setFocusPolicy(Qt::NoFocus);
        bar_->setRange(0, kSteps);
        bar_->setAlignment(Qt::AlignCenter);
        QPalette palette = bar_->palette();
        // The bar's colours are read once, here, so their slots must be filled before the control
        // is made.
        const Value& barColor = member(mtr::nClrBar);
        if (barColor.isNumber() && isColorNumber(barColor.num())) palette.setColor(QPalette::Highlight, toQColor(barColor.num()));
        const Value& barText = member(mtr::nClrBText);
        if (barText.isNumber() && isColorNumber(barText.num()))
            palette.setColor(QPalette::HighlightedText, toQColor(barText.num()));
        bar_->setPalette(palette);
        // Shows the variable's present value from the start.
        refresh();
    }

    QProgressBar* bar() const { return bar_; }

    // Anything but a number counts as 0, which show draws as an empty bar.
    double total() const {
        const Value& t = member(mtr::nTotal);
        return t.isNumber() ? t.num() : 0;
    }

    void show(double actual) {
        if (!bar_) return;
        const double t = total();
        // Held between 0 and 1: with a total of 250, 50 gives 0.2, a bar value of 2000 and the
        // text "20%", while 300 gives a full bar. A total of 0 or less gives 0 and avoids the
        // division.
        const double fraction = t > 0 ? std::clamp(actual / t, 0.0, 1.0) : 0.0;
        bar_->setValue(static_cast<int>(fraction * kSteps));
        const Value& prompt = member(mtr::cPrompt);
        QString text = prompt.isText() ? toQString(prompt.text()) : QString();
        const Value& percent = member(mtr::lPercentage);
        // Only an explicit false hides the percentage. The number is cut, not rounded, so 199.9 of
        // 200 still reads "99%".
        if (!(percent.isLogical() && !percent.logical()))
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(static_cast<int>(fraction * 100)) + '%';
        // Qt replaces only %p, %v and %m in a format, so the "%" at the end shows as it is.
        bar_->setFormat(text);
        bar_->setTextVisible(!text.isEmpty());
        // repaint draws before returning, where update would wait for the event loop.
        if (bar_->isVisible()) bar_->repaint();
    }

    void set(double actual) {
        // The variable is written first; the drawing then uses the number given, without reading
        // it back through the block.
        blockPut(mtr::bSetGet, Value(actual));
        show(actual);
    }

    void refresh() override {
        const Value v = blockGet(mtr::bSetGet);
        show(v.isNumber() ? v.num() : 0);
    }

private:
    // Becomes null when Qt deletes the widget, which show checks for.
    QPointer<QProgressBar> bar_;
};

MeterControl* meterOf(Args& a) { return peerAs<MeterControl>(a); }

// TMeter():New(nRow, nCol, bSetGet, nTotal, oWnd, nWidth, nHeight, lUpdate,
//   lPixel, oFont, cPrompt, lNoPercentage, nClrPane, nClrText, nClrBar,
//   nClrBText, lDesign)
void meterNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[5]);
    if (parent == nullptr) return;
    if (a.isBlock(3)) {
        o.slot(mtr::bSetGet) = a[3];
    } else {
        // Without a block from the program, a holder block stands in for the variable, so Set and
        // Refresh work the same way.
        o.slot(mtr::bSetGet) = holderBlock(Value(0));
    }
    o.slot(mtr::nTotal) = a.isNumber(4) ? a[4] : Value(0);
    o.slot(slot::ctl::lUpdate) = Value(a.logical(8));
    o.slot(win::oFont) = a.isObject(10) ? a[10] : parent->member(win::oFont);
    o.slot(mtr::cPrompt) = a.isText(11) ? a[11] : Value("");
    // The argument says "no percentage", the slot says "percentage", hence the negation.
    o.slot(mtr::lPercentage) = Value(!a.logical(12));
    o.slot(win::nClrPane) = argColor(a, 13, Value(16777215));
    o.slot(win::nClrText) = argColor(a, 14, Value(0));
    o.slot(mtr::nClrBar) = argColor(a, 15, Value(8388608));
    o.slot(mtr::nClrBText) = argColor(a, 16, Value(16777215));
    o.slot(win::lDesign) = Value(a.logical(17));

    Placement p{a.num(1), a.num(2), argInt(a, 6, 200), argInt(a, 7, 16), a.logical(9), kControlUnits};
    setControlMembers(o, *parent, p, p.width, p.height);
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    // Comes after the slots, because the constructor reads the colours, prompt, total and block
    // from them.
    auto* m = new MeterControl(a.vm(), a.self(), parent->clientWidget());
    m->place(m->bar(), p.top(), p.left(), p.width, p.height);
    a.ret(a.self());
}

// ReDefine(nId, bSetGet, nTotal, oWnd, lUpdate, oFont, cPrompt,
//   lNoPercentage, nClrPane, nClrText, nClrBar, nClrBText)
void meterReDefine(Args& a) {
    // Each pair gives a place in New's arguments counted from 0, then the place in ReDefine's
    // counted from 1: {7, 5} carries lUpdate, New's eighth, from ReDefine's fifth. The last list
    // names place 8, which is lPixel.
    reDefineThroughNew(a, 17, {{2, 2}, {3, 3}, {4, 4}, {7, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 9}, {13, 10}, {14, 11}, {15, 12}},
                       {8});
}

}  // namespace

void defineMeterClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TMeter", "TControl");
    declareMembers(b, slot::ctl::Count, mtr::names, {{mtr::nTotal, Value(0)}, {mtr::lPercentage, Value(true)}});
    b.method("New", &meterNew)
        .method("ReDefine", &meterReDefine)
        .method("Set", [](Args& a) {
            if (MeterControl* m = meterOf(a)) m->set(a.num(1));
        })
        .method("SetTotal", [](Args& a) {
            a.object().slot(mtr::nTotal) = a.isNumber(1) ? a[1] : Value(0);
            // The value is read again from the variable and drawn against the new total.
            if (MeterControl* m = meterOf(a)) m->refresh();
        })
        .method("Refresh", [](Args& a) {
            if (MeterControl* m = meterOf(a)) m->refresh();
        })
        .method("VarGet", [](Args& a) {
            const Value block = a.object().slot(mtr::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        });
}

}  // namespace zx::kit
