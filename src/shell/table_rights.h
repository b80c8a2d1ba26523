// The user's rights maps in the settings object and the predicates forms
// and lists ask before they offer an operation.
//
// aMapaTab: rows {TABLE, include, consult, modify, delete, print, audit,
// query, menu}. aMapaMnu: the menu-entry codes the user may not use.
// aMapaCampos: rows {table, column, flags...} of column rights, a flag
// being true when the access is denied.
//
// An installation without a map, and a table without a row in it, are not
// restricted. A row that is there decides: a right that is not a logical,
// or a row too short to hold it, is refused.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// Whether the map grants column `column` (2 to 9) of the table; true when
// the map has no row for it.
bool tableRight(xbase::Vm& vm, std::string_view table, int column);
// Sets the column of the table's row when the row exists.
void setTableRight(xbase::Vm& vm, std::string_view table, int column, const xbase::Value& value);
// Whether the entry code is not in the menu map.
bool menuEntryAllowed(xbase::Vm& vm, std::string_view code);
// ACCESSFIELD32(table, column, kind).
bool fieldAccess(xbase::Vm& vm, const xbase::Value& table, const xbase::Value& column, const xbase::Value& kind);

// LEVELFIELD: the access level of a table's column from the list the
// script ZXGETLEVELTABLE gives for the table ({column, level} entries); the
// empty text when the column is not listed.
xbase::Value levelField(xbase::Vm& vm, std::string_view table, std::string_view column);

void registerTableRights(xbase::Registry& reg);

}  // namespace zx::shell
