// Where the script engine is: the statement running now and its program
// and function, as the error texts and the settings object show them.
//
// The line walk only records which line runs (no texts are built per
// statement); the texts are made when something asks for them.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::script {

// SCR_MACEVAL was given this expression (the current statement text until
// the next line starts).
void noteMacroLine(xbase::Vm& vm, std::string_view expression);

// The statement text (oZx:cScrLine).
std::string currentScrLine(xbase::Vm& vm);
// program + ":" + function + "(" + statement + ")" (oZx:cDaRuravLine).
std::string currentDaRuravLine(xbase::Vm& vm);
// The line object running now, or NIL (oZx:oRunLine).
xbase::Value currentLineObject(xbase::Vm& vm);

// Copies the position into the settings object (when there is one).
void publishPosition(xbase::Vm& vm);

}  // namespace zx::script
