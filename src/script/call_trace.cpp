#include "script/call_trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text_helpers.h"
#include "script/engine.h"
#include "script/script_model.h"
#include "script/vm_state.h"
#include "script/zx_settings.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

namespace calltrace {

const Value SteadyMembers::missing;

std::string_view TraceText::view() {
    if (size_ == 0) return {};
    const std::size_t start = (end_ + kRing - size_) % kRing;
    if (start + size_ > kRing) {
        auto straight = std::make_unique<char[]>(kRing);
        const std::size_t first = kRing - start;
        std::memcpy(straight.get(), data_.get() + start, first);
        std::memcpy(straight.get() + first, data_.get(), size_ - first);
        data_ = std::move(straight);
        end_ = size_;
        return {data_.get(), size_};
    }
    return {data_.get() + start, size_};
}

void TraceText::appendLong(std::string_view piece) {
    size_ += piece.size();
    // Only the ring's length of it can outlive the cut that follows.
    if (piece.size() > kRing) piece = piece.substr(piece.size() - kRing);
    if (!data_) data_ = std::make_unique<char[]>(kRing);
    if (end_ == kRing) end_ = 0;
    const std::size_t n = piece.size();
    const std::size_t room = kRing - end_;
    if (n <= room) {
        std::memcpy(data_.get() + end_, piece.data(), n);
        end_ += n;
    } else {
        std::memcpy(data_.get() + end_, piece.data(), room);
        std::memcpy(data_.get(), piece.data() + room, n - room);
        end_ = n - room;
    }
}

}  // namespace calltrace

// The whole call trace of a VM: the hot part, and how the settings object's
// class is hooked so its member answers from the kept text.
struct CallTrace : calltrace::Hot {
    const xbase::Object* owner = nullptr;   // the settings object traced
    const xbase::Class* hooked = nullptr;   // its class, whose member reads `text`
    const xbase::Method* getter = nullptr;
    std::uint32_t hookEpoch = 0;            // the VM's method epoch when the hook was last seen in place
    const xbase::Class* lacking = nullptr;  // a class found without the member...
    int lackingSlots = -1;                  // ... while it had this many members
    // The settings members every call publishes or reads.
    kit::ZxSettings::MemberSet members{"cScript", "cScrFunc", "lLines", "lTracer", "cFileToScr"};

    CallTrace() = default;
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;
    ~CallTrace();

    void keepTail(std::string_view from) {
        if (from.size() > kCallTraceKept) from = from.substr(from.size() - kCallTraceKept);
        text.assign(from);
    }
};

namespace {

using calltrace::CallPieces;
using calltrace::lastTrace;

enum CallMember : std::size_t { Script, ScrFunc, Lines, Tracer, FileToScr };

constexpr std::string_view kMember = "CDARURAVTRAZA";

[[gnu::noinline]] std::shared_ptr<CallTrace>& madeTraceOf(const xbase::Vm& vm) {
    std::shared_ptr<CallTrace>& trace = callTraceOf(const_cast<xbase::Vm&>(vm));
    if (!trace) trace = std::make_shared<CallTrace>();
    lastTrace = {&vm, &trace, trace.get()};
    return trace;
}

inline std::shared_ptr<CallTrace>& traceOf(const xbase::Vm& vm) {
    const calltrace::LastTrace& last = lastTrace;
    if (last.vm == &vm) [[likely]]
        return *last.held;
    return madeTraceOf(vm);
}

const Value kNoName;

}  // namespace

CallTrace::~CallTrace() {
    if (lastTrace.hot == this) lastTrace = {};
}

