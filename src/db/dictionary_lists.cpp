// The data dictionary's links, field options, zero-filled and logical
// fields.
#include <algorithm>

#include "common/messages_translation.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/data_dictionary.h"
#include "db/dictionary_support.h"
#include "db/table_structure.h"
#include "kit/zx_settings.h"
#include "xbase/array.h"
#include "xbase/vm.h"

namespace zx::db {

using dict::cellText;
using dict::item;
using dict::upperName;
using xbase::Array;
using xbase::Value;

void DataDictionary::loadLinks(const Value& connection) {
    links_.array().items().clear();
    const SelectedRows rows = dict::rowsOrNone(
        vm_, connection, "SELECT LNK_TABLES,LNK_FIELDS,LNK_TABLED,LNK_FIELDD,LNK_UPDATE FROM ZXLINK");
    for (const auto& r : rows.rows) {
        if (r.size() < 5) continue;
        const std::string source = upperName(cellText(r[0]));
        const std::string target = upperName(cellText(r[2]));
        const Value fieldsS(cellText(r[1]));
        const Value fieldsD(cellText(r[3]));
        links_.array().push(Value(Array::of({Value(source + "." + target), fieldsS, fieldsD, Value(), Value()})));
        links_.array().push(Value(
            Array::of({Value(target + "." + source), fieldsD, fieldsS, Value(dict::cellLogical(r[4])), Value()})));
    }
}

const Value& DataDictionary::loadFieldOptions() {
    kit::ZxSettings settings(vm_);
    const Value conn = dict::connectionFor(vm_, dataSource("ZXCAMPOSOP", false, false));
    if (conn.isObject()) {
        if (options_.array().empty()) {
            const SelectedRows count = dict::rowsOrNone(vm_, conn, "SELECT COUNT(*) FROM ZXCAMPOSOP");
            if (!count.rows.empty() && !count.rows[0].empty() && cellText(count.rows[0][0]) == "0")
                dict::runHook(vm_, "ZXCAMPOSOPIMP", {});
        }
        Value hasColour = settings.get("lOpc_Color");
        if (!hasColour.isLogical()) {
            auto asked = dict::runHook(vm_, "ISFIELDMYSQL", {Value(dataSource("ZXCAMPOSOP", false, false)),
                                                             Value("ZXCAMPOSOP"), Value("OPC_COLOR"), Value(false)});
            if (asked && asked->isLogical()) {
                hasColour = *asked;
            } else {
                bool found = false;
                if (auto fields = serverStructure(vm_, conn, "ZXCAMPOSOP"))
                    for (const FieldShape& f : *fields) found = found || f.name == "OPC_COLOR";
                hasColour = Value(found);
            }
            settings.set("lOpc_Color", hasColour);
        }
        if (options_.array().empty()) {
            const std::string colour = hasColour.logical() ? "OPC_COLOR" : "0 AS OPC_COLOR";
            const SelectedRows rows = dict::rowsOrNone(
                vm_, conn,
                "SELECT OPC_TABLE,OPC_CAMPO,OPC_TITULO," + colour + " FROM ZXCAMPOSOP ORDER BY OPC_TABLE,OPC_CAMPO");
            for (const auto& r : rows.rows)
                if (r.size() >= 4)
                    options_.array().push(Value(Array::of({Value(upperName(cellText(r[0]))),
                                                           Value(upperName(cellText(r[1]))), r[2],
                                                           Value(r[3].isNumber() ? r[3].int64() : 0)})));
        }
    }
    if (zeroFields_.empty()) {
        const Value fields = dict::connectionFor(vm_, dataSource("ZXCAMPOS", false, false));
        const SelectedRows rows = dict::rowsOrNone(
            vm_, fields,
            "SELECT CAM_TABLE,CAM_NAME,CAM_ZERO FROM ZXCAMPOS WHERE CAM_ZERO=1 AND CAM_TYPE='C' ORDER BY CAM_TABLE");
        for (const auto& r : rows.rows)
            if (r.size() >= 2) zeroFields_.emplace_back(upperName(cellText(r[0])), upperName(cellText(r[1])));
    }
    settings.set("aCamposOpc", options_);
    // The logical fields are read again by the next load.
    settings.set("aLogico", Value());
    logical_ = Value();
    return options_;
}

void DataDictionary::loadLogicalFields() {
    const Value conn = dict::connectionFor(vm_, dict::setting(vm_, "cDsnConfig"));
    Value list(Array::make(0));
    const SelectedRows rows = dict::rowsOrNone(
        vm_, conn, "SELECT RTRIM(CAM_TABLE),CAM_NAME FROM ZXCAMPOS WHERE CAM_TYPE='L' ORDER BY CAM_TYPE");
    for (const auto& r : rows.rows)
        if (r.size() >= 2) list.array().push(Value(Array::of({Value(cellText(r[0])), Value(cellText(r[1]))})));
    logical_ = list;
    kit::ZxSettings(vm_).set("aLogico", list);
}

bool DataDictionary::isZeroFilled(std::string_view table, std::string_view field) {
    const std::string t = upperName(table), f = upperName(field);
    return std::any_of(zeroFields_.begin(), zeroFields_.end(),
                       [&](const auto& p) { return p.first == t && p.second == f; });
}

bool DataDictionary::isLogicalField(std::string_view table, std::string_view field) {
    Value list = kit::ZxSettings(vm_).get("aLogico");
    if (!list.isArray()) list = logical_;
    if (!list.isArray()) {
        // Emptied when the options were read again: read on first need.
        loadLogicalFields();
        list = logical_;
    }
    const std::string t = upperName(table), f = upperName(field);
    for (const Value& p : list.array().items())
        if (upperName(cellText(item(p, 1))) == t && upperName(cellText(item(p, 2))) == f) return true;
    return false;
}

std::vector<std::string> DataDictionary::options(std::string_view table, std::string_view field, bool sorted,
                                                 bool none, std::vector<Value>* colours) {
    if (options_.array().empty()) loadFieldOptions();
    const std::string t = upperName(table), f = upperName(field);
    auto first = [&]() -> std::size_t {
        const auto& items = options_.array().items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (cellText(item(items[i], 1)) == t && cellText(item(items[i], 2)) == f) return i;
        return items.size();
    };
    std::size_t at = first();
    if (at == options_.array().size()) {
        options_.array().items().clear();
        loadFieldOptions();
        at = first();
    }
    std::vector<std::string> titles;
    Value colourList(Array::make(0));
    const auto& items = options_.array().items();
    for (; at < items.size() && cellText(item(items[at], 1)) == t && cellText(item(items[at], 2)) == f; ++at) {
        titles.push_back(cellText(item(items[at], 3)));
        colourList.array().push(item(items[at], 4));
    }
    if (sorted) std::sort(titles.begin(), titles.end());
    if (titles.empty() && none) {
        titles.push_back(common::mi(vm_, "Ninguno", 714));
        colourList.array().push(Value(0));
    }
    kit::ZxSettings(vm_).set("aClrOptions", colourList);
    if (colours != nullptr) *colours = colourList.array().items();
    return titles;
}

}  // namespace zx::db
