#include "table/ttable_catalog.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/format_picture.h"
#include "common/ini_typed.h"
#include "common/trace_files.h"
#include "common/value_list.h"
#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/row_writer.h"
#include "table/sql_functions.h"
#include "table/sql_conditions.h"
#include "table/sql_text.h"
#include "table/table_classes.h"
#include "table/ttable_members.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

// What the class takes from the settings object once, at its first cursor
// (the moment the class comes into being for the scripts), and whether the
// installation's SQLSELECTCLASS key has been read.
struct TtableClassDefaults {
    bool taken = false;
    Value fileLog;
    Value daRuravLine;
    bool selectClassRead = false;
};

TtableClassDefaults& classDefaults(xbase::Vm& vm) { return vm.extension<TtableClassDefaults>(); }

void takeClassDefaults(xbase::Vm& vm) {
    TtableClassDefaults& d = classDefaults(vm);
    if (d.taken) return;
    d.taken = true;
    kit::ZxSettings s = settings(vm);
    d.fileLog = Value(s.logical("lSaveSqlFile", false));
    d.daRuravLine = Value("DaRurav: " + s.text("cScript") + std::string(kCrLf) + std::string(" Función: "_w) +
                          s.text("cScrFunc") + std::string(" Línea: "_w) + s.text("cScrLine"));
}

// oZx:lSqlSelectClass from ZENTRIX.INI, once; a value a caller set first
// stands.
void readSelectClassKey(xbase::Vm& vm) {
    TtableClassDefaults& d = classDefaults(vm);
    if (d.selectClassRead) return;
    d.selectClassRead = true;
    if (!settings(vm).get("lSqlSelectClass").isNil()) return;
    const Value v = common::getIni(vm, platform::resolvePath("ZENTRIX.INI"), "SQLSELECTCLASS", Value(false));
    settings(vm).set("lSqlSelectClass", Value(v.isLogical() && v.logical()));
}

// The statement New sends, as it stands before the rewriting hook: line
// ends made blanks, a bare table name made a SELECT, the table's record
// limit added.
std::string statementOfNew(Args& a) {
    std::string sql = a.isText(2) ? std::string(a.text(2)) : std::string();
    for (std::size_t p; (p = sql.find(kCrLf)) != std::string::npos;) sql.replace(p, 2, " ");
    std::string table = a.isText(4) ? upperTrim(a.text(4)) : std::string();
    if (!sql.empty() && !containsNoCase(sql, "SELECT") && table.empty()) {
        table = upperTrim(sql);
        sql = "SELECT * FROM " + std::string(trimBlanksOf(sql));
    } else if (sql.empty() && !table.empty()) {
        sql = "SELECT * FROM " + table;
    }
    if (table.empty()) table = tableOfSelect(sql);
    const bool limitFlag = a.isLogical(8) ? a[8].logical() : true;
    if (limitFlag) sql = addRecordLimit(sql, tableState(a.vm()).limitOf(table));
    return sql;
}

// The method a class had under a name, callable from its replacement.
xbase::NativeClosure priorMethod(xbase::ClassBuilder& cls, std::string_view name) {
    xbase::Class* c = cls.cls();
    const xbase::Method* m = c->find(c->vm().symbol(platform::cp1252Upper(name)));
    if (m == nullptr) return [](Args& a) { a.ret(Value()); };
    if (m->kind == xbase::MethodKind::Native && m->fn != nullptr) return m->fn;
    if (m->kind == xbase::MethodKind::Closure && m->closure) return *m->closure;
    return [](Args& a) { a.ret(Value()); };
}

std::string tableOf(Args& a) { return std::string(trimBlanksOf(member(a, "CTABLE").text())); }

// The field a name or a position (from 1) names; -1 when none.
int fieldOf(const CursorHandle& h, const Value& which) {
    const ResultBuffer& rows = h.cursor.rows();
    if (which.isNumber()) {
        const auto n = which.int64();
        return n >= 1 && static_cast<std::size_t>(n) <= rows.fieldCount() ? static_cast<int>(n - 1) : -1;
    }
    return which.isText() ? rows.fieldIndex(upperTrim(which.text())) : -1;
}

// GetIndex, IndexKey, isIndex: the connection's answer for the cursor's table.
void forwardToConnection(Args& a, std::string_view message, const Value& otherwise) {
    const Value connection = member(a, "OODBC");
    xbase::Vm& vm = a.vm();
    if (!connection.isObject() || connection.object().cls().find(vm.symbol(platform::cp1252Upper(message))) == nullptr)
        return a.ret(otherwise);
    std::vector<Value> args{Value(tableOf(a))};
    for (int i = 1; i <= a.count(); ++i) args.push_back(a[i]);
    a.ret(vm.send(connection, message, args));
}

