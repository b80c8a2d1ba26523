// The next code of a key (ZXINCREMENTAL): the numeric tail of a code such
// as "000-001", "AB09" or "F.0099" grows by a step and keeps its width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::table {

struct NextCode {
    std::string code;
    // The numeric part no longer fits its width ("99" + 1 in two places):
    // `code` is then empty, never a cut or starred number.
    bool overflow = false;
};

// The tail starts at the first digit after the last separator ("-", then
// ".", then "*": the first of them the code holds), or after the start of
// the code. With `zeroFill` the new tail is zero-padded to the old tail's
// width, without it left-aligned and blank-padded. A code without digits:
// with `zeroFill` and a code that is empty or begins with a digit, its value
// plus the step zero-padded to the code's length; else that value as text.
// The result keeps the length of the code passed in (blank-padded).
NextCode nextCode(std::string_view code, bool zeroFill, std::int64_t step);

// Whether the text holds only digits (and is not empty).
bool allDigits(std::string_view text) noexcept;
// The number zero-padded to `width` (STRZERO); nothing when it is longer.
bool zeroPadded(std::int64_t n, std::size_t width, std::string& out);

}  // namespace zx::table
