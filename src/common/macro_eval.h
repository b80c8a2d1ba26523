// Expression text turned into values and code blocks with the macro
// compiler, run with or without protection against errors: MACROEJE,
// BLOQUECOD, EJEC_DEF, RUNBLQ, VALIDEXP, GETFROMVAR and IFFRMWND.
//
// Texts are compiled once (the macro compiler keeps them); a block made
// here runs its compiled code every time without parsing again.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "xbase/error.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// ---- failures ---------------------------------------------------------------

// The text describing a failure: the error object's message, a text that
// BREAK carried, or else the message the error handler left in
// oZx:cMsgError.
std::string failureText(xbase::Vm& vm, const xbase::Value& failure);

// ---- the functions -----------------------------------------------------------

// MACROEJE(text, safe, return-error). NIL for an empty text or one that is
// not text; a leading "&" is dropped. Unsafe: the expression's value, errors
// go to the error handler. Safe: true on success; on failure MENSAJEERR shows
// the text titled "error in macroeje" and the answer is the error object
// (return-error) or false.
xbase::Value macroEje(xbase::Vm& vm, const xbase::Value& text, bool safe = false, bool returnError = false);

// The block text BLOQUECOD compiles for an expression text:
//   ""                          -> "{||NIL}"
//   holds "{" and "|" but does not begin with "{|"  -> "{||" + text + "}"
//   holds "|"                   -> unchanged, or "{" + text + "}" without braces
//   anything else               -> "{||" + text + "}"
std::string blockSourceOf(std::string_view text);

// BLOQUECOD(text or block, @message): a block is returned unchanged; a text
// is compiled as above. A text that does not compile (or does not give a
// block) gives NIL without a box: the error trace is written and `message`
// (when given) receives the value-list entry "cError", or the compile
// error's text when that entry holds no text. Anything else gives NIL.
xbase::Value bloqueCod(xbase::Vm& vm, const xbase::Value& source, xbase::Value* message = nullptr);

// EJEC_DEF(text or block, @message, , silent): runs the block (a text is
// compiled with BLOQUECOD) inside a recover sequence.
struct EjecDefOutcome {
    bool ok = false;        // the block ran to its end
    xbase::Value value;     // its value (when ok)
    xbase::Value message;   // after a failure: the value-list entry "cError" or the error's text
};
// On failure the call stack goes to "ZXERROR.TXT"; unless silent, an alert
// titled "Precaución" shows the message, and a second one follows when it
// holds "OBJET". C++ callers test `ok`, never the script answer.
EjecDefOutcome ejecDef(xbase::Vm& vm, const xbase::Value& source, bool silent = false);
// What EJEC_DEF answers scripts: the block's value; after a failure true, or
// NIL when silent. Scripts rely on that true: it does not mean success.
xbase::Value ejecDefAnswer(const EjecDefOutcome& outcome, bool silent);

// RUNBLQ(block, show): runs the block inside a recover sequence with errors
// quiet (oZx lCallar true, lBotar and lMsgError false; put back on every
// exit path). oZx:cErrorMsg is cleared first and after a failure receives
// the error's text, which MENSAJEERR shows titled "Mensaje RUNBLQ" when
// `show` is set. The block's value, NIL after a failure.
xbase::Value runBlq(xbase::Vm& vm, const xbase::Value& block, bool show = true);

// VALIDEXP(text, method): true when the text (CR LF pairs and ";" removed)
// compiles to a block; otherwise an alert titled "Expresión Incorrecta"
// names the method, the text and the error, and the answer is false.
bool validExp(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& method);

// GETFROMVAR(text): "&expr" evaluates expr; "{...}" without "OZX:" (any
// case) evaluates the text with its braces removed; otherwise the part from
// the first "{" to the last "}" is evaluated with errors quiet and replaced
// in the text by the value's text (the flags are put back on every exit
// path). Any other value, and a text without a placeholder, is returned
// unchanged.
xbase::Value getFromVar(xbase::Vm& vm, const xbase::Value& text);

// IFFRMWND(variable name, expression): the expression's value when the
// variable holds an object whose window exists (hWnd > 0), else NIL.
xbase::Value ifFrmWnd(xbase::Vm& vm, const xbase::Value& name, const xbase::Value& expression);

void registerMacroEval(xbase::Registry& reg);

}  // namespace zx::common
