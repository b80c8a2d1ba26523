// Referential integrity over the link table ZXLINK (GETLINK, ISINTREF,
// INNERJOIN, DELETEJOIN, UPDATEJOIN, REPLACEJOIN and their caches).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

// Whether the table is the master of any active link (ISINTREF).
bool hasLinks(xbase::Vm& vm, std::string_view table);

// DELETEJOIN: deletes the dependent rows of the table's rows under the
// condition, dependents of dependents first, on the connections the
// caller's transaction covers. False when the table was visited already in
// this cascade (`fresh` starts a new one). A refusal stops the cascade and
// leaves the server's text in `error`.
bool deleteJoin(xbase::Vm& vm, std::string_view table, bool fresh, std::string_view condition, std::string& error);

// The dependent tables, linked to the table without the delete cascade,
// that hold rows referring to its rows under the condition: deleting those
// rows would leave them pointing at nothing. Empty when none (or when a
// dependent could not be read: then `error` says why).
std::vector<std::string> blockingDependents(xbase::Vm& vm, std::string_view table, std::string_view condition,
                                            std::string& error);

// CLEARINTREF: the closures and pair caches emptied.
void clearLinkCaches(xbase::Vm& vm);

// GETLINK (table): the table's link closure, cached.
xbase::Value linkClosure(xbase::Vm& vm, std::string_view table);

// The checker's field table under construction (SETFIELDS fills it, a new
// checker starts from it, CLEARINTREF empties it).
xbase::Value& checkerFieldTable(xbase::Vm& vm);

void registerLinkFunctions(xbase::Registry& reg);
// TintRef, INTREF and SETFIELDS.
void registerIntRefChecker(xbase::Registry& reg);

}  // namespace zx::table
