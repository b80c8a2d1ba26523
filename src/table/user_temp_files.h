// The message files a program run leaves in TEMP for its own user: the
// last refused statement of each table, the last save error, the call
// stack of a failed save. Each user of an installation has a folder of its
// own, TEMP\<user>\ (the login code, "00" before the login), so that two
// users working at once never overwrite each other's files; a file is
// replaced by the next one of its name, never added to, so the folder
// holds at most one file per table and kind. The files that only carry a
// message within one run are removed when the program ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::table {

// The folder of the current user's message files (made when missing, 0700).
std::filesystem::path userTempFolder(xbase::Vm& vm);
// A message file of the current user: its folder + `name`.
std::filesystem::path userTempFile(xbase::Vm& vm, std::string_view name);

// The file that hands the last save error on within one run.
inline constexpr std::string_view kLastSaveError = "SQLMSGERROR.TXT";

// Removes the files of the run from the folders the run wrote (the last
// save error); the traces of refused statements stay for whoever looks
// into a problem.
void removeRunMessageFiles(xbase::Vm& vm) noexcept;

}  // namespace zx::table
