// Value sets: named groups of typed values kept as rows of a value table
// (ZXDATASET, or ZXDATACNF for configuration) for everybody ("ALL"), one
// user or one workstation. The class TDataSet remembers which values it
// loaded and writes back only what is new or changed, in one transaction.
//
// A value is stored as text: a logical as "T" or "F", a date as DTOC text,
// a number as its shortest exact text, a text as it is (its length kept in
// DAT_LEN, so blanks at its end come back). The table is reached on the
// configuration database through common::SqlAccess.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// The mode a set is kept under: "" is "ALL", a mode beginning with "USER"
// the user's code, one beginning with "PC" the computer's name.
std::string valueSetMode(std::string_view mode, std::string_view user, std::string_view computer);

struct ValueSetRequest {
    std::string group = "CONFIG";
    std::string mode = "ALL";
    std::string table;      // "" : oZx:cZxDataSet
    std::string user;       // "" : oZx:cUsuario
    std::string computer;   // "" : oZx:cPcName
    std::string scope;      // names to load, comma-separated; "" all
    bool cache = true;
};

// DATASET: a new set, loaded.
xbase::Value openValueSet(xbase::Vm& vm, const ValueSetRequest& request);

// Registers the class TDataSet and DATASET, DATACONFIG, DATACNF and
// RELEASEDATASET.
void registerValueSets(xbase::Registry& reg);

}  // namespace zx::shell
