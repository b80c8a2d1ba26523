// The call stack of names and lines that PROCNAME()/PROCLINE() and the
// error reports read. Registered functions and C++ methods get an entry
// automatically; the script engine pushes one per script function (a
// CallFrame) and sets its current line as it walks the statements.
//
// A frame may also be a PRIVATE scope: PRIVATE variables created while it
// is the innermost scope are released when it ends (on every exit path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase {

class Vm;
class Value;

struct CallEntry {
    std::string_view name;  // must outlive the frame (symbol names do)
    int line = 0;
    bool privateScope = false;
    std::uint32_t privateBase = 0;  // PRIVATE stack height at entry
    // Of the PRIVATEs the frame made, how many are its parameters (made
    // first) and how many its STATICs (made next); the rest are its locals.
    std::uint32_t parameters = 0;
    std::uint32_t statics = 0;
};

class CallStack {
public:
    // Number of entries.
    std::size_t size() const noexcept { return entries_.size(); }
    // Level 0 is the innermost entry; nullptr beyond the outermost.
    const CallEntry* at(std::size_t level) const noexcept {
        return level < entries_.size() ? &entries_[entries_.size() - 1 - level] : nullptr;
    }
    // The innermost entry's line (the script engine sets it per statement).
    void setLine(int line) noexcept {
        if (!entries_.empty()) entries_.back().line = line;
    }
    // Call-stack depth of the innermost PRIVATE scope (0: the outermost,
    // implicit scope of the VM itself).
    std::int32_t scopeLevel() const noexcept { return scopeLevel_; }

    std::vector<CallEntry>& entries() noexcept { return entries_; }

private:
    friend class CallFrame;
    std::vector<CallEntry> entries_;
    std::int32_t scopeLevel_ = 0;
};

// The call stack as error reports write it: for each level in
// [firstLevel, endLevel) whose name is not empty, `prefix` + name + "(" +
// line + ")"; lines joined by CR LF.
std::string callStackText(const CallStack& stack, std::size_t firstLevel, std::size_t endLevel,
                          std::string_view prefix = "   Called from ");

// One variable of a calling level as error reports list it.
struct FrameVariable {
    bool parameter = false;
    std::string_view name;  // the symbol's (upper case)
    const Value* value = nullptr;  // valid until the VM runs on
};
// The parameters and then the locals of the frame at `level` (0: the
// innermost); its STATICs are left out, and a frame that is no PRIVATE
// scope has none. Each value is the frame's own, also when an inner frame
// hides the name.
std::vector<FrameVariable> frameVariables(Vm& vm, std::size_t level);

// RAII entry on the call stack. With privateScope, PRIVATE variables
// created inside are released when the frame ends. Entered and left on
// every script call, it is defined inline in vm.h.
class CallFrame {
public:
    inline CallFrame(Vm& vm, std::string_view name, bool privateScope = true);
    inline ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    void setLine(int line) noexcept;
    // The PRIVATEs made in the frame so far are its parameters; then, of
    // those made since, its STATICs (a script function calls these as it
    // binds them).
    void markParameters() noexcept;
    void markStatics() noexcept;

private:
    Vm& vm_;
    std::size_t index_;
    std::int32_t savedScope_;
};

}  // namespace zx::xbase

