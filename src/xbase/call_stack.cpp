#include "xbase/call_stack.h"

#include "xbase/vm.h"

namespace zx::xbase {

CallFrame::CallFrame(Vm& vm, std::string_view name, bool privateScope) : vm_(vm) {
    CallStack& cs = vm.callStack();
    index_ = cs.entries_.size();
    cs.entries_.push_back(CallEntry{name, 0, privateScope, vm.memvars().privateMark()});
    savedScope_ = cs.scopeLevel_;
    if (privateScope) cs.scopeLevel_ = static_cast<std::int32_t>(index_ + 1);
}

CallFrame::~CallFrame() {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size()) {
        const CallEntry& e = cs.entries_[index_];
        if (e.privateScope) vm_.memvars().popPrivates(e.privateBase);
        cs.entries_.resize(index_);
    }
    cs.scopeLevel_ = savedScope_;
}

void CallFrame::setLine(int line) noexcept {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size()) cs.entries_[index_].line = line;
}

std::string callStackText(const CallStack& stack, std::size_t firstLevel, std::size_t endLevel,
                          std::string_view prefix) {
    std::string out;
    for (std::size_t level = firstLevel; level < endLevel; ++level) {
        const CallEntry* e = stack.at(level);
        if (e == nullptr) break;
        if (e->name.empty()) continue;
        if (!out.empty()) out += "\r\n";
        out += prefix;
        out += e->name;
        out += "(" + std::to_string(e->line) + ")";
    }
    return out;
}

}  // namespace zx::xbase
