// STRSQL, STRSQLOFF and SQLDATE, the literals of the two engines, with
// MSGERRSQL and CIFTOMSQL.
//
// On MySQL a text is escaped by the data connection itself (its session's
// rules), never by hand. On SQL Server texts carry the program's
// placeholders: a quote as the byte 0xFA, a backslash (code 28) as "/".
#include <string>

#include "common/convert_value.h"
#include "common/hooks_runner.h"
#include "db/class_support.h"
#include "db/mysql_connection.h"
#include "platform/codec.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "xbase/args.h"
#include "xbase/date.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

constexpr char kQuote = '\'';
constexpr char kBackslashMark = 28;
constexpr char kServerQuote = static_cast<char>(0xFA);

bool isMssql(xbase::Vm& vm, const Args& a, int n) {
    const std::string engine = a.isText(n) ? std::string(a.text(n)) : std::string(zxSettings(vm).text("cTypeBD"));
    return upperTrim(engine) == "MSSQL";
}

// STRSQL (value, engine).
void fnStrSql(Args& a) {
    xbase::Vm& vm = a.vm();
    const bool mssql = isMssql(vm, a, 2);
    zxSettings(vm).set("lStrSql", Value(true));
    const Value& v = a[1];
    Value out;
    if (v.isDate())
        out = sqlDateValue(vm, v, mssql, false);
    else if (v.isLogical())
        out = Value(v.logical() ? "1" : "0");
    else if (v.isNumber())
        out = Value(plainText(v));
    else if (v.isText())
        out = Value(escapedText(vm, v.text(), mssql));
    else
        out = Value("");
    zxSettings(vm).set("lStrSql", Value(false));
    a.ret(out);
}

// STRSQLOFF (text, engine): the placeholders of a text read back undone.
void fnStrSqlOff(Args& a) {
    const std::string text(a.text(1));
    if (isMssql(a.vm(), a, 2) && text.find(kServerQuote) != std::string::npos) {
        std::string out = text;
        for (char& c : out)
            if (c == kServerQuote) c = kQuote;
        return a.ret(Value(out));
    }
    a.ret(Value(undoPlaceholders(text)));
}

// SQLDATE (date, engine, null flag).
void fnSqlDate(Args& a) { a.ret(sqlDateValue(a.vm(), a[1], isMssql(a.vm(), a, 2), a.logical(3))); }

// MSGERRSQL (statement, title).
void fnMsgErrSql(Args& a) {
    showSqlMessage(a.vm(), a.text(1), a.isText(2) ? a.text(2) : "Mensaje SQL");
    a.ret(Value(true));
}

}  // namespace

std::string escapedText(xbase::Vm& vm, std::string_view text, bool mssql) {
    if (mssql) {
        if (text.find(kBackslashMark) == std::string_view::npos && text.find(kQuote) == std::string_view::npos)
            return std::string(text);
        std::string out(text);
        for (char& c : out) {
            if (c == kBackslashMark) c = '/';
            if (c == kQuote) c = kServerQuote;
        }
        return out;
    }
    // A text holding a quote or a backslash is also trimmed.
    const bool marked = text.find(kQuote) != std::string_view::npos || text.find('\\') != std::string_view::npos;
    const std::string_view body = marked ? trimBlanksOf(text) : text;
    if (body.empty()) return {};
    const std::string quoted = sqlBuilder(vm).quote(body);
    if (quoted.size() >= 2 && quoted.front() == kQuote && quoted.back() == kQuote)
        return quoted.substr(1, quoted.size() - 2);
    // No session to escape it (the literal came as hex): the script puts
    // the text between its own quotes, so it gets the client library's
    // escapes without a connection.
    return db::MysqlConnection::escapeWithoutConnection(body);
}

Value sqlDateValue(xbase::Vm& vm, const Value& given, bool mssql, bool nullFlag) {
    Value date = given;
    if (date.isText()) {
        const std::int32_t sql = sqlTextToDate(date.text(), sqlBuilder(vm).dialect().dateForm);
        date = sql != 0 ? Value::date(sql) : common::convertValue(vm, date, "D");
    }
    const std::int32_t julian = date.isDate() ? date.julian() : 0;
    const Value block = zxSettings(vm).get("bSqlDate");
    if (!block.isBlock()) return Value(xbase::dateToDtos(julian));
    if (julian == 0 && (mssql || nullFlag)) return Value("NULL");
    const xbase::Ymd d = xbase::ymdFromJulian(julian);
    return vm.eval(block, {Value::integer(d.day), Value::integer(d.month), Value::integer(d.year)});
}

void registerLiteralFunctions(xbase::Registry& reg) {
    reg.add("STRSQL", &fnStrSql);
    reg.add("STRSQLOFF", &fnStrSqlOff);
    reg.add("SQLDATE", &fnSqlDate);
    reg.add("MSGERRSQL", &fnMsgErrSql);
    reg.add("CIFTOMSQL", [](Args& a) { a.ret(common::runScriptHook(a.vm(), "SQLIFTOCASE", {a[1]}).value); });
}

}  // namespace zx::table
