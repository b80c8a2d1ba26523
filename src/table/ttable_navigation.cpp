// Ttable's moves, field access, keys, in-memory seeking and sorting, and
// the text export: each member a thin call of the cursor's engine.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/table_state.h"

#include "common/hooks_runner.h"
#include "kit/prompter.h"
#include "table/sql_text.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

CursorHandle* engine(Args& a) { return cursorHandleOf(a.self()); }

Value& member(Args& a, std::string_view upperName) {
    xbase::Object& o = a.object();
    return o.slot(o.cls().slotIndex(upperName));
}

// A move: the mirrors follow the pointer.
template <class F>
void move(Args& a, F&& f) {
    if (CursorHandle* h = engine(a)) {
        f(h->cursor);
        cursorMoved(a.object(), *h);
    }
}

std::string primaryOr(Args& a, int n) {
    return a.isText(n) && !trimBlanksOf(a.text(n)).empty() ? std::string(a.text(n))
                                                          : std::string(member(a, "CPRIMARY").text());
}

// The field's position (from 0) by name or number (from 1); -1 when none.
int fieldOf(const CursorHandle& h, const Value& nameOrNumber) {
    const std::size_t count = h.cursor.rows().fieldCount();
    if (nameOrNumber.isNumber()) {
        const std::int64_t n = nameOrNumber.int64();
        return n >= 1 && static_cast<std::size_t>(n) <= count ? static_cast<int>(n - 1) : -1;
    }
    return h.cursor.rows().fieldIndex(nameOrNumber.text());
}

void fieldPos(Args& a) {
    if (a.isNumber(1)) return a.ret(a[1]);
    CursorHandle* h = engine(a);
    a.ret(Value::integer(h ? h->cursor.rows().fieldIndex(a.text(1)) + 1 : 0));
}

// Fieldtype, FieldLen, FieldDec: the empty text for a field not there.
template <class F>
void fieldInfo(Args& a, F&& f) {
    CursorHandle* h = engine(a);
    const int at = h ? fieldOf(*h, a[1]) : -1;
    if (at < 0) return a.ret(Value(""));
    a.ret(f(h->cursor.rows().fields()[static_cast<std::size_t>(at)]));
}

// GetValue: one field's value, or the text forms of several joined.
void getValue(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value());
    const std::string_view list = a.text(1);
    if (list.find_first_of(",+") == std::string_view::npos) return a.ret(a.vm().send(a.self(), "FieldGet", {a[1]}));
    std::string out;
    for (std::size_t f : h->cursor.keyPositions(list)) out += plainText(h->member(f));
    a.ret(Value(out));
}

// GetWhere: every field compared with its value, joined by " AND ".
void getWhere(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(""));
    const SqlBuilder b = sqlBuilder(a.vm());
    std::string out;
    const ResultBuffer& rows = h->cursor.rows();
    for (std::size_t f = 0; f < rows.fieldCount(); ++f)
        out += (f ? " AND " : "") + rows.fields()[f].name + b.where("=", h->member(f));
    a.ret(Value(out));
}

// GetValKey: the key's value in the current row; several fields give
// their text forms joined.
void getValKey(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value());
    const std::vector<std::string> fields = splitKeyFields(primaryOr(a, 1));
    const int first = fields.empty() ? -1 : h->cursor.rows().fieldIndex(fields[0]);
    if (first < 0) {
        kit::prompter().info(stackText(a.vm()) + std::string(kCrLf) + "Campo: " + (fields.empty() ? "" : fields[0]) +
                             " No Existe en Tabla " + std::string(member(a, "CTABLE").text()));
        return a.ret(Value());
    }
    if (fields.size() == 1) return a.ret(h->member(static_cast<std::size_t>(first)));
    std::string out;
    for (std::size_t f : h->cursor.keyPositions(primaryOr(a, 1))) out += plainText(h->member(f));
    a.ret(Value(out));
}

