// File-name masks as DOS and Windows read them.
#pragma once

#include <string_view>

namespace zx::xbase::io {

// "*" stands for any run of characters and "?" for one; letters compare
// without case over the code page. "*.*" matches every name, also one
// without a dot; a mask ending in "." matches only names without a dot
// ("*." lists the files that have no extension).
bool maskMatches(std::string_view mask, std::string_view name) noexcept;

bool hasWildcards(std::string_view text) noexcept;

}  // namespace zx::xbase::io
