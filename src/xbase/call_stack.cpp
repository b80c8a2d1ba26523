#include "xbase/call_stack.h"

#include "xbase/vm.h"

namespace zx::xbase {

void CallFrame::setLine(int line) noexcept {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size()) cs.entries_[index_].line = line;
}

void CallFrame::markParameters() noexcept {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size())
        cs.entries_[index_].parameters = vm_.memvars().privateMark() - cs.entries_[index_].privateBase;
}

void CallFrame::markStatics() noexcept {
    CallStack& cs = vm_.callStack();
    if (index_ < cs.entries_.size()) {
        CallEntry& e = cs.entries_[index_];
        e.statics = vm_.memvars().privateMark() - e.privateBase - e.parameters;
    }
}

std::vector<FrameVariable> frameVariables(Vm& vm, std::size_t level) {
    std::vector<FrameVariable> out;
    const CallStack& cs = vm.callStack();
    const CallEntry* e = cs.at(level);
    if (e == nullptr || !e->privateScope) return out;
    // The frame's PRIVATEs end where the next inner scope's begin.
    std::uint32_t end = vm.memvars().privateMark();
    for (std::size_t inner = level; inner-- > 0;)
        if (const CallEntry* i = cs.at(inner); i != nullptr && i->privateScope) {
            end = i->privateBase;
            break;
        }
    const std::vector<Memvars::Made> made = vm.memvars().made(e->privateBase, end);
    for (std::size_t n = 0; n < made.size(); ++n) {
        if (n >= e->parameters && n < e->parameters + e->statics) continue;
        static const Value nil;
        out.push_back(FrameVariable{n < e->parameters, made[n].symbol->name,
                                    made[n].cell != nullptr ? &made[n].cell->value : &nil});
    }
    return out;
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
