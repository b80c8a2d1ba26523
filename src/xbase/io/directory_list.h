// DIRECTORY(): the entries of a folder that match a mask, one row
// {name, size, date, time, attributes} each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/io/file_stamp.h"

namespace zx::xbase::io {

struct DirEntry {
    std::string name;        // Windows-1252 text of the name on disk
    std::uint64_t size = 0;  // 0 for folders
    FileStamp stamp;
    std::string attributes;  // "R" read-only, "H" hidden, "D" folder, "A" file
};

// The mask may carry a folder ("TEMP\*.TXT"); the folder goes through the
// path function, the name part is a mask (wildcard.h). An empty mask, or
// one ending in a separator, means "*.*". Folders are listed only when the
// attribute text holds "D", hidden entries (names beginning with a dot)
// only when it holds "H"; "." and ".." come with "D" as on Windows. Rows are
// sorted by name without case. A missing folder gives no rows.
std::vector<DirEntry> listDirectory(std::string_view mask, std::string_view attributes = {});

}  // namespace zx::xbase::io
