// ZXSCHEMACREATE(cFile, cRole, cDsn): the installation's scripts create the
// tables of one database of the schema description (the configuration or a
// company database) on an open data source, with the data dictionary's
// rows when that database holds the dictionary. Tables that exist are kept
// and rows that exist are left as they are, so running it again changes
// nothing. The rows go in one transaction. Answers the number of CREATE
// statements sent, or .F. (with the reason in oZx:cMsgOdbc) when the file,
// the role or the data source is wrong or the server refused a statement.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

struct SchemaInstall {
    bool ok = false;
    std::size_t tables = 0;
    std::string error;
};

SchemaInstall installSchemaDatabase(xbase::Vm& vm, const std::filesystem::path& file, std::string_view role,
                                    std::string_view dataSource);

void registerSchemaInstall(xbase::Registry& reg);

}  // namespace zx::shell
