// Names of databases and tables placed into SQL text.
//
// A name is never pasted into a statement as given: it is checked and then
// written between backquotes. Accepted names have 1 to 64 characters, no
// control character, no backquote, no '/', '\' or '.', and do not end with
// a blank (the server refuses such database names anyway).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx::db {

inline constexpr std::size_t kMaxIdentifierLength = 64;

bool isValidIdentifier(std::string_view name) noexcept;

// A name that needs no quoting anywhere: letters, digits, "_", "$" and "#",
// starting with a letter or "_", 1 to 64 characters (ASCII only).
bool isPlainIdentifier(std::string_view name) noexcept;

// "`name`" for a valid name; nothing otherwise.
std::optional<std::string> quoteIdentifier(std::string_view name);

}  // namespace zx::db
