// What the files of the data dictionary share: reading values of lists and
// rows, the settings of the program, the dictionary's connections and its
// boxes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection_rows.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db::dict {

inline constexpr std::string_view kCrLf = "\r\n";

// Value n (from 1) of a list; NIL past its end or for anything else.
const xbase::Value& item(const xbase::Value& list, std::size_t n) noexcept;
// A value as trimmed text: texts trimmed, numbers without decimals as
// their digits, anything else "".
std::string cellText(const xbase::Value& v);
// A value as a logical: logicals as they are, numbers not 0, the texts
// "1", "T", "Y", "S" (upper or lower case).
bool cellLogical(const xbase::Value& v) noexcept;
// Trimmed and upper case.
std::string upperName(std::string_view name);

// oZx:member as text ("" when missing).
std::string setting(xbase::Vm& vm, std::string_view member);

// A data-source text with its marker resolved: "<" as first character is
// oZx:cDsnData, "." oZx:cDsnConfig, "-" oZx:cDsnDicc; other texts trimmed
// as they are. Only the first character is a marker.
std::string resolveMarker(xbase::Vm& vm, std::string_view dataSource);

// The connection object of a data source (opened on first use); NIL when
// none could be had.
xbase::Value connectionFor(xbase::Vm& vm, std::string_view dataSource);

// Makes a native connection's server session again when the server
// dropped it (a restart), quietly; whether a session is there now. False
// for ODBC connections.
bool reconnect(xbase::Vm& vm, const xbase::Value& connection);

// Every row of a statement; an empty result when it fails.
SelectedRows rowsOrNone(xbase::Vm& vm, const xbase::Value& connection, std::string_view sql);

// The call stack as the dictionary's boxes show it.
std::string callStack(xbase::Vm& vm);

// The script program `program` with the arguments; nothing when no
// program of that name is there.
std::optional<xbase::Value> runHook(xbase::Vm& vm, std::string_view program, std::vector<xbase::Value> args);

}  // namespace zx::db::dict
