// TZxLbx, the list window made from a list definition: its statement, the
// cursor it opens, the grid that shows it, ordering, finding and keys.
#pragma once

#include <vector>

#include "grid/list_definition.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// The open list windows of a program, in opening order.
std::vector<xbase::Value> openListWindows(xbase::Vm& vm);
// CLOSEALLZXLBX: ends every open list window, last first.
void closeAllListWindows(xbase::Vm& vm);

// The definition a list window was made from; null for another object.
const ListDefinition* listDefinitionOf(const xbase::Value& lbx);
// The grid column (from 1) that shows a field; 0 when none does.
std::int64_t listColumnOf(const xbase::Value& lbx, std::string_view field);
// The grid redrawn at the cursor's row.
void showListRow(const xbase::Value& lbx);
// The cursor's statement read again into the same cursor.
bool rereadList(xbase::Vm& vm, const xbase::Value& lbx);

// A member of a list or browse object by name; a blank scratch value when
// its class has none.
xbase::Value& listMember(const xbase::Value& self, std::string_view name);
std::string listMemberText(const xbase::Value& self, std::string_view name);

void registerListWindow(xbase::Registry& reg);

}  // namespace zx::grid
