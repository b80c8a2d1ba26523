#include "db/data_dictionary.h"

#include "common/messages_translation.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_definitions.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/dictionary_support.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using dict::cellLogical;
using dict::cellText;
using dict::item;
using dict::upperName;
using xbase::Array;
using xbase::Value;

namespace {

Value optionalText(const std::optional<std::string>& t) { return t ? Value(*t) : Value(); }

std::optional<std::string> textOrNone(const Value& v) {
    if (!v.isText()) return std::nullopt;
    return std::string(v.text());
}

// The five entries every table list begins with.
Value builtInEntries(xbase::Vm& vm) {
    struct BuiltIn {
        const char* number;
        const char* name;
        std::optional<std::string> description, singular;
    };
    const BuiltIn list[] = {
        {"0001", "ZXTABLAS", "TABLAS", common::mi(vm, "Tablas", 705)},
        {"0002", "ZXCONFIG", "CONFIG", "Config"},
        {"0003", "ZXCAMPOS", std::nullopt, std::nullopt},
        {"0004", "ZXCAMPOSOP", std::nullopt, std::nullopt},
        {"0005", "ZXVISTAS", std::nullopt, std::nullopt},
    };
    Value out(Array::make(0));
    for (const BuiltIn& b : list) {
        DictionaryEntry e;
        e.number = b.number;
        e.name = b.name;
        e.dataSource = "-";
        e.description = b.description;
        e.singular = b.singular;
        e.configuration = true;
        out.array().push(e.toValue());
    }
    return out;
}

// "NAME=ALIAS,NAME2=ALIAS2" as pairs.
std::vector<FieldAlias> parseAliases(std::string_view text) {
    std::vector<FieldAlias> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                         : comma - start);
        const std::size_t eq = part.find('=');
        if (!trimBlanks(part).empty()) {
            FieldAlias a;
            a.name = std::string(trimBlanks(part.substr(0, eq)));
            a.alias = eq == std::string_view::npos ? std::string() : std::string(trimBlanks(part.substr(eq + 1)));
            out.push_back(std::move(a));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// The value of a named column of a row (NIL when the column is missing).
const Value& cellOf(const SelectedRows& rows, const std::vector<Value>& row, std::string_view name) {
    static const Value nil;
    const auto at = rows.column(name);
    return at && *at < row.size() ? row[*at] : nil;
}

// The entry of a row of ZXTABLAS.
Value tableRowEntry(const SelectedRows& rows, const std::vector<Value>& row) {
    auto col = [&](std::string_view name) -> const Value& { return cellOf(rows, row, name); };
    DictionaryEntry e;
    e.number = cellText(col("TAB_NUMERO"));
    e.name = cellText(col("TAB_NOMBRE"));
    e.dataSource = cellText(col("TAB_DSN"));
    e.application = cellText(col("TAB_APLICA"));
    e.primaryKey = cellText(col("TAB_PRIMAR"));
    e.description = cellText(col("TAB_DESCRI")) + " ";
    e.singular = cellText(col("TAB_SINGUL"));
    e.configuration = e.dataSource.empty() || e.dataSource.front() != '<';
    return e.toValue();
}

// The entry of a row of ZXVISTAS.
Value viewRowEntry(const SelectedRows& rows, const std::vector<Value>& row) {
    auto col = [&](std::string_view name) -> const Value& { return cellOf(rows, row, name); };
    DictionaryEntry e;
    e.number = cellText(col("VIS_VISTA"));
    e.name = "VIEW_" + upperName(e.number);
    e.dataSource = cellText(col("VIS_DSN"));
    e.application = "00";
    e.description = cellText(col("VIS_NOMBRE")) + " ";
    e.singular = "";
    e.configuration = e.dataSource.empty() || e.dataSource.front() != '<';
    Value v = e.toValue();
    v.array().at(entry::Aliases) = Value();
    return v;
}

// The entry of a list whose name is `upper` (trimmed, without regard to
// case); null when none.
Value* findIn(Value& list, std::string_view upper) {
    if (!list.isArray()) return nullptr;
    for (Value& e : list.array().items())
        if (e.isArray() && upperName(cellText(item(e, entry::Name))) == upper) return &e;
    return nullptr;
}

}  // namespace

// ---- entries ------------------------------------------------------------------------

Value DictionaryEntry::toValue() const {
    Value aliasList;
    if (!aliases.empty()) {
        aliasList = Value(Array::make(0));
        for (const FieldAlias& a : aliases) aliasList.array().push(Value(Array::of({Value(a.name), Value(a.alias)})));
    }
    return Value(Array::of({Value(number), Value(name), Value(dataSource), Value(application), Value(primaryKey),
                            Value(), optionalText(description), optionalText(singular),
                            physicalName.empty() ? Value() : Value(physicalName), Value(configuration), aliasList}));
}

DictionaryEntry DictionaryEntry::fromValue(const Value& v) {
    DictionaryEntry e;
    e.number = cellText(item(v, entry::Number));
    e.name = cellText(item(v, entry::Name));
    e.dataSource = cellText(item(v, entry::DataSource));
    e.application = cellText(item(v, entry::Application));
    e.primaryKey = cellText(item(v, entry::PrimaryKey));
    e.description = textOrNone(item(v, entry::Description));
    e.singular = textOrNone(item(v, entry::Singular));
    e.physicalName = cellText(item(v, entry::PhysicalName));
    e.configuration = cellLogical(item(v, entry::Configuration));
    const Value& aliases = item(v, entry::Aliases);
    if (aliases.isArray())
        for (const Value& a : aliases.array().items())
            e.aliases.push_back({cellText(item(a, 1)), cellText(item(a, 2))});
    return e;
}

// ---- the dictionary -------------------------------------------------------------------

DataDictionary::DataDictionary(xbase::Vm& vm)
    : vm_(vm), tables_(Array::make(0)), views_(Array::make(0)), links_(Array::make(0)), options_(Array::make(0)) {
    closeListener_ = addCloseListener([this](xbase::Vm& closing, const ClosedConnection& closed) {
        if (&closing != &vm_) return;
        if (closed.all || closed.dataSource) tables_.array().items().clear();
        if (closed.dataSource) {
            links_.array().items().clear();
            options_.array().items().clear();
            zeroFields_.clear();
        }
        if (tables_.array().empty()) loaded_ = false;
    });
}

DataDictionary::~DataDictionary() { removeCloseListener(closeListener_); }

DataDictionary& DataDictionary::of(xbase::Vm& vm) { return vm.extension<DataDictionary>(); }

bool DataDictionary::isLoaded() const noexcept { return !tables_.array().empty(); }

void DataDictionary::release() {
    tables_.array().items().clear();
    loaded_ = false;
}

void DataDictionary::ensureLoaded() {
    if (!isLoaded())
        load();
    else if (readFailed_)
        load(true);
}

std::vector<DictionaryEntry> DataDictionary::tables() {
    ensureLoaded();
    std::vector<DictionaryEntry> out;
    for (const Value& e : tables_.array().items()) out.push_back(DictionaryEntry::fromValue(e));
    return out;
}

std::vector<std::string> DataDictionary::tableNames(bool loadFirst) {
    if (loadFirst) ensureLoaded();
    std::vector<std::string> out;
    for (const Value& e : tables_.array().items()) out.push_back(cellText(item(e, entry::Name)));
    return out;
}

std::optional<DictionaryEntry> DataDictionary::find(std::string_view name) {
    ensureLoaded();
    if (const Value* e = findIn(tables_, upperName(name))) return DictionaryEntry::fromValue(*e);
    return std::nullopt;
}

std::optional<DictionaryEntry> DataDictionary::findByNumber(std::string_view number) {
    ensureLoaded();
    auto digits = [](std::string_view t) {
        t = trimBlanks(t);
        while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
        return std::string(t);
    };
    const std::string wanted = digits(number);
    for (const Value& e : tables_.array().items())
        if (digits(cellText(item(e, entry::Number))) == wanted) return DictionaryEntry::fromValue(e);
    return std::nullopt;
}

std::optional<DictionaryEntry> DataDictionary::findView(std::string_view name) {
    if (const Value* e = findIn(views_, upperName(name))) return DictionaryEntry::fromValue(*e);
    return std::nullopt;
}

std::string DataDictionary::dataSource(std::string_view table, bool message, bool script) {
    ensureLoaded();
    const std::string name = upperName(table);
    auto lookup = [&]() -> const Value* {
        if (const Value* e = findIn(tables_, name)) return e;
        return findIn(views_, name);
    };
    const Value* found = lookup();
    // A read that failed a moment ago is not tried again at once.
    if (found == nullptr && !readFailed_) {
        load(true);
        found = lookup();
    }
    if (found == nullptr && script) {
        if (dict::runHook(vm_, "ZXTABLANODICCDAT", {Value(std::string(table)), Value(message)})) {
            load(true);
            found = lookup();
        }
    }
    if (found == nullptr) {
        if (message)
            showInfoBox(common::mi(vm_, "Tabla ", 705) + std::string(trimBlanks(table)) +
                            common::mi(vm_, " no está Incluida en el Diccionario de Datos"_w, 706) +
                            std::string(dict::kCrLf) + dict::callStack(vm_),
                        defaultBoxCaption());
        return {};
    }
    const std::string held = cellText(item(*found, entry::DataSource));
    if (held.empty()) return std::string(trimBlanks(dict::setting(vm_, "cDsnData")));
    return dict::resolveMarker(vm_, held);
}

void DataDictionary::addTable(std::string_view number, std::string_view name, std::string_view dataSource,
                              bool configuration) {
    const std::string upper = upperName(name);
    for (Value& e : tables_.array().items())
        if (e.isArray() && upperName(cellText(item(e, entry::Name))).starts_with(upper)) {
            e.array().at(entry::DataSource) = Value(std::string(dataSource));
            return;
        }
    tables_.array().push(Value(Array::of({Value(std::string(number)), Value(std::string(name)),
                                          Value(std::string(dataSource)), Value(""), Value(""), Value(), Value(""),
                                          Value(""), Value(), Value(configuration), Value()})));
}

bool DataDictionary::putDsn(std::string_view table, std::string_view physicalName, std::string_view dataSource,
                            std::string_view aliases) {
    Value* e = findIn(tables_, upperName(table));
    if (e == nullptr) return false;
    e->array().at(entry::DataSource) = Value(std::string(dataSource));
    const std::string physical(trimBlanks(physicalName).empty() ? trimBlanks(table) : trimBlanks(physicalName));
    if (!upperName(physical).starts_with(upperName(table))) {
        e->array().at(entry::PhysicalName) = Value(physical);
        DictionaryEntry shape;
        shape.aliases = parseAliases(aliases);
        e->array().at(entry::Aliases) = shape.toValue().array().at(entry::Aliases);
    }
    return true;
}

void DataDictionary::setDataSource(std::string_view dataSource) {
    for (Value& e : tables_.array().items())
        if (e.isArray() && !cellLogical(item(e, entry::Configuration)))
            e.array().at(entry::DataSource) = Value(std::string(dataSource));
    kit::ZxSettings(vm_).set("cDsnData", Value(std::string(dataSource)));
}

void DataDictionary::addEntry(const DictionaryEntry& e) { tables_.array().push(e.toValue()); }

bool DataDictionary::removeTable(std::string_view name) {
    auto& items = tables_.array().items();
    const std::string upper = upperName(name);
    for (auto it = items.begin(); it != items.end(); ++it)
        if (upperName(cellText(item(*it, entry::Name))) == upper) {
            items.erase(it);
            return true;
        }
    return false;
}

std::string DataDictionary::tableTitle(std::string_view table) {
    if (auto e = find(table)) return e->description.value_or(std::string());
    return std::string(table);
}

// ---- loading ----------------------------------------------------------------------------

bool DataDictionary::load(bool reload) {
    kit::ZxSettings settings(vm_);
    if (settings.logical("lCgi", false)) return false;
    if (isLoaded() && !reload) return true;
    // What a reload replaces stays in use until the new read succeeds: a
    // server that is down for a moment never leaves the program with only
    // the built-in tables.
    const bool hadTables = isLoaded();

    if (trimBlanks(settings.text("cDsnData")).empty()) {
        if (ConnectionRegistry* reg = ConnectionRegistry::of(vm_)) {
            const Value& defs = reg->definitions();
            if (defs.isArray() && defs.array().size() >= 2)
                settings.set("cDsnData", Value(std::string(definitionText(defs.array().at(2), def::Database))));
        }
    }
    const Value version = settings.get("nVersion");
    if (version.isNumber() && version.num() < 6) settings.set("cDsnDicc", settings.get("cDsnConfig"));

    Value list = builtInEntries(vm_);
    const std::string dicc(trimBlanks(settings.text("cDsnDicc")));
    Value conn = dict::connectionFor(vm_, dicc);
    if (!conn.isObject() && settings.logical("lNativo", true) && vm_.registry().has("MYSQLCONECT")) {
        vm_.call("MYSQLCONECT", {});
        conn = dict::connectionFor(vm_, dicc);
    }
    if (!conn.isObject()) {
        failedRead(dicc);
        if (hadTables) return true;
    } else {
        std::string type;
        if (ConnectionRegistry* reg = ConnectionRegistry::of(vm_))
            if (const Value* d = reg->findDefinition(upperName(dicc))) type = definitionText(*d, def::Type);
        vm_.send(conn, "_cType", {Value(type)});
    }

    ConnectionProtocol* protocol = conn.isObject() ? protocolOf(conn) : nullptr;
    auto has = [&](std::string_view table) { return protocol != nullptr && protocol->hasTable(vm_, conn, table); };
    auto tableRows = [&](std::string_view condition) {
        const std::string columns = "TAB_NUMERO,TAB_NOMBRE,TAB_DSN,TAB_APLICA,TAB_PRIMAR,TAB_DESCRI";
        std::string tail = " FROM ZXTABLAS" + std::string(condition);
        auto rows = selectRows(vm_, conn, "SELECT " + columns + ",TAB_SINGUL" + tail);
        // A dictionary made before the singular column was added.
        if (!rows) rows = selectRows(vm_, conn, "SELECT " + columns + ",'' AS TAB_SINGUL" + tail);
        return rows;
    };

    Value views(Array::make(0));
    bool readFailedNow = false;
    if (conn.isObject()) {
        std::optional<SelectedRows> rows = tableRows(" WHERE TAB_VISTA=0");
        if (!rows && memberOf(vm_, conn, "oConnect").isObject()) {
            // A session the server dropped (a restart) is made again once;
            // a server that answers but lacks the table gives no rows.
            if (dict::reconnect(vm_, conn)) {
                rows = tableRows(" WHERE TAB_VISTA=0");
            } else {
                failedRead(dicc);
                if (hadTables) return true;
                readFailedNow = true;
            }
        }
        if (!rows) rows.emplace();
        if (!readFailedNow && rows->rows.empty() && vm_.registry().has("IMPORTZXTABLAS")) {
            vm_.call("IMPORTZXTABLAS", {});
            if (auto all = tableRows("")) rows = std::move(all);
        }
        for (const auto& row : rows->rows) list.array().push(tableRowEntry(*rows, row));
        if (has("ZXVISTAS")) {
            const SelectedRows found = dict::rowsOrNone(vm_, conn, "SELECT * FROM ZXVISTAS WHERE VIS_ACTIVO=1 ");
            for (const auto& row : found.rows) views.array().push(viewRowEntry(found, row));
        }
    }
    // Read, or nothing was there to keep: retried at the next look-up
    // while the read fails.
    if (conn.isObject() && !readFailedNow) readFailed_ = false;
    if (reload) {
        links_.array().items().clear();
        options_.array().items().clear();
        zeroFields_.clear();
        settings.set("aFields2", Value());
    }
    views_ = views;
    const Value lang = settings.get("nLang");
    if (lang.isNumber() && lang.int64() != 3)
        if (auto translated = dict::runHook(vm_, "LOADTABLAS", {list}); translated && translated->isArray())
            list = *translated;
    if (list.array().empty()) list = builtInEntries(vm_);

    for (Value& e : list.array().items()) {
        if (!e.isArray()) continue;
        if (e.array().size() < entry::Size) e.array().resize(entry::Size);
        e.array().at(entry::Configuration) = Value(cellLogical(item(e, entry::Configuration)));
        const std::string held = cellText(item(e, entry::DataSource));
        if (!held.empty() && (held.front() == '<' || held.front() == '.' || held.front() == '-'))
            e.array().at(entry::DataSource) = Value(dict::resolveMarker(vm_, held));
        const std::string name = cellText(item(e, entry::Name));
        if (name.empty()) continue;
        settings.set(name, item(e, entry::Description));
        settings.set("X" + name, item(e, entry::Singular));
    }
    for (const Value& v : views_.array().items()) {
        const std::string name = cellText(item(v, entry::Name));
        settings.set(name, item(v, entry::Description));
        settings.set("X" + name, item(v, entry::Description));
    }
    tables_ = list;
    settings.set("aTablas", tables_);
    settings.set("aVistas", views_);
    loaded_ = true;

    const bool linksThere = has("ZXLINK");
    if (linksThere) loadLinks(conn);
    if (options_.array().empty()) loadFieldOptions();
    if (settings.get("lLogicField").isNil()) settings.set("lLogicField", Value(true));
    if (linksThere && settings.get("aLogico").isNil() && settings.logical("lLogicField", true)) {
        addTable("0000", "ZXCAMPOS", settings.text("cDsnConfig"));
        loadLogicalFields();
    }
    return isLoaded();
}

void DataDictionary::failedRead(std::string_view dataSource) {
    // Said once for a run of failed reads, not at every retry.
    if (!readFailed_)
        showInfoBox("BD: " + std::string(dataSource) + common::mi(vm_, " sin conexión"_w, 708), defaultBoxCaption());
    readFailed_ = true;
}

}  // namespace zx::db
