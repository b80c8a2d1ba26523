// TDialog as scripts see it.
#include <QApplication>

#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/text_units.h"
#include "kit/virtual_key.h"
#include "kit/window_registry.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;

namespace {

// The colour of a dialog's face (Windows' button face, 240, 240, 240).
constexpr int kDialogFace = 15790320;

Dialog* dialogOf(Args& a) { return peerAs<Dialog>(a); }

// The window a dialog given no parent belongs to: the program's active
// window when one is running, else the main window.
Value defaultDialogParent(xbase::Vm& vm) {
    if (Window* w = activeWindow(vm)) return w->self();
    if (Window* main = mainWindow(vm)) return main->self();
    return Value();
}

// TDialog():New(nTop, nLeft, nBottom, nRight, cCaption, cResName,
//   hResources, lVbx, nStyle, nClrText, nClrBack, oBrush, oWnd, lPixels,
//   oIcon, oFont, nHelpId, nWidth, nHeight, lTransparent)
void dialogNew(Args& a) {
    xbase::Object& o = a.object();
    const bool pixel = a.logical(14);
    const UnitScale& units = kWindowUnits;
    auto toRow = [&](double v) { return pixel ? static_cast<int>(v) : rowToPixels(v, units); };
    auto toCol = [&](double v) { return pixel ? static_cast<int>(v) : colToPixels(v, units); };
    const int top = toRow(a.num(1));
    const int left = toCol(a.num(2));
    int bottom = toRow(a.num(3, 10));
    int right = toCol(a.num(4, 40));
    // A size in pixels replaces the bottom right corner.
    if (a.isNumber(18)) right = left + argInt(a, 18) - 1;
    if (a.isNumber(19)) bottom = top + argInt(a, 19) - 1;
    o.slot(win::nTop) = Value(top);
    o.slot(win::nLeft) = Value(left);
    o.slot(win::nBottom) = Value(std::max(top, bottom));
    o.slot(win::nRight) = Value(std::max(left, right));
    o.slot(win::cCaption) = a.isText(5) ? a[5] : Value("");
    o.slot(slot::dlg::cResName) = a.isText(6) ? a[6] : Value("");
    o.slot(win::nStyle) = a.isNumber(9) ? a[9] : Value(0);
    o.slot(win::nClrText) = argColor(a, 10, Value(0));
    o.slot(win::nClrPane) = argColor(a, 11, Value(kDialogFace));
    o.slot(win::oBrush) = a[12];
    o.slot(win::oWnd) = a.isObject(13) ? a[13] : defaultDialogParent(a.vm());
    o.slot(win::oIcon) = a[15];
    o.slot(win::oFont) = a[16];
    o.slot(win::nHelpId) = Value(argInt(a, 17));
    auto* d = new Dialog(a.vm(), a.self());
    setDefaultWindow(a.vm(), a.self());
    if (!d->embedded()) updateDialogFlags(a.vm());
    a.ret(a.self());
}

// Activate(bLClicked, bMoved, bPainted, lCentered, bValid, lModal, bInit,
//   bRClicked, bWhen, bResized): nResult for a modal dialog.
void dialogActivate(Args& a) {
    xbase::Object& o = a.object();
    const std::pair<int, int> blocks[] = {{1, win::bLClicked}, {2, win::bMoved}, {3, win::bPainted},
                                          {5, win::bValid},    {7, win::bInit},  {8, win::bRClicked},
                                          {10, win::bResized}};
    for (auto [arg, member] : blocks)
        if (a.isBlock(arg)) o.slot(member) = a[arg];
    if (a.isBlock(9)) {
        const Value when = a.vm().eval(a[9], {a.self()});
        if (when.isLogical() && !when.logical()) return;
    }
    Dialog* d = dialogOf(a);
    if (d == nullptr) return;
    a.ret(d->activate(a.logical(6, true), a.logical(4)));
}

void dialogEnd(Args& a) {
    Dialog* d = dialogOf(a);
    const Value result = a.count() >= 1 && !a[1].isNil() ? a[1] : Value(2);
    if (d == nullptr) {
        a.object().slot(win::nResult) = result;
        return a.ret(Value(true));
    }
    a.ret(Value(d->end(result)));
}

}  // namespace

void defineDialogClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TDialog", "TWindow");
    declareMembers(b, win::Count, slot::dlg::names,
                   {{slot::dlg::lModal, Value(false)},
                    {slot::dlg::lCentered, Value(false)},
                    {slot::dlg::cResName, Value("")},
                    {slot::dlg::lHelpIcon, Value(true)},
                    {slot::dlg::lClrPaneZx, Value(false)}});
    b.method("New", &dialogNew)
        .method("Activate", &dialogActivate)
        .method("End", &dialogEnd)
        .method("Close", &dialogEnd)
        .method("KeyDown", [](Args& a) {
            // The window's handling first (SETKEY, bKeyDown); then Escape
            // ends a dialog of its own.
            Dialog* d = dialogOf(a);
            if (d == nullptr) return;
            const int key = argInt(a, 1);
            const Value r = d->sendAs("TWINDOW", "KeyDown", {a[1], a[2]});
            if (!r.isNil() || d->destroyed()) return a.ret(r);
            if (key == vk::kEscape && !d->embedded()) {
                d->setLastKey(key);
                a.vm().send(a.self(), "End", {Value(2)});
                return a.ret(Value(0));
            }
            a.ret(r);
        })
        .method("Initiate", [](Args& a) { a.ret(Value(true)); });
}

}  // namespace zx::kit
