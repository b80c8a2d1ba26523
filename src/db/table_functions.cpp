// Field and next-value questions on a table, OPENTABLA and the temporary
// tables, and the registration of the functions of table_check.h.
#include <algorithm>
#include <filesystem>

#include "common/messages_translation.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/dictionary_support.h"
#include "db/sql_identifier.h"
#include "db/table_check.h"
#include "db/table_structure.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using dict::cellText;
using dict::kCrLf;
using dict::upperName;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// A text argument keeps its own blanks; a value of another type goes through cellText. Callers
// that need a trimmed name do the trimming themselves.
std::string argText(Args& a, int n) { return a.isText(n) ? std::string(a.text(n)) : cellText(a[n]); }

// The connection of a table's data source; NIL when it has none.
Value tableConnection(xbase::Vm& vm, std::string_view table) {
    const std::string dsn = DataDictionary::of(vm).dataSource(table, false, false);
    return dsn.empty() ? Value() : dict::connectionFor(vm, dsn);
}

// An empty text counts as not all digits, so nextValue tests for emptiness on its own. A sign, a
// decimal point or an inner blank is enough to fail.
bool allDigits(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Looks for a field whose name begins with `field`, compared in upper case. The match is by
// prefix: asking for NOM is answered with true by a table that holds NOMBRE. A table whose data
// source or structure can't be found answers false, the same as a missing field.
bool tableHasField(xbase::Vm& vm, std::string_view table, std::string_view field) {
    DataDictionary& d = DataDictionary::of(vm);
    std::string dsn = d.dataSource(table, false, false);
    // A table without a data source gets one more chance: the DBISTABLE hook runs, and the
    // dictionary is asked again because the hook may have made the table known.
    if (dsn.empty()) {
        dict::runHook(vm, "DBISTABLE", {Value(), Value(std::string(table)), Value(true)});
        dsn = d.dataSource(table, false, false);
    }
    if (dsn.empty()) return false;
    const auto e = d.find(table);
    // The structure is read under the stored name of the dictionary entry, which can differ from
    // the name the script uses. Without an entry the given name is used, trimmed.
    const std::string stored = e ? e->storedName() : std::string(trimBlanks(table));
    std::vector<FieldShape> fields;
    // An answer of the MYSQLSTRUCT hook takes the place of the server query, even when it yields
    // no fields. When the server is asked and can't be read, the field list is empty and the
    // answer is false.
    if (auto supplied = dict::runHook(vm, "MYSQLSTRUCT", {Value(stored)}))
        fields = fieldsFromList(*supplied);
    else
        fields = serverStructure(vm, dict::connectionFor(vm, dsn), stored).value_or(std::vector<FieldShape>{});
    const std::string wanted = upperName(field);
    return std::any_of(fields.begin(), fields.end(),
                       [&](const FieldShape& f) { return upperName(f.name).starts_with(wanted); });
}

// Reads the highest value of the field and works out the one after it by type: a number or a
// julian day plus one, a text of digits counted up at its old width. Other values go back
// unchanged. Nothing is written to the table; storing the value is up to the caller. NIL means a
// refused name or no row to read.
Value nextValue(xbase::Vm& vm, std::string_view table, std::string_view field, bool zeros) {
    const std::string t(trimBlanks(table)), f(trimBlanks(field));
    // Both names go into the SELECT without quotes, so each has to be a plain identifier. The
    // check comes before the connection is looked up.
    if (!isPlainIdentifier(t) || !isPlainIdentifier(f)) {
        showErrorBox("INCREMENTAL: " + t + "." + f + std::string(" no es un nombre válido"_w), defaultBoxCaption());
        return Value();
    }
    const Value conn = tableConnection(vm, t);
    const auto rows = selectRows(vm, conn, "SELECT MAX(" + f + ") AS " + f + "  FROM " + t);
    if (!rows || rows->rows.empty() || rows->rows[0].empty()) return Value();
    const Value& max = rows->rows[0][0];
    if (max.isNumber()) return Value(max.int64() + 1);
    // An empty date has julian day 0 and is returned as it is; adding one would turn it into a
    // real but meaningless day.
    if (max.isDate()) return max.julian() == 0 ? max : Value::date(max.julian() + 1);
    // Values that are neither number, date nor text, such as NIL, have no successor here and are
    // handed back.
    if (!max.isText()) return max;
    std::string_view held = max.text();
    while (!held.empty() && held.back() == ' ') held.remove_suffix(1);
    const std::string_view digits = trimBlanks(held);
    // Trailing blanks don't count for the width, leading ones do: "  9 " has width 3. When the
    // text is all blanks its full length is kept, so four blanks lead to "0001" with `zeros` set.
    const std::size_t width = held.empty() ? max.text().size() : held.size();
    // A text with anything but digits, such as "A12", is returned unchanged.
    if (!digits.empty() && !allDigits(digits)) return max;
    std::string next = digits.empty() ? std::string("1") : std::string();
    if (!digits.empty()) {
        // Adds one to the digits as they are written (any number of them).
        next = std::string(digits);
        // The carry runs from the right: each 9 becomes 0 until another digit can take the one.
        // "0199" becomes "0200"; "999" becomes "000", the index drops below zero and a 1 is put in
        // front, giving "1000".
        int i = static_cast<int>(next.size()) - 1;
        for (; i >= 0 && next[static_cast<std::size_t>(i)] == '9'; --i) next[static_cast<std::size_t>(i)] = '0';
        if (i < 0) next.insert(next.begin(), '1');
        else ++next[static_cast<std::size_t>(i)];
        // Leading zeros are taken off so that `zeros` alone decides the fill character: "0200" is
        // cut to "200" and then filled to "0200" or " 200".
        const std::size_t first = next.find_first_not_of('0');
        next = first == std::string::npos ? "0" : next.substr(first);
    }
    // Fills up to the old width but doesn't cut: "999" with width 3 gives the four characters
    // "1000".
    if (next.size() < width) next.insert(0, width - next.size(), zeros ? '0' : ' ');
    return Value(next);
}

// Creates the table from a SELECT and enters it in the dictionary. The upper-case name is the
// answer on success and also when a temporary entry already exists; an empty text means failure.
std::string createTemporaryTable(xbase::Vm& vm, std::string_view name, std::string_view source,
                                 std::string_view condition, std::string_view dataSource, bool force) {
    DataDictionary& d = DataDictionary::of(vm);
    kit::ZxSettings settings(vm);
    const std::string upper = upperName(name);
    if (!isPlainIdentifier(upper)) {
        showErrorBox("SQLCREATEMPO: " + std::string(name) + std::string(" no es un nombre válido"_w), defaultBoxCaption());
        return {};
    }
    const Value conn = dict::connectionFor(vm, dataSource);
    ConnectionProtocol* p = protocolOf(conn);
    const auto held = d.find(upper);
    // A known temporary table is answered without touching the server, even when there is no
    // connection. With `force` the CREATE is sent again, but its IF NOT EXISTS keeps a table that
    // is already there.
    if (held && held->isTemporary() && !force) return upper;
    if (p == nullptr) {
        showInfoBox(common::mi(vm, "No hay Conexión con "_w, 710) + std::string(dataSource), defaultBoxCaption());
        return {};
    }
    // A source containing an asterisk is taken as a complete SELECT; anything else is placed after
    // FROM, so "CLIENTES" becomes "SELECT * FROM CLIENTES".
    const std::string select = source.find('*') != std::string_view::npos ? std::string(source)
                                                                           : "SELECT * FROM " + std::string(source);
    // With lTemporal off an ordinary table is created, which outlives the connection. The
    // dictionary entry is made the same way in both cases.
    const bool temporary = settings.logical("lTemporal", true);
    const std::string statement = std::string(temporary ? "CREATE TEMPORARY TABLE" : "CREATE TABLE") +
                                  " IF NOT EXISTS " + upper + " " + select + " " + std::string(condition);
    // Sent once: a refused statement is reported by the connection and
    // nothing is registered.
    if (!p->execute(vm, conn, statement, "TEMPO", Value(true))) return {};
    // Only a name that was not in the dictionary before is added, so a forced creation leaves the
    // existing entry alone and makes no duplicate.
    if (!held) {
        DictionaryEntry e;
        e.number = "TEMPO";
        e.name = upper;
        e.dataSource = std::string(trimBlanks(dataSource));
        e.configuration = true;
        d.addEntry(e);
    }
    return upper;
}

namespace {

void fnCheckTable(Args& a) {
    TableCheckRequest r;
    r.table = a[1];
    // Only real logicals replace the defaults of the request; a missing or other value leaves
    // `reload` and `show` as the request sets them.
    if (a.isLogical(4)) r.reload = a.logical(4);
    if (a.isLogical(5)) r.show = a.logical(5);
    r.dataSource = a.isText(6) ? std::string(trimBlanks(a.text(6))) : std::string();
    r.connection = a[7];
    const TableCheckResult result = checkTable(a.vm(), r);
    // A table missing from the dictionary answers false; a check that ran
    // answers NIL.
    if (!result.known && !upperName(cellText(a[1])).starts_with("VIEW_")) return a.ret(Value(false));
    // Names beginning with VIEW_ answer true whatever the check found; it has still run for them.
    a.ret(upperName(cellText(a[1])).starts_with("VIEW_") ? Value(true) : Value());
}

void fnIsField(Args& a) { a.ret(Value(tableHasField(a.vm(), argText(a, 1), argText(a, 2)))); }

// Without a third argument text values are filled with zeros: "0041" gives "0042", and with false
// "  42".
void fnIncremental(Args& a) { a.ret(nextValue(a.vm(), argText(a, 1), argText(a, 2), a.logical(3, true))); }

// Opens a cursor on a table of the dictionary. The statement is built with the table's dictionary
// name, then rewritten to the physical name and the aliases, then passed through the exclusion
// hook, and last given to the first available way of opening. False is returned when the table is
// unknown or nothing was opened.
void fnOpenTabla(Args& a) {
    xbase::Vm& vm = a.vm();
    DataDictionary& d = DataDictionary::of(vm);
    if (!d.isLoaded()) d.load();
    const std::string table = upperName(argText(a, 1));
    const Value exclusion = vm.registry().has("GETEXCLUYE") ? vm.call("GETEXCLUYE", {Value(table)}) : Value();
    // The third argument can be a whole statement or just a tail. Text containing SELECT is used
    // as it stands; "WHERE COD=1" is put behind "SELECT * FROM " and the table name; an empty one
    // reads the whole table.
    std::string statement = a.isText(3) ? std::string(trimBlanks(a.text(3))) : std::string();
    if (statement.empty())
        statement = "SELECT * FROM " + table;
    else if (platform::cp1252Upper(statement).find("SELECT") == std::string::npos)
        statement = "SELECT * FROM " + table + " " + statement;

    auto e = d.find(table);
    if (!e) {
        // A table missing from the dictionary may still have a definition file. The hook is given
        // the table, then the dictionary is reloaded and searched again. With the error code
        // passed in, a path that can't be examined counts as absent instead of throwing.
        const auto definition = platform::resolvePath("STRUCT\\" + table + ".TXT");
        std::error_code ec;
        if (std::filesystem::exists(definition, ec)) {
            showInfoBox("Importante Tabla " + table, defaultBoxCaption());
            dict::runHook(vm, "ZXFILSTRTAB", {Value(table), Value(true)});
            d.load(true);
            e = d.find(table);
        }
    }
    if (!e) {
        showInfoBox(common::mi(vm, "Tabla ", 705) + table +
                        common::mi(vm, " no está Incluida en el Diccionario de Datos "_w, 706) + std::string(kCrLf) +
                        dict::callStack(vm),
                    std::to_string(d.tableList().array().size()) + common::mi(vm, " en aTablas", 707));
        return a.ret(Value(false));
    }
    const Value conn = dict::connectionFor(vm, d.dataSource(table, false, false));
    if (!e->physicalName.empty()) {
        // The blanks added at both ends let a name at the very end of the statement match too.
        // Only an upper-case name standing between blanks is replaced, so CLIENTES inside
        // CLIENTES.COD or CLIENTES2 stays. The search resumes behind the inserted name; otherwise
        // a physical name equal to the table name would be found again without end.
        std::string padded = " " + statement + " ";
        const std::string from = " " + table + " ", to = " " + e->physicalName + " ";
        for (std::size_t at = padded.find(from); at != std::string::npos; at = padded.find(from, at + to.size()))
            padded.replace(at, from.size(), to);
        statement = std::string(trimBlanks(padded));
        // SETFIELDAS receives {name, alias} pairs along with the statement already renamed; an
        // answer that is not text leaves the statement as it was.
        if (!e->aliases.empty() && vm.registry().has("SETFIELDAS")) {
            Value pairs(Array::make(0));
            for (const FieldAlias& f : e->aliases) pairs.array().push(Value(Array::of({Value(f.name), Value(f.alias)})));
            const Value changed = vm.call("SETFIELDAS", {Value(statement), pairs});
            if (changed.isText()) statement = std::string(changed.text());
        }
    }
    // Passing false as fifth argument switches the exclusion off. It also needs a non-empty text
    // as the first item of GETEXCLUYE's answer; the second and third items are handed on to
    // BUILDEXCLUYE.
    if (a.logical(5, true) && dict::item(exclusion, 1).isText() && !cellText(dict::item(exclusion, 1)).empty() &&
        vm.registry().has("BUILDEXCLUYE")) {
        const Value changed =
            vm.call("BUILDEXCLUYE", {Value(statement), dict::item(exclusion, 2), dict::item(exclusion, 3)});
        if (changed.isText()) statement = std::string(changed.text());
    }
    Value opened;
    // A true fourth argument asks the connection itself through Query. Otherwise the TDBODBC class
    // is preferred, and OPENTABLE is the last choice, the only one tried without a connection
    // object.
    if (a.logical(4, false) && conn.isObject()) {
        opened = vm.send(conn, "Query", {Value(statement)});
    } else if (vm.registry().findClass("TDBODBC") != nullptr && conn.isObject()) {
        opened = vm.send(vm.call("TDBODBC"), "New", {Value(statement), conn, Value(1)});
    } else if (vm.registry().has("OPENTABLE")) {
        opened = vm.call("OPENTABLE", {Value(statement), Value(true), conn});
    }
    if (opened.isObject()) {
        // The table name is sent only to an object whose class has _cFileName or an error handler
        // that takes unknown messages; other classes couldn't answer it.
        const xbase::Class& cls = opened.object().cls();
        if (cls.find(vm.symbol("_cFileName")) != nullptr || cls.onError() != nullptr)
            vm.send(opened, "_cFileName", {Value(table)});
    }
    // The entry's application code is cleared for the cursor that opens it.
    if (Value list = d.tableList(); list.isArray())
        for (Value& entryValue : list.array().items())
            if (upperName(cellText(dict::item(entryValue, entry::Name))) == table)
                entryValue.array().at(entry::Application) = Value();
    a.ret(opened.isNil() ? Value(false) : opened);
}

// The defaults copy a structure without rows: name TMP and source CLIENTES give a SELECT on
// CLIENTES with WHERE 1=0. Without a source the name serves as its own source, and a blank data
// source falls back to the cDsnData setting.
void fnSqlCreaTempo(Args& a) {
    const std::string name = argText(a, 1);
    const std::string source = a.isText(2) ? std::string(a.text(2)) : name;
    const std::string condition = a.isText(3) ? std::string(a.text(3)) : std::string(" WHERE 1=0");
    const std::string dsn = a.isText(4) && !trimBlanks(a.text(4)).empty() ? std::string(a.text(4))
                                                                          : dict::setting(a.vm(), "cDsnData");
    a.ret(Value(createTemporaryTable(a.vm(), name, source, condition, dsn, a.logical(5, false))));
}

// Empties a table with DELETE and keeps its structure. The connection is the one of cDsnData, not
// that of the dictionary entry, and the stored name has to exist there.
void fnSqlZap(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string table = upperName(argText(a, 1));
    const auto e = DataDictionary::of(vm).find(table);
    if (!e || !isPlainIdentifier(e->storedName())) return a.ret(Value(false));
    const std::string dsn = dict::setting(vm, "cDsnData");
    const Value conn = dict::connectionFor(vm, dsn);
    ConnectionProtocol* p = protocolOf(conn);
    if (p == nullptr || !p->hasTable(vm, conn, e->storedName())) {
        showErrorBox(common::mi(vm, "Tabla ", 705) + table +
                         common::mi(vm, " no existe en la Base de Datos: ", 715) + dsn,
                     defaultBoxCaption());
        return a.ret(Value(false));
    }
    const std::string count = "SELECT COUNT(*) FROM " + e->storedName();
    auto rowsLeft = [&] {
        const Value n = p->queryData(vm, conn, count);
        return n.isNumber() ? n.int64() : 0;
    };
    // A table that is already empty answers true without a DELETE being sent.
    if (rowsLeft() == 0) return a.ret(Value(true));
    const std::string statement = "DELETE FROM " + e->storedName() + " WHERE 1=1";
    bool ok = p->execute(vm, conn, statement, "ZAP", Value(false));
    // Rows can still be there after an accepted DELETE, so the count is taken again and the
    // statement sent a second time if needed.
    if (ok && rowsLeft() > 0) ok = p->execute(vm, conn, statement, "ZAP", Value(false));
    if (!ok) {
        showErrorBox(dict::setting(vm, "cMsgOdbc") + std::string(kCrLf) + statement, "ERROR:NO SQLZAP");
        return a.ret(Value(false));
    }
    a.ret(Value(true));
}

void fnSqlDropTempo(Args& a) {
    xbase::Vm& vm = a.vm();
    DataDictionary& d = DataDictionary::of(vm);
    const std::string table = upperName(argText(a, 1));
    const auto e = d.find(table);
    // Only temporary entries can be dropped this way; a permanent table of the dictionary answers
    // false before a connection is looked up.
    if (!e || !e->isTemporary() || !isPlainIdentifier(table)) return a.ret(Value(false));
    // The data source is the one kept in the entry when the table was created. A server's
    // temporary table is visible only on the connection that made it, so the DROP has to go there.
    const Value conn = dict::connectionFor(vm, e->dataSource);
    ConnectionProtocol* p = protocolOf(conn);
    if (p == nullptr || !p->execute(vm, conn, "DROP TABLE " + table, "DROP", Value(true))) return a.ret(Value(false));
    // The entry goes only after the server has accepted the DROP; a refused one leaves the
    // dictionary in step with the server.
    d.removeTable(table);
    a.ret(Value(true));
}

}  // namespace

void registerTableCheck(xbase::Registry& reg) {
    reg.add("CHECKTABLE", &fnCheckTable);
    reg.add("ISFIELD", &fnIsField);
    reg.add("INCREMENTAL", &fnIncremental);
    reg.add("OPENTABLA", &fnOpenTabla);
    reg.add("SQLCREATEMPO", &fnSqlCreaTempo);
    reg.add("SQLZAP", &fnSqlZap);
    reg.add("SQLDROPTEMPO", &fnSqlDropTempo);
}

}  // namespace zx::db
