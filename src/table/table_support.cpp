/*
 * Prepares names and SQL text for the table code: exclusions come from the aExcluye setting,
 * stored names from a dictionary entry.
 */
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/sql_text.h"
#include "table/table_classes.h"
#include "xbase/array.h"

namespace zx::table {

using xbase::Value;

std::string upperTrim(std::string_view s) { return platform::cp1252Upper(db::trimBlanks(s)); }

std::string stackText(xbase::Vm& vm) { return common::callStackText(vm, 0, 84); }

std::string withExclusion(xbase::Vm& vm, std::string_view sql, std::string_view table) {
    std::string out(sql);
    const Value list = kit::ZxSettings(vm).get("aExcluye");
    if (!list.isArray()) return out;
    const std::string key = upperTrim(table);
    // Elements count from 1: the table name, then the two texts handed to addExclusion. Each match
    // works on the previous result, so two entries for one table both apply; shorter entries are
    // skipped.
    for (const Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 3 && upperTrim(e.array().at(1).text()) == key)
            out = addExclusion(out, e.array().at(2).text(), e.array().at(3).text());
    return out;
}

std::string withStoredNames(std::string_view sql, std::string_view table, const db::DictionaryEntry& entry) {
    // Without a physical name the aliases are skipped too, and the text returns unchanged.
    if (entry.physicalName.empty()) return std::string(sql);
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const db::FieldAlias& a : entry.aliases) aliases.emplace_back(a.name, a.alias);
    // The table name is replaced first, and the aliases are then applied to that result.
    return applyFieldAliases(replaceIdentifier(sql, table, entry.physicalName, true), aliases);
}

}  // namespace zx::table
