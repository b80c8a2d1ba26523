#include "xbase/call_stack.h"

#include "xbase/vm.h"

namespace zx::xbase {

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
