// Whole-file and folder functions of the xBase run time: FILE, MEMOREAD,
// MEMOWRIT, MAKEDIR, DIRREMOVE, DIRCHANGE, CURDIR, __COPYFILE, FILEDATE,
// FILETIME, FILESIZE. Every name goes through the program's path function.
// Functions that report a code answer 0 or the DOS error number (dos_error.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/io/file_stamp.h"

namespace zx::xbase::io {

class FileTable;

// FILE(): whether a file (not a folder) matches the name, which may hold
// the wildcards "*" and "?" in its last component.
bool fileExists(std::string_view mask);

// MEMOREAD(): the bytes of the file, or nothing when it cannot be read.
// With `dropEof` one trailing byte 0x1A is left out.
std::optional<std::string> readWholeFile(std::string_view name, bool dropEof = true);

// MEMOWRIT(): writes the whole text (under a temporary name, then renamed
// into place); with `endWithEof` one byte 0x1A follows the text, as the run
// time's own form writes it. When `openFiles` is given, a file held open
// there by a handle that denies writing is left alone (code 32). Answers 0
// or the code.
int writeWholeFile(std::string_view name, std::string_view text, bool endWithEof,
                   const FileTable* openFiles = nullptr);

int makeDirectory(std::string_view name);    // MAKEDIR: 5 when it exists
int removeDirectory(std::string_view name);  // DIRREMOVE: 5 when not empty
int changeDirectory(std::string_view name);  // DIRCHANGE

// CURDIR(): the current folder without its leading "/", components joined
// by "\" (the empty text at the root).
std::string currentDirectoryText();

// __COPYFILE(): copies the bytes of `from` onto `to` (replacing it, never
// leaving half a file). Answers 0 or the code.
int copyFile(std::string_view from, std::string_view to, const FileTable* openFiles = nullptr);

// FILEDATE() / FILETIME(): the stamp of a file, nothing when it is missing.
std::optional<FileStamp> fileStamp(std::string_view name);
// FILESIZE(): the size in bytes, 0 when the file does not exist.
std::uint64_t fileSize(std::string_view name);

}  // namespace zx::xbase::io
