// Standard definitions and compiled scripts read from plain files or from
// the component package (component_package.h), and the small file helpers
// of the common library that scripts call by name.
//
// Component-package mode is the settings member oZx:lZxStd; the packed form
// of single files written by ZXWRITEX is oZx:lFileX.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::common {

struct StandardFileOptions {
    bool message = true;   // show the empty-component and missing-file boxes
    bool force = false;    // take the package route outside package mode
    bool close = false;    // close the package cache first
};

// GETFILESTD: the text of a standard file. A plain file of that name wins;
// otherwise (in package mode or forced) the package entry; a script program
// missing from the package comes from the script source lookup below; a
// file still missing is asked of the vendor's server (script ZXDIRAPLDOWN).
// Empty when nothing is found. An entry that cannot be read shows why and
// reads as empty.
std::string standardFileText(xbase::Vm& vm, std::string_view file, const StandardFileOptions& options = {});

// ISFILESTD: outside package mode (and not forced) whether the file exists
// ("Archivo NAME no Existe" when not and `message`); otherwise whether the
// standard text is not empty.
bool isStandardFile(xbase::Vm& vm, std::string_view file, bool message = true, bool force = false);

// Where a script program missing from the package is looked for (the
// script table of the configuration database, compiled and saved under the
// asked file by the script engine). Receives the base name and the asked
// file; answers the source text, nothing when there is none. Installed by
// the programs' start; until then nothing is found.
using ScriptSourceLookup =
    std::function<std::optional<std::string>(xbase::Vm& vm, std::string_view name, std::string_view file)>;
ScriptSourceLookup setScriptSourceLookup(ScriptSourceLookup lookup);

// Whether a path text names a plain file (not a folder).
bool plainFileExists(std::string_view name);

// ZXWRITE: replaces the whole file (temporary name, then renamed into
// place); whether the file exists afterwards.
bool zxWrite(std::string_view file, std::string_view text);

// ZXWRITEX / ZXMEMOREADX: the packed single file is the file's name, the
// byte 2 and the compressed text.
bool zxWriteX(xbase::Vm& vm, std::string_view file, std::string_view text);
// The text (empty when the file is missing or unreadable); `originalName`
// receives the name before the byte 2. A file without the byte 2 is read
// as plain text.
std::string zxMemoReadX(std::string_view file, std::string* originalName, bool* failed = nullptr);
inline constexpr std::size_t kPackedFileInflateLimit = 2'457'600;

}  // namespace zx::common
