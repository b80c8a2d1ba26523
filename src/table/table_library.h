// Registers everything scripts reach of the table cursors: Ttable and
// OPENTABLE with the SELECT-text functions and the cursor registry, and the
// native MySQL cursor with the database cache and the server's start.
#pragma once

namespace zx::xbase {
class Registry;
class Vm;
}

namespace zx::table {

void registerTableLibrary(xbase::Registry& reg);

// CLOSEALLTABLE: ends every cursor OPENTABLE opened and empties the list.
void closeAllTables(xbase::Vm& vm);

}  // namespace zx::table