// GetWhereKey (key fields, qualify with the table's name).
void getWhereKey(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(""));
    const std::string list = primaryOr(a, 1);
    const std::string table(member(a, "CTABLE").text());
    const SqlBuilder b = sqlBuilder(a.vm());
    std::string out;
    for (const std::string& field : splitKeyFields(list)) {
        const int f = h->cursor.rows().fieldIndex(field);
        if (f < 0) {
            kit::prompter().alert("Campo:" + field + " No existe, en :  " + table + std::string(kCrLf) +
                                      stackText(a.vm()),
                                  "GetWhereKey() " + list);
            continue;
        }
        out += (out.empty() ? "" : " AND ") + (a.logical(2) ? table + "." : std::string()) + field +
               b.where("=", h->member(static_cast<std::size_t>(f)));
    }
    a.ret(Value(" WHERE " + out));
}

// DbSeek (value, -, key fields). A single key not found leaves the
// members empty on the last row.
void dbSeek(Args& a, const Value& value, const std::string& keys) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(false));
    const bool found = h->cursor.dbSeek(value, keys);
    cursorMoved(a.object(), *h);
    if (!found && keys.find_first_of(",+") == std::string::npos)
        for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f)
            h->assign(f, h->cursor.rows().emptyValue(f));
    member(a, "LFOUND") = Value(found);
    a.ret(Value(found));
}

void sortRows(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value::newArray(0));
    const bool desc = a.logical(2);
    h->cursor.sortRows(a.text(1), desc);
    member(a, "LDESC") = Value(desc);
    member(a, "CFIELD_ORDER") = Value(a.text(1));
    a.ret(rowsArray(h->cursor.rows()));
}

void totalField(Args& a) {
    CursorHandle* h = engine(a);
    const int f = h ? fieldOf(*h, a[1]) : -1;
    if (f < 0 || h->cursor.rows().fields()[static_cast<std::size_t>(f)].type != 'N') return a.ret(Value::integer(0));
    double sum = 0;
    for (std::size_t r = 0; r < h->cursor.rows().rowCount(); ++r)
        sum += h->cursor.rows().cell(r, static_cast<std::size_t>(f)).num();
    a.ret(Value::numberDec(sum, h->cursor.rows().fields()[static_cast<std::size_t>(f)].decimals));
}

// DbEval (action, while, for): from the top, row by row.
void dbEval(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(true));
    xbase::Vm& vm = a.vm();
    const Value action = a[1], whileBlock = a[2], forBlock = a[3];
    h->cursor.goTop();
    cursorMoved(a.object(), *h);
    while (!h->cursor.eof()) {
        if (whileBlock.isBlock() && !vm.eval(whileBlock).logical()) break;
        if (action.isBlock() && (!forBlock.isBlock() || vm.eval(forBlock).logical())) vm.eval(action);
        h->cursor.skip(1);
        cursorMoved(a.object(), *h);
    }
    a.ret(Value(true));
}

// CTOTXT (file, header flag, separator): written whole into a temporary
// file of its own beside the target, then put in the target's place.
void ctoTxt(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr || !a.isText(1)) return a.ret(Value(false));
    const std::filesystem::path target = platform::resolvePath(a.text(1));
    const std::string sep = a.isText(3) ? std::string(a.text(3)) : std::string("\t");
    std::filesystem::path temp = target;
    temp += ".tmp";
    for (int n = 0; std::filesystem::exists(temp); ++n) {
        temp = target;
        temp += ".tmp" + std::to_string(n);
    }
    const ResultBuffer& rows = h->cursor.rows();
    {
        std::ofstream out(temp, std::ios::binary);
        if (!out) return a.ret(Value(false));
        if (a.logical(2)) {
            for (std::size_t f = 0; f < rows.fieldCount(); ++f) out << (f ? sep : "") << rows.fields()[f].name;
            out << "\r\n";
        }
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            for (std::size_t f = 0; f < rows.fieldCount(); ++f)
                out << (f ? sep : "") << trimBlanksOf(plainText(rows.cell(r, f)));
            out << "\r\n";
        }
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp);
            return a.ret(Value(false));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) std::filesystem::remove(temp, ec);
    a.ret(Value(std::filesystem::exists(target)));
}

