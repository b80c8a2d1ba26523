// The blocks of a menu entry or bar button made from the expression texts
// of its row: the action, which checks the allowed hours before it runs
// the text (EJEC_DEF: errors reported, never thrown), and the enabling
// condition, which fails closed (a text that does not compile, a run-time
// error or a result other than .T. disables the entry).
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::shell {

struct EntryAction {
    std::string text;        // the expression text to run
    std::string auditCode;   // handed to the hours check for the record of the use ("" none)
    bool barButton = false;  // a bar button: the value-list entry "cBOTBAR" becomes "00" first
};

// A block answering the action's value, or .F. when the hours forbid it.
xbase::Value actionBlock(xbase::Vm& vm, EntryAction action);

// A block answering whether the entry is enabled: the condition text (".T."
// when empty) and, for a menu entry (`menuCode` not empty), the menu map.
xbase::Value conditionBlock(xbase::Vm& vm, std::string_view text, std::string_view menuCode = {});

// The condition text of a menu entry as it is traced and shown: with the
// screen trace on, "SAYMENUCONDIC(code) .AND. " in front; the menu map's
// check after it. Without a code the condition stays as it is.
std::string menuConditionText(xbase::Vm& vm, std::string_view condition, std::string_view menuCode);

// SAYMENUCONDIC: the condition's code to the screen trace and the frame's title.
void sayMenuCondition(xbase::Vm& vm, std::string_view code);

// A block answering .T.
xbase::Value trueBlock();

// Runs the script FILETOSCRSAY with the text when oZx:cFileToScr is set.
void traceToScreen(xbase::Vm& vm, std::string_view text);

}  // namespace zx::shell
