// ? and ?? for the programs that run scripts from the command line: QOUT
// and QQOUT write to standard output (UTF-8).
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::programs {

// QOUT(values...) starts a new line and writes the values on it, separated
// by blanks; QQOUT(values...) writes them on the line in progress.
void registerConsoleOutput(xbase::Registry& reg);
// Ends a line left open (at exit).
void finishConsoleOutput();

}  // namespace zx::programs
