#include "shell/config_tables.h"

#include "db/connection_registry.h"
#include "db/sql_identifier.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::shell {

ConfigTables::ConfigTables(xbase::Vm& vm) : vm_(vm) {
    const xbase::Value c = db::openConnection(vm, ".");
    if (c.isObject()) connection_ = c;
}

db::SelectedRows ConfigTables::select(std::string_view sql) const {
    if (!connected()) return {};
    return db::selectRows(vm_, connection_, sql).value_or(db::SelectedRows{});
}

std::string ConfigTables::literal(std::string_view text) const { return db::sqlLiteral(vm_, connection_, text); }

std::vector<std::string> ConfigTables::columnsOf(std::string_view table) const {
    const auto name = checkedTableName(table);
    if (!name) return {};
    return select("SELECT * FROM " + *name + " WHERE 1=0").columns;
}

std::string cellText(const xbase::Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }

std::string trimmedCellText(const xbase::Value& v) { return std::string(platform::trimBlanks(cellText(v))); }

std::optional<std::string> checkedTableName(std::string_view name) {
    const std::string_view t = platform::trimBlanks(name);
    if (!db::isPlainIdentifier(t)) return std::nullopt;
    return std::string(t);
}

}  // namespace zx::shell
