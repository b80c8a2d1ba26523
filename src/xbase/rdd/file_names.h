// Names of a table's companion files (memo, production index).
#pragma once

#include <filesystem>
#include <string_view>

namespace zx::xbase::rdd {

// Extensions the engine adds are lower case whatever the case of the name
// ("CLI" becomes "CLI.dbf", its companions "CLI.cdx" and "CLI.fpt"), as the
// usual xBase runtimes write them on Linux and other programs look for
// them. Existing files are found without regard to case (exact spelling
// first), so "CLI.DBF" written elsewhere still opens with its "CLI.CDX".

// `file` with `extension` (".dbf") when its name has none.
std::filesystem::path withDefaultExtension(const std::filesystem::path& file,
                                           std::string_view extension);

// The file beside `file` with the same stem and `extension` (".fpt",
// ".cdx").
std::filesystem::path companionFile(const std::filesystem::path& file,
                                    std::string_view extension);

}  // namespace zx::xbase::rdd
