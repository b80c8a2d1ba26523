// The headers of the program's include folder (std.ch and the constant
// headers), built into the program so the standard rules load without the
// folder being present.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zx::xbase::pp {

// Name of the header holding the standard commands.
inline constexpr std::string_view kStandardHeader = "std.ch";

// The text of a built-in header, by file name without folder (compared
// without case); nothing when no such header is built in.
std::optional<std::string_view> embeddedHeader(std::string_view name);

// Names of the built-in headers.
std::vector<std::string_view> embeddedHeaderNames();

// Adds a header built into another library (the window kit's command
// header) to the built-in ones; a later text for the same name replaces the
// earlier one. The text must outlive the process's preprocessors (static
// data).
void addEmbeddedHeader(std::string_view name, std::string_view text);

}  // namespace zx::xbase::pp
