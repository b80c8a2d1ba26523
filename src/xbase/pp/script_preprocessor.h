// The preprocessor of the script engine: one per process, created at the
// first program compiled with preprocessing, with __FIVESCRIPT__ defined and
// the standard rules loaded. Rules a program adds stay for every later one.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "xbase/pp/preprocessor.h"

namespace zx::xbase::pp {

// The process's preprocessor. The first call creates it with these include
// folders; later calls return it unchanged.
Preprocessor& scriptPreprocessor(const std::vector<std::filesystem::path>& includeFolders);
// Whether it has been created (and not released since).
bool scriptPreprocessorReady() noexcept;
// Frees it; the next scriptPreprocessor() starts afresh.
void releaseScriptPreprocessor() noexcept;

// The include folders of a script: the text after "/I" in the compiler flags
// (without case) up to the next flag; without one, the INCLUDE variable's
// value; when that is empty too, the program's folder and its "Test"
// subfolder when there is one. The list is split on ";". A folder that does
// not exist is an error: "Include Directory <folder> not found".
std::vector<std::filesystem::path> scriptIncludeFolders(std::string_view compilerFlags,
                                                        std::string_view includeVariable,
                                                        const std::filesystem::path& programFolder);

}  // namespace zx::xbase::pp
