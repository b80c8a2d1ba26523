// The connection and command classes of the native MySQL access: TTarsel
// (root of the statement classes), TMSCommand (a statement), TMSConnect (a
// server connection) and TMSError (its error holder). Their state lives in
// their slots, so scripts and C++ see the same values; what scripts must
// not see (the connection's password) lives in C++ only.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::db {

void registerTarselClasses(xbase::Registry& reg);  // TTARSEL, TMSCOMMAND
void registerMsError(xbase::Registry& reg);        // TMSERROR
void registerMsConnect(xbase::Registry& reg);      // TMSCONNECT
void registerMsQuery(xbase::Registry& reg);        // TMSQUERY
void registerMsCursors(xbase::Registry& reg);      // TMSCURSOR, TMSACURSOR, MYGENCLASS and the family's functions
void registerMsDataBase(xbase::Registry& reg);     // TMSDATABASE
void registerMsTable(xbase::Registry& reg);        // TMSTABLE, TMYTABLE

// Whether a value is an object of the class of that name or a subclass
// (false while no class of that name is registered).
bool isObjectOfClass(xbase::Vm& vm, const xbase::Value& v, std::string_view className);

// A new error holder (TMSError) on a connection object, or without one
// (NIL): the boxes of the classes themselves go through it.
xbase::Value newErrorHolder(xbase::Vm& vm, const xbase::Value& connection, const xbase::Value& autoFlag = {});

// _DESTROYVAR: the object goes when its last reference goes; true.
inline xbase::Value destroyVar() { return xbase::Value(true); }

}  // namespace zx::db
