// The one tokenizer of the program's lists: definition files, translation
// files, component indexes and settings are cut into fields by it.
//
// The group "]" + separator + "[" is looked for first, anywhere in what
// remains: when present the field is everything before it and three
// characters are skipped. Otherwise the separator ends the field and one
// character is skipped (a longer separator leaves its other characters at
// the start of the next field). A trailing separator gives no empty last
// field; empty fields in the middle stay. An empty separator never matches.
//
// So fields that may hold the separator are joined with "]" + separator +
// "[" and written without outer brackets: "a,b],[c" gives a,b and c. Only
// what stands before a bracket group is kept whole: once no group is left,
// plain separators cut the rest ("a],[b,c" gives a, b and c).
#pragma once

#include <string_view>
#include <vector>

namespace zx::common {

std::vector<std::string_view> vectorFields(std::string_view text, std::string_view separator = ",");

}  // namespace zx::common
