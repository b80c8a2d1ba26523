// ? and ?? for zxscript: QOUT and QQOUT write to standard output (UTF-8).
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::zxscript {

// QOUT(values...) writes the values separated by blanks and ends the line;
// QQOUT(values...) writes them without ending it.
void registerConsoleOutput(xbase::Registry& reg);
// Ends a line QQOUT left open (at exit).
void finishConsoleOutput();

}  // namespace zx::zxscript
