// LEERDIR: the files below a folder, sub-folders included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/io/directory_list.h"

namespace zx::common {

struct ListedFile {
    std::string folder;  // the folder text as given, each level ending in "\"
    xbase::io::DirEntry entry;
};

// Files matching `mask` (default "*.*") in `folder` and, depth first in
// name order, in its sub-folders. A sub-folder whose upper-cased name is one
// of the comma-separated `excludedFolders` is not entered; a file whose
// upper-cased "." + extension begins one of the comma-separated
// `excludedExtensions` is left out (a file without extension only by the
// item "."). "." and ".." are never entered. Hidden entries are not listed.
std::vector<ListedFile> listFolderTree(std::string_view folder, std::string_view mask = "*.*",
                                       std::string_view excludedFolders = {},
                                       std::string_view excludedExtensions = {});

}  // namespace zx::common
