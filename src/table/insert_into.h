// TINSERTINTO and INSERTINTO: new rows of one table sent as multi-row
// INSERT statements of a given number of rows.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::table {

void registerInsertInto(xbase::Registry& reg);

}  // namespace zx::table
