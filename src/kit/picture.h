// xBase pictures: "@<functions> <template>".
//
// Functions (after "@", up to the first blank): ! upper case, R template
// literals shown but not stored, K clear on the first key, Z blank when
// zero, E European number (comma for the point, point for thousands),
// X "DB" after negatives, C "CR" after positives, ( negatives in
// parentheses, B numbers left-justified, A letters only, S<n> scroll in a
// window of n characters. The template follows the blank; a picture without
// "@" is all template.
#pragma once

#include <string>
#include <string_view>

namespace zx::kit {

struct Picture {
    bool upper = false;       // @!
    bool insertLiterals = false;  // @R
    bool clearOnFirstKey = false; // @K
    bool blankWhenZero = false;   // @Z
    bool european = false;        // @E
    bool debit = false;           // @X
    bool credit = false;          // @C
    bool parentheses = false;     // @(
    bool leftJustify = false;     // @B
    bool lettersOnly = false;     // @A
    int scrollWidth = 0;          // @S<n>; 0 when not scrolling
    std::string templ;            // the template part

    bool operator==(const Picture&) const = default;
};

Picture parsePicture(std::string_view text);

}  // namespace zx::kit
