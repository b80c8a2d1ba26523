// ODBC connect strings: "KEY=value;KEY=value".
//
// A value is never pasted as given: one holding ';', '{' or '}' is written
// between braces with every '}' doubled, as ODBC defines, so that it cannot
// end early or add attributes ("PWD={a;b}}c}" is the password "a;b}c").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::db {

// The value as it goes into a connect string.
std::string connectValue(std::string_view value);

// The value always between braces (driver names: "{MariaDB ODBC 3.1}").
std::string bracedConnectValue(std::string_view value);

// "DSN=" + source (only when not empty), ";UID=" + user when a user is
// given, then always ";PWD=" + password.
std::string dsnConnectString(std::string_view source, const std::optional<std::string>& user,
                             std::string_view password);

struct ConnectAttribute {
    std::string key;    // as written
    std::string value;  // braces taken off, doubled '}' made single
};

// The attributes of a connect string, in order.
std::vector<ConnectAttribute> connectAttributes(std::string_view connectString);

// The value of the first attribute (the data source of "DSN=x;..."), "" when
// there is none.
std::string firstAttributeValue(std::string_view connectString);

// The connect string without its password attributes (PWD, PASSWORD), for
// showing or keeping where scripts can read it.
std::string withoutPassword(std::string_view connectString);

}  // namespace zx::db
