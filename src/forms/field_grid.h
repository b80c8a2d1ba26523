// The field grid TXSCROLL: one row per field of a record form's table
// (description, value, reference), read from a field-list file (.SCG),
// the stored-files table, or the data dictionary; and the script-driven
// MDI form TMDI.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::forms {

// Positions in a field-list row (1-based, as scripts index them).
enum FieldRow : int {
    kRowName = 1,
    kRowDescri = 2,
    kRowValue = 3,
    kRowType = 4,
    kRowWhen = 5,
    kRowValid = 6,
    kRowRefer = 7,
    kRowAction = 8,
    kRowShown = 9,
    kRowPicture = 10,
    kRowMessage = 11,
    kRowError = 12,
    kRowChecked = 13,
    kRowCarry = 15,
    kRowDefault = 19,
    kRowFlag = 20,
    kRowWidth = 20
};

// The lines of a field list read: rows of 20 values (control kind in 3,
// expression texts in 5 to 8) and the names the form lacks.
struct ParsedFieldList {
    std::vector<xbase::Value> rows;
    std::vector<std::string> missing;
};

// Splits a field-list text. `isMember` tells whether the owning form has
// a field; `expand` turns a description holding "{" into its text.
ParsedFieldList parseFieldList(std::string_view text, const std::function<bool(std::string_view)>& isMember,
                               const std::function<std::string(std::string_view)>& expand = {});

// The comma-separated excluded names as a set of whole upper-case names.
std::vector<std::string> excludedNames(std::string_view text);

// A lookup cursor: "SELECT fields FROM table WHERE key" compared with the
// value through the connection's escaping; names must be plain SQL names
// (a box says which was not, and the answer is NIL).
xbase::Value lookupCursor(xbase::Vm& vm, std::string_view table, std::string_view fields, std::string_view key,
                          const xbase::Value& value);

void registerFieldGrid(xbase::Registry& reg);
void registerScriptMdiForm(xbase::Registry& reg);

}  // namespace zx::forms
