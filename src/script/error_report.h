// Where the script engine's error reports go, and the trace files it writes.
//
// Alerts and message boxes come later with the window kit's prompter; until
// then every report the engine shows goes through one reporter function.
// The default reporter writes the title and text to standard error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::script {

// title, text (Windows-1252).
using ErrorReporter = std::function<void(std::string_view, std::string_view)>;

// Installs a reporter and answers the previous one. An empty function
// restores the default.
ErrorReporter setErrorReporter(ErrorReporter reporter);
// Shows a report.
void reportError(std::string_view title, std::string_view text);

// The call stack as the program writes it: for each level from 1 below
// `levels` that has a name, "   Called from NAME(line)"; lines joined by
// CR LF.
std::string callStackText(xbase::Vm& vm, int levels = 74);

// Seconds since midnight: "45296" or "45296.12" (two decimals when not whole).
std::string secondsText();

// Writes a whole file (a trace, a report, a compiled program) by a path
// text such as "TEMP\x.ERR", relative to the current folder. The folder is
// created when missing; the file is written under a temporary name and
// renamed into place. Failures are swallowed, as a trace must never stop
// the program; the answer says whether the file was written.
// A private file (a trace or an error report, which hold data) is 0600.
bool writeNamedFile(std::string_view pathText, std::string_view content, bool privateFile = false) noexcept;

// The files of a run's errors kept at most: a later one removes the oldest.
inline constexpr std::size_t kErrorFilesKept = 100;
// Writes an error's report to TEMP\FILE_ERR_ + seconds + ".err" (0600);
// a later error of the same hundredth of a second takes "_2", "_3"... after
// the seconds. The TEMP folder is found by its name and the file is named
// directly: the folder is never listed, so the cost does not grow with what
// it holds.
// Answers the file written, empty on failure.
std::filesystem::path writeErrorFile(std::string_view content) noexcept;

// Appends to a trace file (the trace of the lines run, kept while tracing is
// on), created 0600. Failures are swallowed.
void appendTraceFile(std::string_view pathText, std::string_view text) noexcept;

}  // namespace zx::script
