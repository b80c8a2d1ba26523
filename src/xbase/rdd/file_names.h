// Names of a table's companion files (memo, production index).
#pragma once

#include <filesystem>
#include <string_view>

namespace zx::xbase::rdd {

// `file` with `extension` (".dbf") when its name has none.
std::filesystem::path withDefaultExtension(const std::filesystem::path& file,
                                           std::string_view extension);

// The file beside `file` with the same stem and `extension` (".fpt",
// ".cdx"): an existing one is found without regard to case (exact spelling
// first); a missing one takes the case of `file`'s own extension.
std::filesystem::path companionFile(const std::filesystem::path& file,
                                    std::string_view extension);

}  // namespace zx::xbase::rdd
