/*
 * Gives the SQL functions their common steps around a statement: opening it as a cursor, reading
 * its rows, ending it, and reporting it when tracing or showing an error. A connection comes from
 * an object, a data-source name or, failing both, the dictionary's entry for the first table of a
 * comma list. Tracing and the connection check run only when their settings are on. These
 * functions keep no state of their own, and read the settings at call time.
 */
#include "table/one_row_support.h"

#include "common/hooks_runner.h"
#include "common/trace_files.h"
#include "db/class_support.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "platform/codec.h"
#include "table/sql_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

// Qt after the runtime's headers: its keyword macros would rewrite them.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "kit/prompter.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Value;

Value openCursor(xbase::Vm& vm, std::string_view sql, bool fill, const Value& connection) {
    const Value cursor = vm.call("OPENTABLE", {Value(sql), Value(fill), connection});
    // Whatever OPENTABLE answers that has no cursor handle becomes NIL, so callers have one
    // failure value to test.
    return cursorHandleOf(cursor) != nullptr ? cursor : Value();
}

// The pointer leads into the cursor's own handle and is not a copy, so it must not be kept longer
// than the cursor.
const ResultBuffer* rowsOf(const Value& cursor) {
    const CursorHandle* h = cursorHandleOf(cursor);
    return h ? &h->cursor.rows() : nullptr;
}

bool hasStructure(const Value& cursor) {
    const ResultBuffer* rows = rowsOf(cursor);
    return rows != nullptr && rows->fieldCount() > 0;
}

void endCursor(xbase::Vm& vm, const Value& cursor, bool release) {
    if (cursor.isObject()) vm.send(cursor, "End", {Value(release)});
}

Value tableConnection(xbase::Vm& vm, std::string_view table) {
    return db::openConnection(vm, db::DataDictionary::of(vm).dataSource(firstTableOfList(table), false, true));
}

Value connectionArg(xbase::Vm& vm, const Value& given, std::string_view table) {
    if (given.isObject()) return given;
    // Blank text counts as no connection given and falls through to the table's own data source.
    if (given.isText() && !db::trimBlanks(given.text()).empty()) return db::openConnection(vm, given.text());
    return tableConnection(vm, table);
}

std::string firstTableOfList(std::string_view list) {
    const std::size_t comma = list.find(',');
    return upperTrim(comma == std::string_view::npos ? list : list.substr(0, comma));
}

std::string withWhere(std::string_view condition) {
    const std::string_view c = db::trimBlanks(condition);
    if (c.empty()) return {};
    // The test runs on an upper-case copy, but the caller's spelling is returned: "a=1" gives "
    // WHERE a=1", while "where a=1" gives " where a=1".
    const std::string upper = platform::cp1252Upper(c);
    if (upper.starts_with("WHERE ") || upper.find(" WHERE ") != std::string::npos) return " " + std::string(c);
    return " WHERE " + std::string(c);
}

void listOut(xbase::Vm& vm, std::string_view text) {
    if (vm.registry().has("WQOUT")) vm.call("WQOUT", {Value(text)});
}

void traceSql(xbase::Vm& vm, std::string_view sql, std::string_view table, std::string_view dsn, double seconds) {
    kit::ZxSettings s(vm);
    if (!s.logical("lTracerSql", false)) return;
    const bool lineTracer = s.logical("lTracer", false);
    // The line tracer is off while the hook runs, so the hook's own script lines are not traced;
    // the value read before is put back afterwards.
    s.set("lTracer", Value(false));
    common::runScriptHook(vm, "ZXTRAZASQL",
                          {Value(sql), Value(table), Value(dsn), Value::numberDec(seconds, 3), Value(),
                           Value(stackText(vm)), s.get("cDaRuravLine")});
    s.set("lTracer", Value(lineTracer));
}

void checkConnection(xbase::Vm& vm) {
    if (kit::ZxSettings(vm).logical("lMySqlChkConn", false)) common::runScriptHook(vm, "MYSQLCHKCONN", {});
}

std::string dsnOf(xbase::Vm& vm, const Value& connection) {
    const Value dsn = db::memberOf(vm, connection, "cDsn");
    // An empty cDsn counts as missing, so cName answers in its place.
    if (dsn.isText() && !dsn.text().empty()) return std::string(dsn.text());
    return std::string(db::memberOf(vm, connection, "cName").text());
}

void copyToClipboard(std::string_view text) {
    // The cast fails when there is no application object or only a console one; Qt's clipboard
    // needs a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    // QString::fromStdString expects UTF-8, hence the conversion from the program's code page.
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(QString::fromStdString(platform::cp1252ToUtf8(text)));
}

void showSqlMessage(xbase::Vm& vm, std::string_view sql, std::string_view title) {
    copyToClipboard(sql);
    common::writeTrace("ERROR.SQL", sql);
    common::writeTrace("ERROR.TXT", stackText(vm));
    const std::string revision(kit::ZxSettings(vm).text("cExeRev"));
    kit::prompter().alert(std::string(sql) + std::string(kCrLf) + "Copiado en ClipBoard",
                          std::string(title) + std::string(" Revisión["_w) + revision + " Error.SQL/Error.TXT");
}

}  // namespace zx::table
