#include "script/call_trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text_trim.h"
#include "script/engine.h"
#include "script/script_model.h"
#include "script/vm_state.h"
#include "script/zx_settings.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::script {

using xbase::Value;

// The kept text: appended to in place, its oldest part dropped when it
// grows past twice what is kept.
class TraceText {
public:
    std::string_view view() const noexcept { return {data_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }

    void assign(std::string_view from) {
        size_ = 0;
        append(from);
    }
    void append(std::string_view piece) {
        const std::size_t n = piece.size();
        if (n > cap_ - size_) [[unlikely]]
            grow(n);
        copy(data_.get() + size_, piece.data(), n);
        size_ += n;
    }
    // Only the last `kept` bytes stay.
    void keepLast(std::size_t kept) noexcept {
        if (size_ <= kept) return;
        std::memmove(data_.get(), data_.get() + (size_ - kept), kept);
        size_ = kept;
    }

private:
    // The first and the last word of n bytes (sizeof(Word) <= n <= 2 words).
    template <class Word>
    static void copyEnds(char* to, const char* from, std::size_t n) noexcept {
        Word first, last;
        std::memcpy(&first, from, sizeof first);
        std::memcpy(&last, from + n - sizeof last, sizeof last);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + n - sizeof last, &last, sizeof last);
    }
    // Names and short lines are copied inline (overlapping word moves).
    static void copy(char* to, const char* from, std::size_t n) noexcept {
        if (n > 16) {
            std::memcpy(to, from, n);
        } else if (n >= 8) {
            copyEnds<std::uint64_t>(to, from, n);
        } else if (n >= 4) {
            copyEnds<std::uint32_t>(to, from, n);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    [[gnu::noinline]] void grow(std::size_t more) {
        const std::size_t cap = std::max({2 * kCallTraceKept + 4096, size_ + more, 2 * cap_});
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        cap_ = cap;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

struct CallTrace {
    TraceText text;                           // the kept part
    const xbase::Object* owner = nullptr;     // the settings object traced
    const xbase::Class* hooked = nullptr;     // its class, whose member reads `text`
    const xbase::Method* getter = nullptr;
    std::uint32_t hookEpoch = 0;              // the VM's method epoch when the hook was last seen in place
    int slot = -1;                            // the member's slot
    bool published = true;                    // the slot holds `text`
    const void* slotBody = nullptr;           // the text the slot held when last seen
    const xbase::Class* lacking = nullptr;    // a class found without the member...
    int lackingSlots = -1;                    // ... while it had this many members
    // The settings members every call publishes or reads.
    kit::ZxSettings::MemberSet members{"cScript", "cScrFunc", "lLines", "lTracer", "cFileToScr"};
    // The program name last published: the program's text (held, so its
    // body stays that text), its trimmed part, and the value given to
    // oZx:cScript.
    Value programText, scriptText;
    std::string_view programName;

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

enum CallMember : std::size_t { Script, ScrFunc, Lines, Tracer, FileToScr };

constexpr std::string_view kMember = "CDARURAVTRAZA";

// The trace of the VM asked for last on this thread (every call asks).
struct LastTrace {
    const xbase::Vm* vm = nullptr;
    std::shared_ptr<CallTrace>* held = nullptr;
    const CallTrace* trace = nullptr;
};
thread_local constinit LastTrace lastTrace{};

[[gnu::noinline]] std::shared_ptr<CallTrace>& madeTraceOf(xbase::Vm& vm) {
    std::shared_ptr<CallTrace>& trace = callTraceOf(vm);
    if (!trace) trace = std::make_shared<CallTrace>();
    lastTrace = {&vm, &trace, trace.get()};
    return trace;
}

inline std::shared_ptr<CallTrace>& traceOf(xbase::Vm& vm) {
    const LastTrace& last = lastTrace;
    if (last.vm == &vm) [[likely]]
        return *last.held;
    return madeTraceOf(vm);
}

const Value kNoName;

}  // namespace

CallTrace::~CallTrace() {
    if (lastTrace.trace == this) lastTrace = {};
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
        trace.owner = &o;
        trace.keepTail(member.text());
        trace.slotBody = member.textBody();
    }
    return &trace;
}

// The end of one append: the oldest part cut when past the bound, and the
// member to be published again when read.
inline void appended(CallTrace& trace) noexcept {
    if (trace.text.size() > 2 * kCallTraceKept) trace.text.keepLast(kCallTraceKept);
    trace.published = false;
}

// oZx:lLines (true unless it holds .F.); the set bound to the object.
inline bool traceCalls(const ZxSettings& settings, CallTrace& trace, xbase::Object& o) {
    if (const Value* v = trace.members.plainValue(o, Lines)) return !v->isLogical() || v->logical();
    return settings.lines();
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
}

}  // namespace

void publishCall(xbase::Vm& vm, const ZxSettings& settings, const Value& object, const xbase::Object* program,
                 xbase::Object& function) {
    const std::shared_ptr<CallTrace>& held = traceOf(vm);
    CallTrace& trace = *held;
    xbase::Object& o = object.object();
    settings.bind(object, trace.members);
    const Value& name = program ? member(const_cast<xbase::Object&>(*program), scr::cProgram) : kNoName;
    Value* script = trace.members.plainSlot(o, Script);
    // The usual call: the same program as the last call, its name still in
    // oZx:cScript as that call left it.
    if (name.textBody() != trace.programText.textBody() || !name.isText() || !script ||
        !script->sameBits(trace.scriptText)) [[unlikely]]
        publishScript(settings, trace, name, script);
    const Value& functionName = member(function, fun::cName);
    if (Value* v = trace.members.plainSlot(o, ScrFunc)) {
        if (!v->sameBits(functionName)) *v = functionName;
    } else {
        settings.set("cScrFunc", functionName);
    }
    // A member written through its messages may have changed the class.
    settings.bind(object, trace.members);
    if (!traceCalls(settings, trace, o)) return;
    if (CallTrace* t = traceReady(vm, held, o)) {
        t->text.append(trace.programName);
        t->text.append(":");
        t->text.append(member(function, fun::cName).text());
        t->text.append("(");
        appended(*t);
    }
}

void finishCall(xbase::Vm& vm, const ZxSettings& settings, const Value& object, xbase::Object& function) {
    const std::shared_ptr<CallTrace>& held = traceOf(vm);
    CallTrace& trace = *held;
    xbase::Object& o = object.object();
    settings.bind(object, trace.members);
    if (!traceCalls(settings, trace, o)) return;
    const xbase::Array& lines = slotArray(function, fun::aLines);
    std::string_view last;
    if (!lines.empty() && lines.items().back().isObject()) last = lines.items().back().object().slot(lin::cLine).text();
    if (CallTrace* t = traceReady(vm, held, o)) {
        t->text.append(last);
        t->text.append("))");
        t->text.append(kCrLf);
        appended(*t);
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

}  // namespace zx::script
