// Blocks made from texts and from other blocks: RUNMACRO, GENBLOCK,
// BLQPARAM, GENLOCALBLOCK, DO and ISBLOCK.
#pragma once

#include <span>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// The block "{|oPar1,oPar2,oPar3,oPar4,oPar5|" + text + "}" (compiled once
// by the macro compiler); NIL for a text that is not text.
xbase::Value parameterBlock(xbase::Vm& vm, const xbase::Value& text);

// RUNMACRO(text, p1..p4): the parameter block evaluated at once with the values.
xbase::Value runMacro(xbase::Vm& vm, const xbase::Value& text, std::span<const xbase::Value> params);

// GENBLOCK(text, p1..p4): a block without parameters that evaluates the
// parameter block with the values when it runs.
xbase::Value genBlock(xbase::Vm& vm, const xbase::Value& text, std::span<const xbase::Value> params);

// BLQPARAM(block, p1, p2, p3, p4): a block without parameters that evaluates
// the block with p1, p3 and p4 (p2 is not passed).
xbase::Value blqParam(const xbase::Value& block, const xbase::Value& p1, const xbase::Value& p2,
                      const xbase::Value& p3, const xbase::Value& p4);

// GENLOCALBLOCK(list, position): a get/set block on one entry of the list.
xbase::Value genLocalBlock(const xbase::Value& list, const xbase::Value& position);

// DO(while, for, action): texts are compiled with BLOQUECOD; while defaults
// to false and for to true. Loops while `while` yields true, running the
// action whenever `for` yields true; answers the last action value.
xbase::Value doLoop(xbase::Vm& vm, const xbase::Value& whileCond, const xbase::Value& forCond,
                    const xbase::Value& action);

void registerBlocksFunctions(xbase::Registry& reg);

}  // namespace zx::common
