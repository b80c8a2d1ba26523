// The get object of an edit field (class GET): what xBase programs know of
// a GET, over the field's edit engine. After the field's window is gone the
// object still reads and writes the variable through its block.
#include <string>

#include "kit/get_control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;

namespace {

enum GetSlot : int { kBlock, kName, kPicture, kCargo, kControl, kSlotCount };
constexpr std::array<std::string_view, kSlotCount> kNames = {"block", "name", "picture", "cargo", "control"};

GetControl* fieldOf(Args& a) { return GetControl::of(a.object().slot(kControl)); }

Value blockValue(Args& a) {
    const Value block = a.object().slot(kBlock);
    return block.isBlock() ? a.vm().eval(block, {}) : Value();
}

}  // namespace

Value makeGetObject(xbase::Vm& vm, const Value& field) {
    xbase::Class* cls = vm.registry().findClass("GET");
    if (cls == nullptr) return Value();
    Value get(cls->instantiate());
    xbase::Object& o = get.object();
    xbase::Object& f = field.deref().object();
    o.slot(kBlock) = f.slot(slot::get::bSetGet);
    o.slot(kName) = f.slot(slot::get::cVarName);
    o.slot(kPicture) = f.slot(slot::get::cPicture);
    o.slot(kControl) = field.deref();
    return get;
}

void detachGetObject(const Value& get) {
    const Value& g = get.deref();
    if (g.isObject() && g.object().slotCount() > kControl) g.object().slot(kControl) = Value();
}

void defineGetObjectClass(xbase::Registry& reg) {
    auto b = reg.defineClass("GET");
    declareMembers(b, 0, kNames);
    b.method("VarGet", [](Args& a) { a.ret(blockValue(a)); })
        .method("VarPut", [](Args& a) {
            if (GetControl* g = fieldOf(a)) return g->varPut(a[1]);
            const Value block = a.object().slot(kBlock);
            if (block.isBlock()) a.vm().eval(block, {a[1]});
        })
        .method("Buffer", [](Args& a) {
            if (GetControl* g = fieldOf(a)) a.ret(Value(g->editor().buffer()));
        })
        .method("Pos", [](Args& a) {
            if (GetControl* g = fieldOf(a)) a.ret(Value(g->editor().pos() + 1));
        })
        .method("Changed", [](Args& a) {
            GetControl* g = fieldOf(a);
            a.ret(Value(g != nullptr && g->editor().changed()));
        })
        .method("HasFocus", [](Args& a) {
            GetControl* g = fieldOf(a);
            a.ret(Value(g != nullptr && g->editor().hasFocus()));
        })
        .method("BadDate", [](Args& a) {
            GetControl* g = fieldOf(a);
            a.ret(Value(g != nullptr && g->editor().badDate()));
        })
        .method("TypeOut", [](Args& a) {
            GetControl* g = fieldOf(a);
            a.ret(Value(g != nullptr && g->editor().typedOut()));
        })
        .method("Type", [](Args& a) { a.ret(Value(std::string(1, blockValue(a).typeLetter()))); })
        .method("Original", [](Args& a) {
            if (GetControl* g = fieldOf(a)) a.ret(g->editor().original());
        })
        .method("Assign", [](Args& a) {
            if (GetControl* g = fieldOf(a)) g->assign();
        })
        .method("UpdateBuffer", [](Args& a) {
            if (GetControl* g = fieldOf(a)) g->refresh();
        })
        .method("Reset", [](Args& a) {
            if (GetControl* g = fieldOf(a)) g->refresh();
        })
        .method("Undo", [](Args& a) {
            if (GetControl* g = fieldOf(a)) {
                g->editor().undo();
                g->assign();
                g->showBuffer();
            }
        })
        .method("UnTransform", [](Args& a) {
            if (GetControl* g = fieldOf(a)) a.ret(g->editor().editedValue());
        })
        .method("SetFocus", [](Args& a) {
            if (GetControl* g = fieldOf(a)) g->setFocus();
        })
        .method("KillFocus", [](Args& a) {
            if (GetControl* g = fieldOf(a)) {
                if (g->editor().changed()) g->assign();
                g->editor().killFocus();
                g->showBuffer();
            }
        });
}

}  // namespace zx::kit
