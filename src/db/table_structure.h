// The structure of a table: as the data dictionary describes it (the
// ZXCAMPOS rows of the table, in their order) and as its server holds it
// (information_schema), as FieldShape lists, and both as the xBase field
// lists scripts exchange ({name, type letter, length, decimals[, extra]}).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/data_dictionary.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::db {

// The ZXCAMPOS rows of the table on the dictionary's connection.
std::vector<FieldShape> dictionaryStructure(xbase::Vm& vm, std::string_view table);

// The columns of the table in the connection's current database: names
// upper case; C with its length, N with precision and scale, L for
// TINYINT(1), I for the other integers (with their display width), D, M
// (length 10) and B (length 0). Nothing when the table cannot be read.
std::optional<std::vector<FieldShape>> serverStructure(xbase::Vm& vm, const xbase::Value& connection,
                                                       std::string_view table);

// A field list as FieldShape (entries that are no list are left out).
std::vector<FieldShape> fieldsFromList(const xbase::Value& list);
// FieldShape as a field list; `withExtra` adds the fifth value.
xbase::Value fieldsToList(const std::vector<FieldShape>& fields, bool withExtra);

}  // namespace zx::db
