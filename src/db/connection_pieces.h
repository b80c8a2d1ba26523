// Small pieces of the connection subsystem: the message boxes of the MySQL
// access classes (MYMSGERROR, MYMSGINFO), their object release
// (_DESTROYVAR), the ADO connection descriptor TZXDB and the saved
// selection TWHERE.
#pragma once

#include <string>
#include <string_view>

namespace zx::xbase {
class Registry;
}

namespace zx::db {

void registerConnectionPieces(xbase::Registry& reg);

// The ODBC connect string of a descriptor: "DRIVER={driver}; SERVER=...;
// DATABASE=...;UID=...;PWD=...". Values are trimmed; a value holding ';',
// '{' or '}' is written between braces (a '}' inside doubled), so that it
// cannot add attributes. Without the password the PWD part is left out.
std::string adoConnectString(std::string_view driver, std::string_view server, std::string_view database,
                             std::string_view login, std::string_view password, bool withPassword);

}  // namespace zx::db