// IsDef (name): a method of the class, a field member or a member a script
// hung on the cursor.
void isDef(Args& a) {
    const std::string name = upperTrim(a.text(1));
    if (name.empty()) return a.ret(Value(false));
    xbase::Object& o = a.object();
    if (o.cls().find(a.vm().symbol(name)) != nullptr || o.cls().slotIndex(name) >= 0) return a.ret(Value(true));
    const CursorHandle* h = engine(a);
    a.ret(Value(h != nullptr && (h->cursor.rows().fieldIndex(name) >= 0 || h->extra.contains(name))));
}

// GetPicture (name or position, thousands flag): BUILDPICTURE of the field.
void getPicture(Args& a) {
    const CursorHandle* h = engine(a);
    const int f = h != nullptr ? fieldOf(*h, a[1]) : -1;
    if (f < 0) return a.ret(Value(""));
    const FieldInfo& info = h->cursor.rows().fields()[static_cast<std::size_t>(f)];
    a.ret(Value(common::buildPicture(info.length, info.decimals, a.isLogical(2) && a[2].logical())));
}

// aFill: the rows of the cursor object the cursor was built on become its
// rows; answers the rows.
void aFill(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value::newArray(0));
    CursorHandle* source = cursorHandleOf(member(a, "OCURSOR"));
    if (source != nullptr && source != h) {
        h->cursor.reset(source->cursor.rows());
    }
    a.ret(rowsArray(h->cursor.rows()));
}

// FieldGet past the end (or before the beginning) of a cursor with rows:
// the row the pointer left keeps its values in the buffers, so the value
// is that of the nearest row; a field assigned since the move answers as
// assigned.
void wrapFieldGet(xbase::ClassBuilder& cls) {
    cls.method("FieldGet", [prior = priorMethod(cls, "FieldGet")](Args& a) {
        const CursorHandle* h = engine(a);
        if (h != nullptr && !h->cursor.empty() && !h->cursor.onRow()) {
            const int f = fieldOf(*h, a[1]);
            const auto at = static_cast<std::size_t>(f);
            if (f >= 0 && !h->cursor.isAssigned(at)) {
                const std::int64_t row = h->cursor.recno() > h->cursor.recCount() ? h->cursor.recCount() : 1;
                return a.ret(h->cursor.rows().cell(static_cast<std::size_t>(row - 1), at));
            }
        }
        prior(a);
    });
}

// New: the class's defaults from the settings object, the statement
// written to oZx:cFileSql, the installation's rewriting key read once, the
// engine's construction, and numeric LOGIC fields of length 1 made logical.
void wrapNew(xbase::ClassBuilder& cls) {
    cls.method("New", [prior = priorMethod(cls, "New")](Args& a) {
        xbase::Vm& vm = a.vm();
        takeClassDefaults(vm);
        const TtableClassDefaults& d = classDefaults(vm);
        member(a, "LFILELOG") = d.fileLog;
        member(a, "CDARURAVLINE") = d.daRuravLine;
        const std::string file(trimBlanksOf(settings(vm).text("cFileSql")));
        if (!file.empty()) {
            const std::filesystem::path path = platform::resolvePath(file);
            std::error_code ec;
            if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
            common::writeTrace(path.string(), statementOfNew(a));
        }
        readSelectClassKey(vm);
        prior(a);
        if (a.self().isObject() && cursorHandleOf(a.self()) != nullptr &&
            a.object().cls().find(vm.symbol("CTOASLOG")) != nullptr)
            vm.send(a.self(), "CTOASLOG");
        a.ret(a.self());
    });
}

// Whether the rows under the conditions may go: none of them is still
// referred to by a link without the delete cascade. Otherwise the
// dependents are named in a box and in cError, and the answer is false.
bool mayDelete(Args& a, std::string_view table, const std::vector<std::string>& conditions) {
    xbase::Vm& vm = a.vm();
    std::vector<std::string> blocking;
    std::string unread;
    for (const std::string& condition : conditions) {
        for (const std::string& d : blockingDependents(vm, table, withWhere(condition), unread))
            if (std::find(blocking.begin(), blocking.end(), d) == blocking.end()) blocking.push_back(d);
        if (!unread.empty()) break;
    }
    if (blocking.empty() && unread.empty()) return true;
    std::string text;
    if (!blocking.empty()) {
        std::string names;
        for (const std::string& d : blocking) names += (names.empty() ? "" : ", ") + d;
        text = std::string("El registro de "_w) + std::string(table) +
               std::string(" no se puede eliminar: lo usan registros de "_w) + names + ".";
    } else {
        text = std::string("No se pudo comprobar qué registros usan el de "_w) + std::string(table) + ": " + unread;
    }
    settings(vm).set("cError", Value(text));
    member(a, "CERROR") = Value(text);
    kit::prompter().alert(text, "Registro no pudo ser Borrado");
    return false;
}