// GenSeek (value, index number): the condition on the first field of the
// connection's index of the table; "" when the table has no index.
std::string genSeek(Args& a, const Value& value, std::int64_t index) {
    xbase::Vm& vm = a.vm();
    const Value con = member(a, "OODBC");
    const Value table = member(a, "CTABLE");
    if (!con.isObject()) return {};
    const Value indexes = vm.send(con, "GetIndex", {table});
    if (!indexes.isArray() || indexes.array().empty()) return {};
    const std::string key(vm.send(con, "IndexKey", {table, Value::integer(index)}).text());
    const std::vector<std::string> fields = splitKeyFields(key);
    if (fields.empty()) return {};
    char type = value.isText() ? 'C' : value.typeLetter();
    std::uint32_t length = 0;
    int decimals = 0;
    if (CursorHandle* h = engine(a); h != nullptr)
        if (const int f = h->cursor.rows().fieldIndex(fields[0]); f >= 0) {
            const FieldInfo& info = h->cursor.rows().fields()[static_cast<std::size_t>(f)];
            type = info.type;
            length = info.length;
            decimals = info.decimals;
        }
    return sqlBuilder(vm).seekCondition(fields[0], type, length, decimals, value);
}

// GetNext / GetPrev (field, value): the nearest key above or below on the
// server.
void neighbourKey(Args& a, bool next) {
    xbase::Vm& vm = a.vm();
    const std::string field = a.isText(1) ? std::string(a.text(1)) : concatOfKeys(std::string(member(a, "CPRIMARY").text()));
    Value value = a[2];
    if (!a.has(2)) value = vm.send(a.self(), "GetValKey", {Value(field)});
    a.ret(firstValueOf(vm, std::string("SELECT ") + (next ? "MIN(" : "MAX(") + field + ") FROM " +
                               std::string(member(a, "CTABLE").text()) + " WHERE " + field +
                               sqlBuilder(vm).where(next ? ">" : "<", value)));
}

// GetTotal (expression): the sum over the cursor's own statement.
void getTotal(Args& a) {
    const std::string sql(member(a, "CSQL").text());
    const std::size_t from = findNoCase(sql, " FROM ");
    if (from == std::string::npos) return a.ret(Value::integer(0));
    const Value v = firstValueOf(a.vm(), "SELECT SUM(" + std::string(a.text(1)) + ")" + sql.substr(from));
    a.ret(v.isNil() ? Value::integer(0) : v);
}

// Export and display members: each one script program with the cursor.
void forward(Args& a, std::string_view program, int args, bool cursorFirst = true) {
    std::vector<Value> values;
    if (cursorFirst) values.push_back(a.self());
    for (int i = 1; i <= args; ++i) values.push_back(a[i]);
    a.ret(common::runScriptHook(a.vm(), program, values).value);
}

}  // namespace