namespace {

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
            member = Value(t->text.view());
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

// Whether the trace's reader answers the member on `cls` (hooked when the
// class has the member and lacks the reader): false when the class has no
// such member.
[[gnu::noinline]] bool hookedSlow(xbase::Vm& vm, xbase::Class& cls, const std::shared_ptr<CallTrace>& trace) {
    thread_local const Value memberName{kMember};
    trace->steady = {};
    const xbase::Method* getter = cls.find(&symbolOfName(vm, memberName));
    if (trace->hooked != &cls || getter != trace->getter || !getter || getter->kind != xbase::MethodKind::Closure) {
        // A class without the member is searched again only when it gains
        // members.
        if (!getter && trace->lacking == &cls && trace->lackingSlots == cls.slotCount()) return false;
        const int slot = cls.slotIndex(kMember);
        if (slot < 0) {
            trace->lacking = &cls;
            trace->lackingSlots = cls.slotCount();
            return false;
        }
        trace->lacking = nullptr;
        trace->slot = slot;
        trace->owner = nullptr;
        hookClass(vm, cls, trace);
    }
    trace->hookEpoch = vm.methodEpoch();
    return true;
}

// The trace of `o` ready for appending, or null when its class has no
// trace member.
inline CallTrace* traceReady(xbase::Vm& vm, const std::shared_ptr<CallTrace>& held, xbase::Object& o) {
    CallTrace& trace = *held;
    xbase::Class& cls = o.cls();
    if ((trace.hooked != &cls || trace.hookEpoch != vm.methodEpoch()) && !hookedSlow(vm, cls, held)) return nullptr;
    const Value& member = o.slot(trace.slot);
    if (trace.owner != &o || member.textBody() != trace.slotBody) [[unlikely]] {
        // A new settings object, or its member written past the writer
        // above: the trace starts from what the member holds.
        if (trace.owner != &o) trace.steady = {};
        trace.owner = &o;
        trace.keepTail(member.text());
        trace.slotBody = member.textBody();
    }
    return &trace;
}

// oZx:lLines (true unless it holds .F.); the set bound to the object.
inline bool traceCalls(const ZxSettings& settings, CallTrace& trace, xbase::Object& o) {
    if (const Value* v = trace.members.plainValue(o, Lines)) return !v->isLogical() || v->logical();
    return settings.lines();
}

// The usual state, when the set bound to `o` finds the members written
// plain data, those read plain data or missing, and the trace is hooked on
// `o`.
void noteSteady(const xbase::Vm& vm, CallTrace& trace, xbase::Object& o) {
    trace.steady = {};
    if (trace.hooked != &o.cls() || trace.hookEpoch != vm.methodEpoch() || trace.owner != &o || trace.slot < 0)
        return;
    o.slot(trace.slot);  // the object grown to its class first
    int at[5];
    for (std::size_t i = 0; i < 5; ++i) {
        const Value* v = i == Script || i == ScrFunc ? trace.members.plainSlot(o, i) : trace.members.plainValue(o, i);
        if (!v) return;
        const Value* slots = o.slots().data();
        at[i] = v >= slots && v < slots + o.slots().size() ? static_cast<int>(v - slots)
                                                           : calltrace::SteadyMembers::kMissing;
    }
    if (static_cast<std::size_t>(trace.slot) >= o.slots().size()) return;
    trace.steady = {&o,        &o.cls(),    vm.methodEpoch(), o.slots().data(), at[Script],
                    at[ScrFunc], at[Lines], at[Tracer],       at[FileToScr]};
}

// oZx:cScript := the program's name, trimmed (`script` its slot when it is
// plain data); the name kept for the next call.
[[gnu::noinline]] void publishScript(const ZxSettings& settings, CallTrace& trace, const Value& name, Value* script) {
    const std::string_view programName = platform::trimBlanks(name.text());
    // The program's own name, when it needs no trimming: the member then
    // shares its text.
    const bool nameAsIs = name.kind() == xbase::Kind::Text && programName.size() == name.text().size();
    if (script) {
        if (!script->isText() || script->text() != programName) *script = nameAsIs ? name : Value(programName);
    } else {
        settings.set("cScript", Value(programName));
    }
    trace.programText = name;
    trace.programName = platform::trimBlanks(trace.programText.text());
    trace.scriptText = script ? *script : Value();
    trace.programBody = trace.programText.isText() ? static_cast<const void*>(trace.programText.textBody())
                                                   : &trace.programText;
    trace.scriptBody = trace.scriptText.isText() ? static_cast<const void*>(trace.scriptText.textBody())
                                                 : &trace.scriptText;
    ++trace.programTurn;
}

// The entry piece of a call of `function` named `name` (the program's name
// as last published).
void makeEnter(CallTrace& trace, CallPieces& p, const Value& name) {
    p.program = trace.programTurn;
    p.name = name;
    p.nameBody = name.textBody();
    p.enter.clear();
    p.enter.append(trace.programName).append(":").append(name.text()).append("(");
}

void makeLeave(CallPieces& p, const Value& line) {
    p.line = line;
    p.lineBody = line.textBody();
    p.leave.assign(line.text()).append("))").append(kCrLf);
}

const std::string& enterPiece(CallTrace& trace, const xbase::Object& function, const Value& name) {
    CallPieces& p = trace.piecesOf(function);
    if (name.textBody() != p.nameBody || p.program != trace.programTurn) makeEnter(trace, p, name);
    return p.enter;
}

const std::string& leavePiece(CallTrace& trace, const xbase::Object& function, const Value& line) {
    CallPieces& p = trace.piecesOf(function);
    if (line.textBody() != p.lineBody) makeLeave(p, line);
    return p.leave;
}

}  // namespace

