// Message boxes: MENSAJEERR (the program's user-facing error and warning
// box, with its trace file), the thin box functions and the call-stack
// texts. Every box goes through the kit's prompter.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// MENSAJEERR(text, title, condition). Text and title may be any value (shown
// as their text); the title defaults to oZx:cTitleMsg ("Advertencia"). The
// condition may be a logical, a block or an expression text; NIL means none.
// Nothing is shown, and the answer is true, when the text is empty or the
// condition holds. With oZx:lMsgOff the script MSGOFF receives text and
// title and its answer is the result. Otherwise the timer jobs are
// suspended, an information box shows the text with the call stack
// (oZx:lMsgErrGetProce), the trace "TEMP\MensajeErr" + seconds + ".txt"
// receives text, call stack and the script line, the jobs run again, and
// the answer is the condition's value (true without a condition).
xbase::Value mensajeErr(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& title = {},
                        const xbase::Value& condition = {});
// The same without a condition, for C++ callers (an empty title takes the
// default).
bool showMensajeErr(xbase::Vm& vm, std::string_view text, std::string_view title = {});

// MENSAJEINFO(text, title, condition): the condition's value (false by
// default); an information box shows the text when it is false.
xbase::Value mensajeInfo(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& title,
                         const xbase::Value& condition);

// MENSAJESN (Yes is the default button) and MENSAJENS (No is): true for Yes.
bool mensajeSn(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& title);
bool mensajeNs(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& title);

// APRINT(list, title, show): the values' texts, each followed by a blank;
// shown titled "Modo Debug (Activado)" (or the title) when `show`.
std::string aprint(xbase::Vm& vm, const xbase::Value& list, const xbase::Value& title, bool show = true);

// VACIO(value, message): false when the value is empty (after showing the
// message, when given, titled "Advertencia"); true otherwise.
bool vacio(xbase::Vm& vm, const xbase::Value& value, const xbase::Value& message);

// NOTFOUND(table, field, value, message): true when no row of the table has
// the value in the field. The statement's comparison comes from GETWHERE and
// the rows from OPENTABLE, both reached by name. Table and field must be
// plain SQL names (letters, digits, "_", "$", one "." qualifier); anything
// else raises an argument error and nothing is read.
xbase::Value notFound(xbase::Vm& vm, const xbase::Value& table, const xbase::Value& field,
                      const xbase::Value& value, const xbase::Value& message);

// ZXXGETPROCE(position): with `position`, notes the script line being run in
// oZx:cZxXOld and answers ""; without, answers oZx:cZxXOld + CR LF. Both set
// oZx:lLines true and clear oZx:cDaRuravTraza.
std::string zxxGetProce(xbase::Vm& vm, bool position);

void registerMessagesBoxes(xbase::Registry& reg);

}  // namespace zx::common
