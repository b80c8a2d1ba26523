// Operators with xBase semantics, for the evaluator and for C++ code that
// needs the same rules (ASCAN's `=`, ASORT's ordering...). Type errors raise
// the standard argument error (genCode 1) with the operator as operation;
// the handler's value becomes the result.
#pragma once

#include <cstdint>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;

Value opAdd(Vm& vm, const Value& a, const Value& b);
Value opSub(Vm& vm, const Value& a, const Value& b);
Value opMul(Vm& vm, const Value& a, const Value& b);
Value opDiv(Vm& vm, const Value& a, const Value& b);
Value opMod(Vm& vm, const Value& a, const Value& b);
Value opPow(Vm& vm, const Value& a, const Value& b);
Value opNeg(Vm& vm, const Value& a);
Value opInc(Vm& vm, const Value& a);  // a + 1 (numbers, dates)
Value opDec(Vm& vm, const Value& a);

// Text comparison as xBase does it. `exact` false: the SET EXACT OFF rule
// (a text "equals" any text it starts with; an empty right side matches
// all). `exact` true: trailing blanks do not count. Byte order.
int compareText(std::string_view a, std::string_view b, bool exact) noexcept;

// `=`: SET EXACT applies to texts.
bool opEqual(Vm& vm, const Value& a, const Value& b);
// `==`: texts byte for byte (length included); arrays, hashes, blocks and
// objects by identity; NIL == NIL.
bool opExactEqual(Vm& vm, const Value& a, const Value& b);
bool opNotEqual(Vm& vm, const Value& a, const Value& b);
bool opLess(Vm& vm, const Value& a, const Value& b);
bool opLessEqual(Vm& vm, const Value& a, const Value& b);
bool opGreater(Vm& vm, const Value& a, const Value& b);
bool opGreaterEqual(Vm& vm, const Value& a, const Value& b);
// `$`: text in text; key in hash; value (==) in array.
bool opContains(Vm& vm, const Value& a, const Value& b);

// Ordering for sorting, a total order that never raises: numbers by value,
// texts byte by byte (a shorter text first when it is a prefix), dates,
// logicals (.F. first); values of different types by type letter.
int compareForSortSlow(const Value& a, const Value& b) noexcept;
inline int compareForSort(const Value& a, const Value& b) noexcept {
    if (a.isIntegral() && b.isIntegral()) {
        std::int64_t x = a.int64(), y = b.int64();
        return (x > y) - (x < y);
    }
    if (a.isNumber() && b.isNumber()) {
        double x = a.num(), y = b.num();
        return (x > y) - (x < y);
    }
    return compareForSortSlow(a, b);
}

// Equality without raising (different types are unequal). `exact` selects
// `==` for texts; otherwise the SET EXACT rule of `settingsExact`.
bool valuesEqual(const Value& a, const Value& b, bool exact, bool settingsExact) noexcept;

}  // namespace zx::xbase
