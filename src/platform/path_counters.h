// What resolving path texts costs, counted: the tests of code that must not
// list big folders read it.
#pragma once

#include <cstdint>

namespace zx::platform {

// How many folder entries path resolution has read in this process.
std::uint64_t folderEntriesRead() noexcept;

}  // namespace zx::platform
