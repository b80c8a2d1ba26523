#include "script/call_trace.h"

#include <memory>
#include <string>

#include "script/vm_state.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

struct CallTrace {
    std::string text;                         // the kept part
    const xbase::Object* owner = nullptr;     // the settings object traced
    const xbase::Class* hooked = nullptr;     // its class, whose member reads `text`
    const xbase::Method* getter = nullptr;
    int slot = -1;                            // the member's slot
    bool published = true;                    // the slot holds `text`
    const void* slotBody = nullptr;           // the text the slot held when last seen
    const xbase::Class* lacking = nullptr;    // a class found without the member...
    int lackingSlots = -1;                    // ... while it had this many members

    void keepTail(std::string_view from) {
        if (from.size() > kCallTraceKept) from = from.substr(from.size() - kCallTraceKept);
        text.assign(from);
    }
};

namespace {

constexpr std::string_view kMember = "CDARURAVTRAZA";

// The member's reader and writer on the traced object's class: the traced
// object's member answers the buffer; any other object of the class keeps
// its own value.
void hookClass(xbase::Vm& vm, xbase::Class& cls, const std::shared_ptr<CallTrace>& trace) {
    std::weak_ptr<CallTrace> weak = trace;
    cls.addMethod(kMember, [weak](xbase::Args& a) {
        const std::shared_ptr<CallTrace> t = weak.lock();
        xbase::Object& o = a.object();
        if (!t || t->slot < 0) return a.ret(Value());
        Value& member = o.slot(t->slot);
        if (&o == t->owner && !t->published) {
            member = Value(t->text);
            t->published = true;
            t->slotBody = member.textBody();
        }
        a.ret(member);
    });
    cls.addMethod("_" + std::string(kMember), [weak](xbase::Args& a) {
        const std::shared_ptr<CallTrace> t = weak.lock();
        const Value v = a.arg(1);
        if (t && t->slot >= 0) {
            xbase::Object& o = a.object();
            o.slot(t->slot) = v;
            if (&o == t->owner) {
                t->keepTail(v.text());
                t->published = v.text().size() <= kCallTraceKept;
                t->slotBody = v.textBody();
            }
        }
        a.ret(v);
    });
    trace->hooked = &cls;
    trace->getter = cls.find(vm.symbol(kMember));
}

}  // namespace

void appendCallTrace(xbase::Vm& vm, const Value& settings, std::initializer_list<std::string_view> pieces) {
    if (!settings.isObject()) return;
    xbase::Object& o = settings.object();
    xbase::Class& cls = o.cls();
    std::shared_ptr<CallTrace>& trace = callTraceOf(vm);
    if (!trace) trace = std::make_shared<CallTrace>();
    thread_local const Value memberName{kMember};
    const xbase::Method* getter = cls.find(&symbolOfName(vm, memberName));
    if (trace->hooked != &cls || getter != trace->getter || !getter || getter->kind != xbase::MethodKind::Closure) {
        // A class without the member is searched again only when it gains
        // members.
        if (!getter && trace->lacking == &cls && trace->lackingSlots == cls.slotCount()) return;
        const int slot = cls.slotIndex(kMember);
        if (slot < 0) {
            trace->lacking = &cls;
            trace->lackingSlots = cls.slotCount();
            return;
        }
        trace->lacking = nullptr;
        trace->slot = slot;
        trace->owner = nullptr;
        hookClass(vm, cls, trace);
    }
    const Value& member = o.slot(trace->slot);
    if (trace->owner != &o || member.textBody() != trace->slotBody) {
        // A new settings object, or its member written past the writer
        // above: the trace starts from what the member holds.
        trace->owner = &o;
        trace->keepTail(member.text());
        trace->slotBody = member.textBody();
    }
    for (std::string_view piece : pieces) trace->text += piece;
    if (trace->text.size() > 2 * kCallTraceKept) trace->text.erase(0, trace->text.size() - kCallTraceKept);
    trace->published = false;
}

}  // namespace zx::script