namespace calltrace {

void publishCall(xbase::Vm& vm, const ZxSettings& settings, const Value& object, const xbase::Object* program,
                 xbase::Object& function) {
    const std::shared_ptr<CallTrace>& held = traceOf(vm);
    CallTrace& trace = *held;
    xbase::Object& o = object.object();
    settings.bind(object, trace.members);
    const Value& name = program ? member(const_cast<xbase::Object&>(*program), scr::cProgram) : kNoName;
    Value* script = trace.members.plainSlot(o, Script);
    bool sent = !script;  // a member written through its messages
    // The same program as the last call, its name still in oZx:cScript as
    // that call left it: nothing to publish.
    if (!name.sameBits(trace.programText) || !name.isText() || !script || !script->sameBits(trace.scriptText))
        publishScript(settings, trace, name, script);
    const Value* functionName = &member(function, fun::cName);
    if (Value* v = trace.members.plainSlot(o, ScrFunc)) {
        if (!v->sameBits(*functionName)) *v = *functionName;
    } else {
        settings.set("cScrFunc", *functionName);
        sent = true;
    }
    // A member written through its messages may have changed the class.
    settings.bind(object, trace.members);
    if (sent) functionName = &member(function, fun::cName);
    if (!traceCalls(settings, trace, o)) return;
    if (CallTrace* t = traceReady(vm, held, o)) {
        t->text.append(enterPiece(trace, function, *functionName));
        t->appended();
        if (!sent) noteSteady(vm, trace, o);
    }
}

void finishCall(xbase::Vm& vm, const ZxSettings& settings, const Value& object, xbase::Object& function) {
    const std::shared_ptr<CallTrace>& held = traceOf(vm);
    CallTrace& trace = *held;
    xbase::Object& o = object.object();
    settings.bind(object, trace.members);
    if (!traceCalls(settings, trace, o)) return;
    if (CallTrace* t = traceReady(vm, held, o)) {
        t->text.append(leavePiece(trace, function, CallTrace::lastLine(function)));
        t->appended();
    }
}

bool mayTraceStatements(const ZxSettings& settings, const Value& object) {
    if (!object.isObject()) return true;
    xbase::Object& o = object.object();
    CallTrace& trace = *traceOf(o.cls().vm());
    settings.bind(object, trace.members);
    const Value* t = trace.members.plainValue(o, Tracer);
    const Value* f = trace.members.plainValue(o, FileToScr);
    if (!t || !f) return true;  // the messages decide
    return (t->isLogical() && t->logical()) || (f->isText() && !f->text().empty());
}

}  // namespace calltrace

}  // namespace zx::script
