// TLABEL, the label class under a second name, and TSayRef, a label that
// behaves as a link: a click runs its action, opens its reference, or runs
// the mail script for an address.
//
// A reference comes from data, so only what is safe opens: http(s) and
// mailto addresses, and existing documents that are no programs, handed to
// the desktop by argument list (kit/script_hooks.h). Anything else shows
// a box and opens nothing.
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/script_hooks.h"
#include "platform/codec.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace say = slot::say;
namespace sref = slot::sref;

namespace {

bool designing(const xbase::Object& o) {
    const Value& d = const_cast<xbase::Object&>(o).slot(win::lDesign);
    return d.isLogical() && d.logical();
}

void handCursor(Args& a) {
    if (Window* w = peerOf(a.self()); w != nullptr && w->widget() != nullptr) w->widget()->setCursor(Qt::PointingHandCursor);
}

// Runs the block of a member with the mouse arguments; false when unset.
bool runMouseBlock(Args& a, int slot, bool withSelf) {
    const Value block = a.object().slot(slot);
    if (!block.isBlock()) return false;
    if (withSelf) a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
    else a.ret(a.vm().eval(block, {a[1], a[2], a[3]}));
    return true;
}

// Opens the label's reference: the action when set; else a reference
// without "@" is opened when it is safe to; else the mail script runs.
void followLink(Args& a) {
    xbase::Object& o = a.object();
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } wait;
    const Value action = o.slot(slot::ctl::bAction);
    if (action.isBlock()) return a.ret(a.vm().eval(action, {}));
    const Value& ref = o.slot(sref::cHRef);
    const std::string reference = ref.isText() ? std::string(ref.text()) : std::string();
    if (reference.find('@') == std::string::npos) {
        if (auto target = linkTarget(reference)) openLinkTarget(*target);
        else prompter().stop("No se puede abrir: " + reference, "Enlace");
    } else {
        runKitScript(a.vm(), "MAILTO", {});
    }
    a.ret(Value(0));
}

// The label class's own handling of a message.
void sendAsSay(xbase::Vm& vm, const Value& self, std::string_view message, std::vector<Value>& args) {
    vm.sendFrom(self, vm.registry().findClass("TSay"), *vm.symbol(message), args);
}

// TSayRef():New(nRow, nCol, bText, oWnd, cHRef, lMailTo, oFont, lCentered,
//   lRight, lPixels, nClrText, nClrBack, nWidth, nHeight, lDesign, lUpdate)
void sayRefNew(Args& a) {
    std::vector<Value> args(19);
    for (int i : {1, 2, 3, 4}) args[static_cast<std::size_t>(i - 1)] = a[i];
    args[4] = Value("");
    args[5] = a[7];
    args[6] = a[8];
    args[7] = a[9];
    args[8] = Value(false);
    args[9] = a[10];
    args[10] = a[11];
    args[11] = a[12];
    args[12] = a[13];
    args[13] = a[14];
    args[14] = a[15];
    args[15] = a[16];
    const Value self = a.self();
    a.object().slot(sref::cHRef) = a.isText(5) ? a[5] : Value("");
    a.object().slot(sref::lMailTo) = Value(a.logical(6));
    sendAsSay(a.vm(), self, "New", args);
    if (!designing(a.object())) handCursor(a);
    a.ret(self);
}

// ReDefine(nId, bText, oWnd, cHRef, lMailTo, nClrText, nClrBack, lUpdate, oFont)
void sayRefReDefine(Args& a) {
    std::vector<Value> args{a[1], a[2], a[3], Value(""), a[6], a[7], a[8], a[9]};
    const Value self = a.self();
    a.object().slot(sref::cHRef) = a.isText(4) ? a[4] : Value("");
    a.object().slot(sref::lMailTo) = Value(a.logical(5));
    sendAsSay(a.vm(), self, "ReDefine", args);
    if (!designing(a.object())) handCursor(a);
    a.ret(self);
}

}  // namespace

void defineLinkLabelClasses(xbase::Registry& reg) {
    // Scripts make labels by either name.
    reg.defineClass("TLABEL", "TSay");

    auto b = reg.defineClass("TSayRef", "TSay");
    declareMembers(b, say::Count, sref::names, {{sref::cHRef, Value("")}, {sref::lMailTo, Value(false)}});
    b.method("New", &sayRefNew)
        .method("ReDefine", &sayRefReDefine)
        .method("LButtonDown", [](Args& a) {
            if (runMouseBlock(a, win::bLClicked, true)) return;
            if (!designing(a.object())) handCursor(a);
        })
        .method("LDblClick", [](Args& a) {
            if (runMouseBlock(a, win::bLDblClick, true)) return;
            if (!designing(a.object())) handCursor(a);
        })
        .method("RButtonDown", [](Args& a) {
            runMouseBlock(a, win::bRClicked, true);
            if (!designing(a.object())) handCursor(a);
        })
        .method("RButtonUp", [](Args& a) {
            runMouseBlock(a, win::bRButtonUp, true);
            if (!designing(a.object())) handCursor(a);
        })
        .method("LButtonUp", [](Args& a) {
            if (runMouseBlock(a, win::bLButtonUp, true)) return;
            if (designing(a.object())) return;
            followLink(a);
        });
}

}  // namespace zx::kit
