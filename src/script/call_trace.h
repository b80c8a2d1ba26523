// The call trace of script functions (oZx:cDaRuravTraza): every call of a
// script function adds its program and function on entry and its last
// statement on exit. Only the latest part is kept (kCallTraceKept bytes and
// at most as much again before it is cut), in a buffer of the engine that
// the settings object's member answers from when it is read; an assignment
// to the member starts the buffer again from the value assigned.
//
// A call made while there is a settings object goes through publishCall
// when it starts and finishCall when it ends: the settings object names the
// running program and function, and the trace gets the call (unless
// oZx:lLines is .F.).
//
// The usual call (the same settings object and class as the call before,
// every member it touches plain data, the same program) is handled inline:
// a few compares, the function's name given to oZx:cScrFunc and one piece
// made earlier appended to the trace. Anything else takes the full way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_model.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::script {

class ZxSettings;
struct CallTrace;

inline constexpr std::size_t kCallTraceKept = 64 * 1024;

namespace calltrace {

// The kept text, in a ring of bytes: appended to in place, its oldest part
// dropped when it grows past twice what is kept (nothing is moved; the ring
// is made straight when the text is read).
class TraceText {
public:
    // The text (straightened first when it runs round the ring's end).
    std::string_view view();
    std::size_t size() const noexcept { return size_; }

    void assign(std::string_view from) {
        size_ = 0;
        end_ = 0;
        append(from);
    }
    void append(std::string_view piece) {
        const std::size_t n = piece.size();
        if (n - 1 < kRing - end_ && data_) [[likely]] {  // not empty, and room before the ring's end
            copyAny(data_.get() + end_, piece.data(), n);
            end_ += n;
            size_ += n;
        } else {
            appendLong(piece);
        }
    }
    // Only the last `kept` bytes stay.
    void keepLast(std::size_t kept) noexcept {
        if (size_ > kept) size_ = kept;
    }

private:
    // Room for twice what is kept: the text left after an append and its
    // cut is always among the last that many bytes written.
    static constexpr std::size_t kRing = 2 * kCallTraceKept;
    static constexpr std::size_t kShort = 64;  // pieces up to this long are copied inline

