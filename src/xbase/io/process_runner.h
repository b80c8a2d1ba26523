// Running programs for scripts: by argument list, never through a shell.
// A command line given as one text (as scripts write it) is split the way
// Windows programs split theirs; the program name goes through the path
// function when it names a file by folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zx::xbase::io {

// Splits a command line: blanks separate arguments; double quotes group
// blanks into one argument ("" inside quotes is one quote); backslashes are
// literal unless they come before a quote (2n backslashes + quote give n
// backslashes and open or close quoting, 2n+1 give n and a literal quote).
std::vector<std::string> splitCommandLine(std::string_view line);

// The arguments as the system takes them: the program name mapped through
// the path function when it holds a separator (".\PROG", "BIN\PROG",
// "C:\..."), every other text from Windows-1252 to UTF-8.
std::vector<std::string> programArguments(std::vector<std::string> argv);

// Runs and waits: the exit code (128 + signal when killed). Throws
// platform::ProcessError when the program cannot be started.
int runAndWait(const std::vector<std::string>& argv, const platform::ProcessOptions& options = {});
// Starts without waiting: the process id. Throws platform::ProcessError.
long runDetached(const std::vector<std::string>& argv, const platform::ProcessOptions& options = {});

}  // namespace zx::xbase::io
