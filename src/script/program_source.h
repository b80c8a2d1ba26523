// Where the script runner finds the source of a program that has no file:
// its row in the script table ZXPROGRA (key PRG_CODIGO, source PRG_TEXTO),
// and where a source found only as a file is stored back when the
// installation asks for it (oZx:lScrAppend).
//
// The runner asks only through ProgramSource. The source over the MySQL
// server reads the configuration database (the database named like the
// configuration data source, oZx:cDsnConfig, lower case) on the server of
// the settings (oZx:cIp, nPort, cLogin, cPass); each VM opens its own
// connection when it first needs one and keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/mysql_connection.h"

namespace zx::xbase {
class Vm;
}

namespace zx::script {

// A source recovered from its file: the row the runner appends.
struct RecoveredProgram {
    std::string code;         // PRG_CODIGO
    std::string description;  // PRG_DESCRI (cut to the column's width)
    std::string text;         // PRG_TEXTO
    std::int32_t date = 0;    // PRG_FECHA (Julian day; 0: none)
    std::string time;         // PRG_HORA ("hh:mm:ss")
};

class ProgramSource {
public:
    virtual ~ProgramSource() = default;
    // PRG_TEXTO of the program's row, its escape placeholders turned back;
    // nothing when there is no row or the table cannot be read.
    virtual std::optional<std::string> programText(xbase::Vm& vm, std::string_view program) = 0;
    // Appends the row, in one transaction, when the table has none of that
    // code; whether a row was appended.
    virtual bool appendProgram(xbase::Vm& vm, const RecoveredProgram& row) = 0;
};

// The VM's source: the one installed, else the MySQL server of the
// settings while oZx:cIp names one; null when there is neither.
ProgramSource* programSource(xbase::Vm& vm);
void setProgramSource(xbase::Vm& vm, std::shared_ptr<ProgramSource> source);

// A source over the table ZXPROGRA of a MySQL server; `params` is asked
// for the connection's parameters each time a connection is made (nothing:
// no server).
using ConnectParamsSource = std::function<std::optional<db::ConnectParams>(xbase::Vm& vm)>;
std::shared_ptr<ProgramSource> makeMysqlProgramSource(ConnectParamsSource params);

}  // namespace zx::script
