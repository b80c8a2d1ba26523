// One step of the line walk: runs a statement line of the function being
// walked and answers the order of the next line (0 ends the function).
// Inline, so the walk runs a line without a call; lineRun is the same step
// for callers outside the walk.
#pragma once

#include <array>

#include "script/engine.h"
#include "script/statement_code.h"
#include "xbase/array.h"
#include "xbase/nodes.h"
#include "xbase/vm.h"

namespace zx::script::step {

// A condition that is not a logical value: shown, and taken as false.
bool badCondition(Vm& vm);
// Compiles the block of a line read from a compiled file on its first run.
void compileDeferred(Vm& vm, Object& fn, Object& line, int code);

inline bool conditionOf(Vm& vm, const Value& v) {
    if (v.isLogical()) [[likely]]
        return v.logical();
    return badCondition(vm);
}

inline const Value& blockOf(Vm& vm, Object& fn, Object& line, int c) {
    const Value& b = fast(line, lin::bLine);
    if (!b.isNil()) [[likely]]
        return b;
    compileDeferred(vm, fn, line, c);
    return fast(line, lin::bLine);
}

// A line without a block raises "no method EVAL" like any bad EVAL.
// The statement runs inside the function's own call level. A compiled block
// without parameters (every statement's) is run here without a call.
[[gnu::always_inline]] inline Value evalSlot(Vm& vm, const Value& block) {
    if (block.isBlock()) [[likely]] {
        const xbase::Block& b = block.block();
        const xbase::BlockCode* code = b.code();
        if (code && code->paramCount == 0 && !b.nativeBody() && !vm.stackLow()) [[likely]] {
            // Held while it runs: the statement may replace its own line's block.
            const Rc<xbase::Block> keep(const_cast<xbase::Block*>(&b));
            xbase::Frame f{nullptr, &b};
            return xbase::evalBody(vm, f, code->body);
        }
    }
    return vm.evalWithin(block);
}

// A jump target: a whole number, or the n-th of a pair (ELSEIF, CASE).
[[gnu::always_inline]] inline int jumpOf(const Value& j, int pairIndex) {
    if (j.isIntegral()) [[likely]]
        return static_cast<int>(j.int64());
    if (j.isNumber()) return static_cast<int>(j.num());
    if (j.isArray()) {
        const xbase::Array& a = j.array();
        return a.inRange(pairIndex) && a.at(static_cast<std::size_t>(pairIndex)).isNumber()
                   ? static_cast<int>(a.at(static_cast<std::size_t>(pairIndex)).int64())
                   : 0;
    }
    return 0;
}

// Every statement code as a value, made once: nState changes on most
// statements.
inline constexpr int kCodeValues = code::Static + 1;
inline const std::array<Value, kCodeValues> codeValues = [] {
    std::array<Value, kCodeValues> values;
    for (int c = 0; c < kCodeValues; ++c) values[static_cast<std::size_t>(c)] = Value(c);
    return values;
}();

// The function's nState: the code of the statement run last.
inline void setState(Value& state, int c) {
    if (c >= 0 && c < kCodeValues) [[likely]]
        state = codeValues[static_cast<std::size_t>(c)];
    else
        state = Value(c);
}

// `afterFailedTest`: the line before was an IF or ELSEIF whose test failed;
// `failedTest` receives whether this line's IF or ELSEIF test failed.
[[gnu::always_inline]] inline int runLine(Vm& vm, Object& fn, Object& line, bool afterFailedTest, bool& failedTest) {
    const int c = fastInt(line, lin::nStatement);
    const int order = fastInt(line, lin::nOrder);
    int next = order + 1;
    failedTest = false;
    switch (c) {
        case code::Expression:
            evalSlot(vm, blockOf(vm, fn, line, c));
            break;
        case code::Return:
            fast(fn, fun::xReturn) = evalSlot(vm, blockOf(vm, fn, line, c));
            next = 0;
            break;
        case code::ElseIf:
            if (afterFailedTest) {
                if (!conditionOf(vm, evalSlot(vm, blockOf(vm, fn, line, c)))) {
                    next = jumpOf(fast(line, lin::nJump), 1);
                    failedTest = true;
                }
            } else {
                next = jumpOf(fast(line, lin::nJump), 2);
            }
            break;
        case code::If:
        case code::DoWhile:
            if (!conditionOf(vm, evalSlot(vm, blockOf(vm, fn, line, c)))) {
                next = jumpOf(fast(line, lin::nJump), 1);
                failedTest = c == code::If;
            }
            break;
        case code::EndDo:
        case code::Else:
        case code::Exit:
        case code::Loop:
            next = jumpOf(fast(line, lin::nJump), 1);
            break;
        case code::For: {
            const Value blocks = blockOf(vm, fn, line, c);
            if (!blocks.isArray() || blocks.array().size() < 3) return next;
            vm.evalWithin(blocks.array().at(1));
            if (!conditionOf(vm, vm.evalWithin(blocks.array().at(3)))) next = jumpOf(fast(line, lin::nJump), 1);
            break;
        }
        case code::Next:
            if (conditionOf(vm, evalSlot(vm, blockOf(vm, fn, line, c)))) next = jumpOf(fast(line, lin::nJump), 1);
            break;
        default:
            break;
    }
    setState(fast(fn, fun::nState), c);
    return next;
}

}  // namespace zx::script::step
