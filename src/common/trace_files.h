// Call-stack texts and the trace files of the message and macro functions.
//
// Trace files are written for people to read later and never read back by
// the program. They hold data (statements, values, user names), so only
// their owner may read them: they are created 0600. A trace never makes the operation that writes it fail: a file
// that cannot be written is simply not there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// GETPROCE's text: for each call-stack level in [firstLevel, endLevel)
// (level 0 is the innermost entry) whose name is not empty, three blanks,
// "Called from ", the name, "(", the line and ")"; lines joined by CR LF.
std::string callStackText(xbase::Vm& vm, std::size_t firstLevel, std::size_t endLevel);

// The error trace's text: "Called " + name + "(" + line + ")" for each
// level from 0 to 83 whose name is not empty, joined by CR LF.
std::string errorTraceText(xbase::Vm& vm);

// Writes a new trace file named prefix + LSTR(seconds) + extension (for
// example "TEMP\MensajeErr" 45296.12 ".txt"), resolved against `base` (the
// current folder when empty); its folder is created when missing. An
// existing file is never replaced: the name takes "_2", "_3"... after the
// seconds until it is new. Answers the file written, empty on failure.
std::filesystem::path writeNewTrace(std::string_view prefix, double seconds, std::string_view extension,
                                    std::string_view content, const std::filesystem::path& base = {});
// The same for a name made by the caller (stem + extension): a name taken
// already takes "_2", "_3"... after the stem.
std::filesystem::path writeNewTraceNamed(std::string_view stem, std::string_view extension, std::string_view content,
                                         const std::filesystem::path& base = {});

// Writes `content` to the file named by `name` (replacing it), resolved
// against `base`. False on failure.
bool writeTrace(std::string_view name, std::string_view content, const std::filesystem::path& base = {});

}  // namespace zx::common