void addCursorMembers(xbase::ClassBuilder& cls) {
    cls.method("GoTop", [](Args& a) { move(a, [](TableCursor& c) { c.goTo(1); }); a.ret(Value(true)); })
        .method("GoTo", [](Args& a) { move(a, [&](TableCursor& c) { c.goTo(a.integer(1)); }); a.ret(Value(true)); })
        .method("GotoId", [](Args& a) { move(a, [&](TableCursor& c) { c.goTo(a.integer(1)); }); a.ret(Value(true)); })
        .method("GoBottom", [](Args& a) { move(a, [](TableCursor& c) { c.goBottom(); }); a.ret(Value(true)); })
        .method("Bof", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value(h == nullptr || h->cursor.bof())); })
        .method("Skip", [](Args& a) { move(a, [&](TableCursor& c) { c.skip(a.has(1) ? a.integer(1) : 1); }); a.ret(Value(true)); })
        .method("DbSkip", [](Args& a) { move(a, [&](TableCursor& c) { c.skip(a.has(1) ? a.integer(1) : 1); }); a.ret(Value(true)); })
        .method("Fcount", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value::integer(h ? static_cast<std::int64_t>(h->cursor.rows().fieldCount()) : 0)); })
        .method("nFields", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value::integer(h ? static_cast<std::int64_t>(h->cursor.rows().fieldCount()) : 0)); })
        .method("FieldPos", &fieldPos)
        .method("ISFIELD", [](Args& a) { CursorHandle* h = engine(a); a.ret(Value(h != nullptr && fieldOf(*h, a[1]) >= 0)); })
        .method("FieldName", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value(f.name); }); })
        .method("Fieldtype", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value(std::string(1, f.type)); }); })
        .method("FieldLen", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value::integer(f.length); }); })
        .method("FieldDec", [](Args& a) { fieldInfo(a, [](const FieldInfo& f) { return Value::integer(f.decimals); }); })
        .method("_FieldGet", [](Args& a) {
            CursorHandle* h = engine(a);
            const std::int64_t row = member(a, "NARRAYAT").int64();
            if (h == nullptr || row < 1 || row > h->cursor.recCount() || a.integer(1) < 1) return a.ret(Value());
            a.ret(h->cursor.rows().cell(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(a.integer(1) - 1)));
        })
        .method("GetValue", &getValue)
        .method("GetWhere", &getWhere)
        .method("GetValKey", &getValKey)
        .method("GetWhereKey", &getWhereKey)
        .method("DbSeek", [](Args& a) { dbSeek(a, a[1], primaryOr(a, 3)); })
        .method("SeekBin", [](Args& a) { dbSeek(a, a[1], primaryOr(a, 2)); })
        .method("Sort", &sortRows)
        .method("SetOrder", &sortRows)
        .method("TotalField", &totalField)
        .method("DbEval", &dbEval)
        .method("CTOTXT", &ctoTxt)
        .method("GetNext", [](Args& a) { neighbourKey(a, true); })
        .method("GetPrev", [](Args& a) { neighbourKey(a, false); })
        .method("GetTotal", &getTotal)
        .method("Get", [](Args& a) { a.ret(a.vm().send(a.self(), a.text(1))); })
        .method("Set", [](Args& a) {
            a.vm().send(a.self(), "_" + std::string(a.text(1)), {a[2]});
            a.ret(a.self());
        })
        .method("Add", [](Args& a) {
            a.vm().send(a.self(), "_" + std::string(a.text(1)), {a[2]});
            a.ret(a[2]);
        })
        .method("GetPos", [](Args& a) {
            kit::prompter().info(stackText(a.vm()), "Ttable:Getpos(), Method Obsoleto");
            a.ret(Value::integer(0));
        })
        .method("CTODBF", [](Args& a) { forward(a, "TTABLETODBF", 8); })
        .method("CTOHTML", [](Args& a) { forward(a, "TABLETOHTML", 1); })
        .method("ExportBD", [](Args& a) { forward(a, "DBTABLEXPORT", 5); })
        .method("Inspect", [](Args& a) { forward(a, "INSPECT", 0); })
        .method("GenSeek", [](Args& a) { a.ret(Value(genSeek(a, a[1], a.integer(2, 1)))); })
        .method("DbSeek2", [](Args& a) {
            const Value con = member(a, "OODBC");
            if (!con.isObject()) return a.ret(Value(false));
            a.ret(a.vm().send(con, "DbSeek", {member(a, "CTABLE"), a[1], a[2], a[3],
                                              Value(genSeek(a, a[1], a.integer(3, 1)))}));
        });
}

}  // namespace zx::table