// Without a link table there are no links to hold a row back.
bool linksKept(xbase::Vm& vm) { return db::DataDictionary::of(vm).find("ZXLINK").has_value(); }

// Delete: a row that a link without the delete cascade still refers to is
// not deleted; the dependents are named and nothing is sent.
void wrapDelete(xbase::ClassBuilder& cls) {
    cls.method("Delete", [prior = priorMethod(cls, "Delete")](Args& a) {
        xbase::Vm& vm = a.vm();
        const std::string table = tableOf(a);
        if (table.empty() || !linksKept(vm)) return prior(a);
        std::string condition;
        if (a.isText(1) && !trimBlanksOf(a.text(1)).empty()) {
            condition = std::string(a.text(1));
        } else {
            const std::string primary(trimBlanksOf(member(a, "CPRIMARY").text()));
            if (primary.empty()) return prior(a);  // refused there: no condition
            condition = std::string(vm.send(a.self(), "GetWhereKey", {Value(primary), Value(true)}).text());
        }
        if (trimBlanksOf(condition).empty() || mayDelete(a, table, {condition})) return prior(a);
        a.ret(Value(false));
    });
}

// DeleteAll: the same for every row of the cursor, asked in groups of rows
// (each row by its key).
void wrapDeleteAll(xbase::ClassBuilder& cls) {
    cls.method("DeleteAll", [prior = priorMethod(cls, "DeleteAll")](Args& a) {
        xbase::Vm& vm = a.vm();
        const std::string table = tableOf(a);
        const std::string primary(trimBlanksOf(member(a, "CPRIMARY").text()));
        const CursorHandle* h = engine(a);
        if (table.empty() || primary.empty() || h == nullptr || !linksKept(vm)) return prior(a);
        const SqlBuilder b = sqlBuilder(vm);
        const ResultBuffer& rows = h->cursor.rows();
        constexpr std::size_t kRowsPerQuestion = 200;
        std::vector<std::string> conditions;
        std::string group;
        std::size_t inGroup = 0;
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const std::string key = keyCondition(
                b, primary,
                [&](std::string_view f, Value& out) {
                    const int at = rows.fieldIndex(f);
                    if (at < 0) return false;
                    out = rows.cell(r, static_cast<std::size_t>(at));
                    return true;
                },
                table);
            if (key.empty()) continue;
            group += std::string(group.empty() ? "(" : " OR (") + std::string(trimBlanksOf(key).substr(6)) + ")";
            if (++inGroup == kRowsPerQuestion) {
                conditions.push_back(group);
                group.clear();
                inGroup = 0;
            }
        }
        if (!group.empty()) conditions.push_back(group);
        if (conditions.empty() || mayDelete(a, table, conditions)) return prior(a);
        a.ret(Value(false));
    });
}

}  // namespace

void showNoStructureBox(xbase::Vm& vm, std::string_view sql, std::string_view text) {
    copyToClipboard(sql);
    std::string title("Expresión Inválida sin Estructura "_w);
    const Value program = common::valueList(vm).get("SCRPROGRAM");
    if (program.isText() && !trimBlanksOf(program.text()).empty())
        title += "DarUrav/Run:" + std::string(trimBlanksOf(program.text()));
    kit::prompter().alert(text, title);
}

void addCatalogMembers(xbase::ClassBuilder& cls) {
    cls.method("GetExcluye", [](Args& a) {
        const Value table = a.isText(1) ? a[1] : Value(tableOf(a));
        a.ret(a.vm().call("GETEXCLUYE", {table}));
    });
    cls.method("Count", [](Args& a) {
        a.ret(Value::integer(countRows(a.vm(), tableOf(a), a.isText(1) ? a.text(1) : "", Value(), false)));
    });
    cls.method("GetMax", [](Args& a) {
        a.ret(sqlGetMax(a.vm(), tableOf(a), a.text(1), a.isText(2) ? a.text(2) : "", a.isNumber(3) ? a[3].int64() : 0,
                        true, member(a, "OODBC")));
    });
    cls.method("GetPicture", &getPicture);
    cls.method("UpDateFields", [](Args& a) {
        if (CursorHandle* h = engine(a)) h->cursor.settle();
        a.ret(a.self());
    });
    cls.method("IsDef", &isDef);
    cls.method("GetIndex", [](Args& a) { forwardToConnection(a, "GetIndex", Value::newArray(0)); });
    cls.method("IndexKey", [](Args& a) { forwardToConnection(a, "IndexKey", Value("")); });
    cls.method("isIndex", [](Args& a) { forwardToConnection(a, "isIndex", Value(false)); });
    cls.method("aFill", &aFill);
    wrapFieldGet(cls);
    wrapNew(cls);
    wrapDelete(cls);
    wrapDeleteAll(cls);
}

}  // namespace zx::table