    struct Chunk {
        std::uint64_t a, b;
    };
    // The first and the last word of n bytes (sizeof(Word) <= n <= 2 words).
    template <class Word>
    static void copyEnds(char* to, const char* from, std::size_t n) noexcept {
        Word first, last;
        std::memcpy(&first, from, sizeof first);
        std::memcpy(&last, from + n - sizeof last, sizeof last);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + n - sizeof last, &last, sizeof last);
    }
    // 1 to kShort bytes, by overlapping word moves.
    static void copyShort(char* to, const char* from, std::size_t n) noexcept {
        if (n > 16) {
            // 16-byte chunks, the last one ending at the end.
            Chunk c;
            for (std::size_t i = 0; i + 16 < n; i += 16) {
                std::memcpy(&c, from + i, sizeof c);
                std::memcpy(to + i, &c, sizeof c);
            }
            std::memcpy(&c, from + n - 16, sizeof c);
            std::memcpy(to + n - 16, &c, sizeof c);
        } else if (n >= 8) {
            copyEnds<std::uint64_t>(to, from, n);
        } else if (n >= 4) {
            copyEnds<std::uint32_t>(to, from, n);
        } else {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    // 1 or more bytes: short ones inline, long ones by 16-byte chunks.
    static void copyAny(char* to, const char* from, std::size_t n) noexcept {
        if (n <= kShort) [[likely]]
            copyShort(to, from, n);
        else
            std::memcpy(to, from, n);
    }
    void appendLong(std::string_view piece);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;  // the text's length (at most kRing once cut)
    std::size_t end_ = 0;   // where the next byte goes (kRing: at the start)
};

// The two pieces a function's calls add to the trace, each remembered with
// what it was made from (the texts held, so an unchanged value is an
// unchanged text): "PROGRAM:FUNCTION(" on entry and "LASTLINE))\r\n" on exit.
struct CallPieces {
    std::uint64_t program = 0;  // the program name (Hot::programTurn) the entry piece was made from
    xbase::Value name;          // the function's name...
    const void* nameBody = nullptr;  // ... and its text (null: no text)
    std::string enter;
    xbase::Value line;               // the last line the exit piece was made from...
    const void* lineBody = &line;    // ... and its text (null: no text; &line: none made)
    std::string leave;
};

// The usual state of the calls, seen at once: while the settings object,
// its class and the VM's method epoch are the ones below, the members a
// call writes are plain data in the slots given, those it reads plain data
// or missing, and the trace member is hooked on that object.
struct SteadyMembers {
    const xbase::Object* object = nullptr;
    const xbase::Class* cls = nullptr;
    std::uint32_t epoch = 0;
    // The object's slots when they were found: an object's slots only
    // grow, so while they stay where they were every slot below is there.
    const xbase::Value* data = nullptr;
    int script = 0, scrFunc = 0;
    int lines = 0, tracer = 0, fileToScr = 0;  // kMissing: the class has no such member
    static constexpr int kMissing = -1;

    static const xbase::Value& read(const xbase::Value* slots, int at) noexcept {
        return at >= 0 ? slots[at] : missing;
    }
    static const xbase::Value missing;
};

// The part of the call trace every call reads and writes.
struct Hot {
    TraceText text;                  // the kept part
    SteadyMembers steady;
    int slot = -1;                   // the trace member's slot
    bool published = true;           // the slot holds `text`
    const void* slotBody = nullptr;  // the text the slot held when last seen
    // The program name last published: the program's text (held, so its
    // body stays that text), its trimmed part, the value given to
    // oZx:cScript, and how many names were published. The bodies of the
    // two texts (&programText when that is no text; &scriptText likewise).
    xbase::Value programText, scriptText;
    const void* programBody = &programText;
    const void* scriptBody = &scriptText;
    std::string_view programName;
    std::uint64_t programTurn = 1;
    // The pieces, per function (by its address; a function sharing a place
    // with another makes its pieces again).
    static constexpr std::size_t kPieces = 64;
    CallPieces pieces[kPieces];

    CallPieces& piecesOf(const xbase::Object& function) noexcept {
        return pieces[(reinterpret_cast<std::uintptr_t>(&function) >> 6) % kPieces];
    }

    // The slots of `o` when the calls are in their usual state, else null.
    xbase::Value* steadySlots(const xbase::Vm& vm, xbase::Object& o) noexcept {
        xbase::Value* slots = o.slots().data();
        if (&o != steady.object || slots != steady.data || &o.cls() != steady.cls || vm.methodEpoch() != steady.epoch)
            [[unlikely]]
            return nullptr;
        return slots;
    }

    // The end of one append: the oldest part cut when past the bound, and
    // the member to be published again when read.
    void appended() noexcept {
        if (text.size() > 2 * kCallTraceKept) text.keepLast(kCallTraceKept);
        published = false;
    }

    // The function's last line (NIL when it has none).
    static const xbase::Value& lastLine(xbase::Object& function) {
        const xbase::Array& lines = slotArray(function, fun::aLines);
        if (lines.empty() || !lines.items().back().isObject()) [[unlikely]]
            return SteadyMembers::missing;
        return lines.items().back().object().slot(lin::cLine);
    }

    // publishCall and finishCall for the usual call; false (nothing undone
    // by doing it again) when the call is not the usual one.
    bool enter(const xbase::Vm& vm, xbase::Object& o, const xbase::Object* program, xbase::Object& function) {
        xbase::Value* slots = steadySlots(vm, o);
        if (!slots || !program) [[unlikely]]
            return false;
        const xbase::Value& name = member(const_cast<xbase::Object&>(*program), scr::cProgram);
        if (name.textBody() != programBody || slots[steady.script].textBody() != scriptBody) [[unlikely]]
            return false;
        const xbase::Value* functionName = &member(function, fun::cName);
        xbase::Value& scrFunc = slots[steady.scrFunc];
        if (!scrFunc.sameBits(*functionName)) {
            // The value given up may have been the last hold on something
            // whose end changed the settings object or the function.
            scrFunc = *functionName;
            slots = steadySlots(vm, o);
            if (!slots) [[unlikely]]
                return false;
            functionName = &member(function, fun::cName);
        }
        if (!traced(SteadyMembers::read(slots, steady.lines))) return true;
        const CallPieces& p = piecesOf(function);
        if (functionName->textBody() != p.nameBody || p.program != programTurn || slots[slot].textBody() != slotBody)
            [[unlikely]]
            return false;
        text.append(p.enter);
        appended();
        return true;
    }
    bool leave(const xbase::Vm& vm, xbase::Object& o, xbase::Object& function) {
        const xbase::Value* slots = steadySlots(vm, o);
        if (!slots) [[unlikely]]
            return false;
        if (!traced(SteadyMembers::read(slots, steady.lines))) return true;
        const xbase::Value& line = lastLine(function);
        const CallPieces& p = piecesOf(function);
        if (line.textBody() != p.lineBody || slots[slot].textBody() != slotBody) [[unlikely]]
            return false;
        text.append(p.leave);
        appended();
        return true;
    }
    // oZx:lLines: calls are traced unless it holds .F.
    static bool traced(const xbase::Value& lines) noexcept { return !lines.isLogical() || lines.logical(); }
};

// The trace of the VM asked for last on this thread (every call asks).
struct LastTrace {
    const xbase::Vm* vm = nullptr;
    std::shared_ptr<CallTrace>* held = nullptr;
    Hot* hot = nullptr;
};
inline thread_local constinit LastTrace lastTrace{};

// The full ways.
void publishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object, const xbase::Object* program,
                 xbase::Object& function);
void finishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object, xbase::Object& function);
bool mayTraceStatements(const ZxSettings& settings, const xbase::Value& object);

}  // namespace calltrace

// The start of a call of `function` (of `program`, null when it has none)
// with `object` the settings object (an object): oZx:cScript and
// oZx:cScrFunc name them, and the trace gets "PROGRAM:FUNCTION(".
inline void publishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object,
                        const xbase::Object* program, xbase::Object& function) {
    const calltrace::LastTrace& last = calltrace::lastTrace;
    if (last.vm != &vm || !last.hot->enter(vm, object.object(), program, function)) [[unlikely]]
        calltrace::publishCall(vm, settings, object, program, function);
}
// The end of that call (`object` as publishCall had it): the trace gets the
// function's last line and "))".
inline void finishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object,
                       xbase::Object& function) {
    const calltrace::LastTrace& last = calltrace::lastTrace;
    if (last.vm != &vm || !last.hot->leave(vm, object.object(), function)) [[unlikely]]
        calltrace::finishCall(vm, settings, object, function);
}

// Whether a call's statements may be traced: false when oZx:lTracer is not
// .T. and oZx:cFileToScr is empty (each plain data or absent); true when
// either is answered by a method, which then decides.
inline bool mayTraceStatements(const ZxSettings& settings, const xbase::Value& object) {
    if (!object.isObject()) return true;
    xbase::Object& o = object.object();
    const xbase::Vm& vm = o.cls().vm();
    const calltrace::LastTrace& last = calltrace::lastTrace;
    if (last.vm == &vm) [[likely]] {
        if (const xbase::Value* slots = last.hot->steadySlots(vm, o)) [[likely]] {
            const calltrace::SteadyMembers& s = last.hot->steady;
            const xbase::Value& t = calltrace::SteadyMembers::read(slots, s.tracer);
            const xbase::Value& f = calltrace::SteadyMembers::read(slots, s.fileToScr);
            return (t.isLogical() && t.logical()) || (f.isText() && !f.text().empty());
        }
    }
    return calltrace::mayTraceStatements(settings, object);
}

}  // namespace zx::script
