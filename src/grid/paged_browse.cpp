/*
 * Shows a SQL table one page at a time, bounding each further page by the order values of a row
 * already shown instead of by an offset. New loads a list definition into the object's members;
 * BuildArray and Bottom have prepare turn those members into a query, and readPage runs it. Skip
 * moves inside the page and reads another at its edge, and Select turns the current row into a
 * condition and a key value. The native state hangs on hBrw, the page's cursor on oTable and the
 * grid's rows on aData, so New must run before paging and a page must be read before Skip or
 * Select can act. ZXBRWPAG wraps a whole pick around these.
 */
#include "grid/paged_browse.h"
#include "grid/paged_browse_columns.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/messages_boxes.h"
#include "common/standard_files.h"
#include "db/data_dictionary.h"
#include "grid/list_files.h"
#include "grid/list_statement.h"
#include "grid/list_window.h"
#include "grid/paged_statement.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "table/one_row_support.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

// The browse's own state: the query and the page shown.
class BrowseState : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "ZXBRWPAG"; }
    // Its order list is settled by the first prepare that succeeds, while the other parts are
    // taken from the members again at each prepare. Skip does not prepare, so it works with the
    // query as BuildArray or Bottom left it.
    PagedQuery query;
    // Runs parallel to query.order but without table prefixes and in upper case: CLIENTS.Name in
    // the statement is NAME here.
    std::vector<std::string> orderNames;  // the order fields as the rows name them
    // One value per order name, in the same order. They bound the next page in either direction,
    // and an empty page leaves them as they were.
    std::vector<Value> firstKey, lastKey;  // order values of the page's first and last rows
    bool placeholder = false;              // the page shows column headers, not rows
    // 0 means there is no current row; Skip and Select then refuse to act.
    std::int64_t at = 0;                   // the current row of the page (from 1)
    // Set before the count is run, so the total is asked for once per state.
    bool counted = false;
};

// Null until New has put a state into hBrw, or when that member holds another kind of handle. The
// member owns the state; the pointer is only borrowed from it.
BrowseState* stateOf(const Value& self) {
    const Value& h = listMember(self, "hBrw");
    return h.isPointer() ? dynamic_cast<BrowseState*>(&h.handle()) : nullptr;
}
// The cursor belongs to the oTable member, which readPage replaces. A pointer taken before a page
// read must be fetched again after it.
table::CursorHandle* pageOf(const Value& self) { return table::cursorHandleOf(listMember(self, "oTable")); }

// Cuts at the last dot, so a schema prefix goes as well: "db.clients.name " gives "NAME".
std::string bareName(std::string_view field) {
    const std::size_t dot = field.rfind('.');
    return upperText(trimmed(dot == std::string_view::npos ? field : field.substr(dot + 1)));
}

// A text that starts with a double quote is an expression, evaluated at the time of the call. A
// result that is not text becomes empty, which makes prepare leave that join out. Other text comes
// back unchanged.
std::string evalIfQuoted(xbase::Vm& vm, const std::string& text) {
    const std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '"') {
        const Value r = common::macroEje(vm, Value(std::string(t)));
        return r.isText() ? std::string(r.text()) : std::string();
    }
    return text;
}

// The table's primary key fields, read from the server's catalogue.
std::string primaryKeyOf(xbase::Vm& vm, const std::string& table, const Value& connection) {
    const table::SqlBuilder sql = table::sqlBuilder(vm);
    // ORDINAL_POSITION keeps the columns of a composite key in key order, so a key over A and B
    // gives "A,B". A table without a primary key or a failed read gives empty text, and prepare
    // then falls back to cPrimary.
    const Value cursor = table::openQuiet(
        vm,
        "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
            sql.literal(Value(table)) + " AND CONSTRAINT_NAME='PRIMARY' ORDER BY ORDINAL_POSITION",
        table::connectionArg(vm, connection, table));
    std::string out;
    if (table::CursorHandle* h = table::cursorHandleOf(cursor)) {
        const auto& rows = h->cursor.rows();
        for (std::size_t r = 0; r < rows.rowCount(); ++r)
            out += (out.empty() ? "" : ",") + std::string(trimmed(rows.cellText(r, 0)));
    }
    // Stands outside the handle test so that an object without a cursor handle is ended too.
    if (cursor.isObject()) vm.send(cursor, "End");
    return out;
}

// The order values of a page row (from 0).
std::vector<Value> keyOfRow(const BrowseState& st, const table::ResultBuffer& rows, std::size_t row) {
    std::vector<Value> key;
    for (const std::string& name : st.orderNames) {
        const int f = rows.fieldIndex(name);
        // A name the result does not have still takes its place as nil, which keeps the key
        // parallel to orderNames.
        key.push_back(f < 0 ? Value() : rows.cell(row, static_cast<std::size_t>(f)));
    }
    return key;
}

// pageStatement takes its bounds as SQL text, one literal per order field. An empty key gives an
// empty list, which is how the first and last pages are asked for.
std::vector<std::string> literals(xbase::Vm& vm, const std::vector<Value>& key) {
    const table::SqlBuilder sql = table::sqlBuilder(vm);
    std::vector<std::string> out;
    for (const Value& v : key) out.push_back(sql.literal(v));
    return out;
}

// Row values follow the column order of the result, not that of aCols.
Value pageRows(const table::ResultBuffer& rows) {
    Value data = Value::newArray(0);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        Value row = Value::newArray(0);
        for (const Value& v : rows.row(r)) row.array().push(v);
        data.array().push(row);
    }
    return data;
}

// Decides first whether there are rows, because the keys are read from row 0 and from row count
// minus one, which exist only on a page that is not empty.
void publishPage(const Value& self, BrowseState& st, const table::ResultBuffer& rows) {
    st.placeholder = rows.rowCount() == 0;
    if (!st.placeholder) {
        st.firstKey = keyOfRow(st, rows, 0);
        st.lastKey = keyOfRow(st, rows, rows.rowCount() - 1);
        // Only the leading order value is shown in cDesde and cHasta; the full keys stay in the
        // state. Taking the front needs at least one order name, so prepare must have run before a
        // page with rows is published.
        listMember(self, "cDesde") = st.firstKey.front();
        listMember(self, "cHasta") = st.lastKey.front();
        listMember(self, "aData") = pageRows(rows);
        return;
    }
    // An empty page shows two rows repeating the column headers.
    Value data = Value::newArray(0);
    for (int n = 0; n < 2; ++n) {
        Value row = Value::newArray(0);
        const Value& cols = listMember(self, "aCols");
        if (cols.isArray())
            for (const Value& c : cols.array().items()) row.array().push(listMember(c, "cHeader"));
        data.array().push(row);
    }
    listMember(self, "aData") = data;
}

// Reads one page in the given direction; false when the statement failed.
// A page read backwards arrives last row first and is put in order.
bool readPage(xbase::Vm& vm, const Value& self, BrowseState& st, PageDirection dir, const std::vector<Value>& bound) {
    const std::string sql = pageStatement(st.query, dir, literals(vm, bound));
    // The statement goes to the setting and to the file before it is run, so both also hold a
    // statement that then fails.
    kit::ZxSettings(vm).set("cSqlBrw", Value(sql));
    common::zxWrite(platform::pathToText(platform::resolvePath("TEMP\\" + listMemberText(self, "cName") + ".SQL")), sql);
    Value cursor = table::openQuiet(vm, sql, listMember(self, "oDb"));
    table::CursorHandle* h = table::cursorHandleOf(cursor);
    // A result without columns counts as a failure. One with columns but no rows goes on and
    // becomes the placeholder page.
    if (h == nullptr || h->cursor.rows().fieldCount() == 0) {
        // The statement failed (its table gone, the server away): a page
        // shown stays as it is; with none yet there are no rows to show.
        if (cursor.isObject()) vm.send(cursor, "End");
        if (!listMember(self, "oTable").isObject()) {
            // An empty buffer has no rows, so this publishes the header rows and marks the page as
            // a placeholder.
            publishPage(self, st, table::ResultBuffer());
            listMember(self, "lEof") = Value(true);
        }
        return false;
    }
    auto& rows = h->cursor.rows();
    if (dir == PageDirection::Before || dir == PageDirection::Last) {
        std::vector<std::size_t> order(rows.rowCount());
        // For three rows the order becomes 2, 1, 0. This has to happen before publishPage, which
        // takes row 0 as the first key and the last row as the last key.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
        rows.permute(order);
    }
    h->cursor.goTop();
    // The old cursor is ended only now that the new one is known to be good; ending it earlier
    // would leave nothing to show after a failed read.
    if (const Value old = listMember(self, "oTable"); old.isObject()) vm.send(old, "End");
    listMember(self, "oTable") = cursor;
    publishPage(self, st, rows);
    showPageOptions(vm, self);
    // A short page means the rows ran out in the direction read: 9 rows with a limit of 13 set
    // lEof, while a full page clears it even if nothing follows. A limit of 0 or less reads
    // everything, and lEof stays false.
    listMember(self, "lEof") = Value(st.query.limit > 0 && static_cast<long>(rows.rowCount()) < st.query.limit);
    return true;
}

// A page read only to see whether it has rows: the key rows of a step.
std::int64_t countRows(xbase::Vm& vm, const Value& self, BrowseState& st, PageDirection dir,
                       const std::vector<Value>& bound, long limit) {
    // Works on a copy, so the page's own limit is untouched. A failed read counts as 0 rows, which
    // Skip takes as the end of the data.
    PagedQuery probe = st.query;
    probe.limit = limit;
    const Value cursor = table::openQuiet(vm, pageStatement(probe, dir, literals(vm, bound)), listMember(self, "oDb"));
    std::int64_t n = 0;
    if (table::CursorHandle* h = table::cursorHandleOf(cursor)) n = h->cursor.recCount();
    if (cursor.isObject()) vm.send(cursor, "End");
    return n;
}

void countOnce(xbase::Vm& vm, const Value& self, BrowseState& st) {
    // Without a limit there are no pages to count. The flag stays unset in that case, so a limit
    // given later still gets its count.
    if (st.counted || st.query.limit <= 0) return;
    st.counted = true;
    const Value n = table::firstValueOf(vm, countStatement(st.query), listMember(self, "oDb"));
    const double count = n.isNumber() ? n.num() : 0;
    listMember(self, "nCount") = Value::integer(static_cast<std::int64_t>(count));
    // Rounded up so that a partly filled page counts: 30 rows at 13 a page are 2.3, hence 3 pages.
    listMember(self, "nPages") = Value::integer(static_cast<std::int64_t>(std::ceil(count / static_cast<double>(st.query.limit))));
    // Starts at 0 because BuildArray adds 1 after reading the first page.
    listMember(self, "nPage") = Value::integer(0);
}

// The row the user moved to in the grid becomes the browse's row.
void syncFromGrid(xbase::Vm& vm, const Value& self, BrowseState& st, table::CursorHandle& page) {
    // The grid can be moved without a Skip, so its row is asked for before the current one is
    // used. A row outside the page is ignored, and so are the two header rows of a placeholder,
    // which stand for no data.
    const std::int64_t row = browseGridRow(vm, self);
    if (!st.placeholder && row >= 1 && row <= page.cursor.recCount()) st.at = row;
}

void stepPage(const Value& self, int by) {
    const Value& p = listMember(self, "nPage");
    listMember(self, "nPage") = Value::integer((p.isNumber() ? p.int64() : 0) + by);
}

// ---- messages ------------------------------------------------------------------------------

std::string fieldOf(const Value& a) { return a.isText() ? std::string(trimmed(a.text())) : std::string(); }

void brwSetJoin(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string joinedTable = upperText(fieldOf(a[1]));
    const std::string main = upperText(a.isText(2) ? std::string(a.text(2)) : listMemberText(a.self(), "cTabla"));
    const std::string kind = a.isText(3) && !trimmed(a.text(3)).empty() ? std::string(trimmed(a.text(3))) : "INNER";
    // Both names are put into the SQL text as they are, so they must first pass as plain names;
    // the field names below get the same test.
    if (!isSqlName(joinedTable) || !isSqlName(main)) return a.ret(Value(false));
    const Value& links = db::DataDictionary::of(vm).linkList();
    if (!links.isArray()) return a.ret(Value(false));
    for (const Value& link : links.array().items()) {
        // Array positions count from 1. After this test elements 1 to 3 exist and the first is
        // text.
        if (!link.isArray() || link.array().size() < 3 || !link.array().at(1).isText()) continue;
        if (upperText(trimmed(link.array().at(1).text())) != main + "." + joinedTable) continue;
        const auto master = splitNames(link.array().at(2).isText() ? link.array().at(2).text() : "");
        const auto dependent = splitNames(link.array().at(3).isText() ? link.array().at(3).text() : "");
        // Fields are paired by position, so both lists need the same length. Master fields ID and
        // YEAR with dependent fields CLI and YEAR, for CLIENTS and ORDERS, give
        // CLIENTS.ID=ORDERS.CLI AND CLIENTS.YEAR=ORDERS.YEAR.
        if (master.empty() || master.size() != dependent.size()) return a.ret(Value(false));
        std::string cond;
        for (std::size_t i = 0; i < master.size(); ++i) {
            if (!isSqlName(master[i]) || !isSqlName(dependent[i])) return a.ret(Value(false));
            cond += (cond.empty() ? "" : " AND ") + main + "." + master[i] + "=" + joinedTable + "." + dependent[i];
        }
        Value& joins = listMember(a.self(), "aJoin");
        if (!joins.isArray()) joins = Value::newArray(0);
        // Only collected here; the join reaches the query when prepare next runs.
        joins.array().push(Value(" " + kind + " JOIN " + joinedTable + " ON " + cond));
        return a.ret(Value(true));
    }
    a.ret(Value(false));
}

// AddCol(field, header, width, picture, total, view, text colour, font): appends a column to aCols
// and answers it, so the caller can change it further.
void brwAddCol(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value col = vm.send(vm.call("TBRWCOL"), "New");
    listMember(col, "cField") = a[1];
    listMember(col, "cHeader") = a[2];
    if (a.isNumber(3)) listMember(col, "nWidth") = a[3];
    else if (a.isText(3) && !trimmed(a.text(3)).empty()) {
        // New passes the width as text from the definition. The leading digits count, so "12 x"
        // gives 12; text without a number throws and leaves nWidth nil.
        try {
            listMember(col, "nWidth") = Value::integer(std::stoll(std::string(trimmed(a.text(3)))));
        } catch (...) {
        }
    }
    listMember(col, "cPicture") = a[4];
    // From here on, an argument of another type is replaced by the same default the class
    // declares.
    listMember(col, "lTotal") = Value(a.isLogical(5) && a[5].logical());
    listMember(col, "cView") = a.isText(6) ? a[6] : Value("");
    listMember(col, "nClrText") = a.isNumber(7) ? a[7] : Value::integer(0);
    listMember(col, "cFont") = a.isText(8) ? a[8] : Value("");
    Value& cols = listMember(a.self(), "aCols");
    if (!cols.isArray()) cols = Value::newArray(0);
    cols.array().push(col);
    a.ret(col);
}

// New(file, title, extra condition, connection, where, extra join)
void brwNew(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // A fresh state drops the kept keys, the settled order and the row count, so paging starts
    // over.
    listMember(self, "hBrw") = Value(xbase::Rc<xbase::Handle>(new BrowseState()));
    listMember(self, "oDb") = a[4];
    const std::string file = a.isText(1) ? std::string(trimmed(a.text(1))) : std::string();
    const LoadedList loaded = loadListDefinition(vm, file);
    const ListDefinition d = ListDefinition::parse(loaded.text);
    listMember(self, "cFileBrw") = Value(loaded.file);
    {
        // Strips the folder, with either slash, and the extension: LISTS\CLIENTS.TXT gives
        // CLIENTS. readPage names its statement file after this.
        std::string bare = file.substr(file.find_last_of("\\/") == std::string::npos ? 0 : file.find_last_of("\\/") + 1);
        if (const std::size_t dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
        listMember(self, "cName") = Value(bare);
    }
    listMember(self, "cTitle") = a.isText(2) && !trimmed(a.text(2)).empty() ? a[2] : Value(d.text("TITLE"));
    const std::string table = upperText(trimmed(d.text("TABLE")));
    listMember(self, "cTabla") = Value(table);
    listMember(self, "cSelect") = Value(trimmed(d.text("SELECT")).empty() ? std::string("*") : d.text("SELECT"));
    std::string inner = d.text("INNER");
    // The caller's join goes in front of the definition's own.
    if (a.isText(6) && !trimmed(a.text(6)).empty()) inner = std::string(a.text(6)) + " " + inner;
    listMember(self, "cInner") = Value(inner);
    for (int n = 2; n <= 5; ++n) listMember(self, "cInner" + std::to_string(n)) = Value(d.text("INNER" + std::to_string(n)));
    listMember(self, "cPrgBrw") = Value(d.text("PRGBRW"));
    // Only the type is tested, so an empty text from the caller also replaces the definition's
    // WHERE.
    std::string where = a.isText(5) ? std::string(a.text(5)) : d.text("WHERE");
    // A leading & marks an expression whose result is the condition. A result that is not text
    // leaves no condition.
    if (!where.empty() && where.front() == '&') {
        const Value r = common::macroEje(vm, Value(where.substr(1)));
        where = r.isText() ? std::string(r.text()) : std::string();
    }
    std::string extra = a.isText(3) ? std::string(trimmed(a.text(3))) : std::string();
    std::string fixed;
    // With where A=1 and extra B=2 this gives A=1 AND B=2. An extra that holds a join goes in
    // front instead, since SQL takes joins before conditions. If only one of the two is given, it
    // stands alone.
    if (!extra.empty() && !trimmed(where).empty())
        fixed = extra.find(" JOIN ") != std::string::npos ? extra + " AND " + where : where + " AND " + extra;
    else fixed = !extra.empty() ? extra : where;
    listMember(self, "cWhere") = Value(where);
    // cWhere keeps the where part alone; cWhere_ is the combined text that prepare and Select use.
    listMember(self, "cWhere_") = Value(fixed);
    listMember(self, "cGroupBy") = Value(d.text("GROUP BY"));
    listMember(self, "cHaving") = Value(d.text("HAVING"));
    listMember(self, "cOrder") = Value(std::string(trimmed(d.text("ORDER BY"))));
    // Both start from ORDER BY but serve different ends: cOrder sorts the pages, while cPrimary
    // names the fields Select builds its key from.
    listMember(self, "cPrimary") = Value(std::string(trimmed(d.text("ORDER BY"))));
    // Reads a numeric entry, cutting decimals: "12.7" gives 12. A missing, blank or unreadable
    // entry gives the fallback.
    const auto number = [&](std::string_view key, std::int64_t otherwise) {
        const auto v = d.value(key);
        if (!v || trimmed(*v).empty()) return otherwise;
        try {
            return static_cast<std::int64_t>(std::stod(std::string(trimmed(*v))));
        } catch (...) {
            return otherwise;
        }
    };
    listMember(self, "nLimit") = Value::integer(number("LIMIT", 13));
    listMember(self, "nWidth") = Value::integer(number("WIDTH", 30));
    listMember(self, "nHeight") = Value::integer(number("HEIGHT", 20));
    listMember(self, "nRow") = Value::integer(number("TOP", 10));
    listMember(self, "nCol") = Value::integer(number("LEFT", 10));
    listMember(self, "lTotal") = Value(d.logical("LTOTAL"));
    listMember(self, "lFullSize") = Value(d.logical("LFULLSIZE"));
    listMember(self, "lVScroll") = Value(d.logical("LVSCROLL"));
    listMember(self, "lHScroll") = Value(d.logical("LHSCROLL"));
    if (d.isSet("HELP")) kit::ZxSettings(vm).set("cHelpTopic", Value(d.text("HELP")));
    for (int n = 1; n <= 30; ++n) {
        // Keys run from COL01 to COL30 with two digits. An entry lacking its header or field is
        // skipped, so the numbering may have gaps.
        const std::string key = std::string("COL") + (n < 10 ? "0" : "") + std::to_string(n);
        const std::string header = d.text(key + "_HEADER"), field = d.text(key + "_FIELD");
        if (trimmed(header).empty() || trimmed(field).empty()) continue;
        // The header may stand for a value looked up at run time; when that yields no text, the
        // header is used as written.
        const Value h = common::getFromVar(vm, Value(header));
        vm.send(self, "AddCol",
                {Value(std::string(trimmed(field))), h.isText() ? h : Value(header), Value(d.text(key + "_WIDTH")),
                 Value(d.text(key + "_PICTURE")), Value(d.logical(key + "_TOTAL")), Value(d.text(key + "_VIEW")),
                 Value::integer(number(key + "_CLRTEXT", 0)), Value(d.text(key + "_FONT"))});
    }
    for (const char* kind : {"JOIN", "LEFTJOIN"})
        for (int n = 1; n <= 10; ++n) {
            const std::string joined(trimmed(d.text(std::string(kind) + (n < 10 ? "0" : "") + std::to_string(n))));
            // A table already named in the combined condition is not joined again from here.
            if (joined.empty() || upperText(fixed).find(upperText(joined)) != std::string::npos) continue;
            // The answer is not looked at: a table the dictionary has no link for is simply left
            // out of the joins.
            vm.send(self, "SetJoin", {Value(joined), Value(table), Value(std::string(kind) == "JOIN" ? "INNER" : "LEFT")});
        }
    a.ret(self);
}

// Prepares the query from the members (once per BuildArray, cheap).
bool prepare(xbase::Vm& vm, const Value& self, BrowseState& st) {
    // A false answer means a message has been shown and the query must not be run.
    const std::string table = listMemberText(self, "cTabla");
    if (!isSqlName(table)) {
        common::showMensajeErr(vm, std::string("Tabla no válida: "_w) + table);
        return false;
    }
    std::string order = listMemberText(self, "cOrder");
    if (trimmed(order).empty()) {
        const Value& cols = listMember(self, "aCols");
        // The order is taken from cOrder, else from the first column's field, else from cPrimary.
        if (cols.isArray() && cols.array().size() > 0) order = fieldOf(listMember(cols.array().at(1), "cField"));
    }
    if (trimmed(order).empty()) order = listMemberText(self, "cPrimary");
    std::string joins;
    for (int n = 1; n <= 5; ++n) {
        const std::string key = n == 1 ? "cInner" : "cInner" + std::to_string(n);
        // Only cInner and cInner2 may be quoted expressions; cInner3 to cInner5 go into the
        // statement as written.
        const std::string part = n <= 2 ? evalIfQuoted(vm, listMemberText(self, key)) : listMemberText(self, key);
        if (!trimmed(part).empty()) joins += (joins.empty() ? "" : " ") + std::string(trimmed(part));
    }
    if (const Value& aj = listMember(self, "aJoin"); aj.isArray())
        for (const Value& j : aj.array().items())
            if (j.isText()) joins += "\r\n" + std::string(j.text());
    // Settled once because firstKey and lastKey hold values for exactly these fields; another list
    // in mid-paging would no longer match its bounds. It also spares a catalogue read on later
    // calls.
    if (st.query.order.empty()) {
        std::string key = primaryKeyOf(vm, table, listMember(self, "oDb"));
        if (key.empty()) key = listMemberText(self, "cPrimary");
        // The key is handed over with the order because paging by bounds needs rows that can be
        // told apart. Ordered by CITY alone, a page ending inside a city could not say which of
        // that city's rows were already shown.
        std::vector<std::string> fields = uniqueOrder(order, key);
        for (const std::string& f : fields)
            if (!isNameList(f)) {
                common::showMensajeErr(vm, std::string("Campo no válido: "_w) + f);
                return false;
            }
        st.orderNames.clear();
        for (std::string& f : fields) {
            // The bare name is taken before the prefix is added, since the rows name their columns
            // without it.
            st.orderNames.push_back(bareName(f));
            // With joins, a column name may exist in more than one table and SQL would call it
            // ambiguous, so NAME becomes CLIENTS.NAME. Names that already carry a prefix are kept.
            if (f.find('.') == std::string::npos && !joins.empty()) f = table + "." + f;
        }
        st.query.order = fields;
    }
    const std::string select = trimmed(listMemberText(self, "cSelect")).empty() ? "*" : listMemberText(self, "cSelect");
    st.query.table = table;
    st.query.joins = joins;
    st.query.head = "SELECT " + select + " FROM " + table + (joins.empty() ? "" : " " + joins);
    std::string cond = listMemberText(self, "cWhere_");
    cond = killWhere(cond);
    st.query.condition = cond;
    st.query.groupBy = listMemberText(self, "cGroupBy");
    st.query.having = listMemberText(self, "cHaving");
    const Value& lim = listMember(self, "nLimit");
    // A limit that is not a number falls back to 13, the class default; 0 or less means no paging.
    st.query.limit = lim.isNumber() ? static_cast<long>(lim.int64()) : 13;
    return true;
}

// BuildArray(lNext, lRefresh, lBottom)
void brwBuildArray(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    BrowseState* st = stateOf(self);
    // Answers a new empty array here, whereas a failed read further down answers the page already
    // in aData.
    if (st == nullptr || !prepare(vm, self, *st)) return a.ret(Value::newArray(0));
    // Forward unless the caller passes false.
    const bool next = !a.isLogical(1) || a[1].logical();
    countOnce(vm, self, *st);
    PageDirection dir = PageDirection::First;
    std::vector<Value> bound;
    // Going on needs a page with rows, a kept key and a current row; otherwise the first page is
    // read, whichever direction was asked. Setting cHasta to nil thus makes the next forward call
    // start from the top.
    if (!st->placeholder && next && !st->lastKey.empty() && listMember(self, "cHasta").isNil() == false && st->at > 0) {
        dir = PageDirection::After;
        bound = st->lastKey;
    } else if (!st->placeholder && !next && !st->firstKey.empty() && st->at > 0) {
        dir = PageDirection::Before;
        bound = st->firstKey;
    }
    // After a failed read nPage and the current row stay as they were, in step with the page still
    // shown.
    if (!readPage(vm, self, *st, dir, bound)) return a.ret(listMember(self, "aData"));
    if (!st->placeholder && st->query.limit > 0) stepPage(self, next ? 1 : -1);
    const std::int64_t rows = st->placeholder ? 0 : pageOf(self)->cursor.recCount();
    // With lBottom the last row becomes current, so a caller paging upwards can land next to the
    // rows it came from. A placeholder has no current row.
    st->at = rows == 0 ? 0 : (a.isLogical(3) && a[3].logical() ? rows : 1);
    if (a.isLogical(2) && a[2].logical()) showBrowsePage(vm, self, st->at);
    a.ret(listMember(self, "aData"));
}

// Skip(count): one row, crossing page borders; answers the rows moved.
void brwSkip(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    BrowseState* st = stateOf(self);
    table::CursorHandle* page = pageOf(self);
    // Without a page of real rows there is nothing to move in, and the answer is 0 rows moved.
    if (st == nullptr || page == nullptr || st->placeholder || st->at == 0) return a.ret(Value::integer(0));
    syncFromGrid(vm, self, *st, *page);
    const std::int64_t want = a.isNumber(1) ? a[1].int64() : 1;
    std::int64_t moved = 0;

    // One row per turn. Leaving the loop early keeps the moves made so far, so the answer may be
    // smaller than the count asked for. Without a limit the page already holds all rows, and its
    // edge is the end.
    for (std::int64_t i = 0; i < std::abs(want); ++i) {
        const std::int64_t rows = page->cursor.recCount();
        if (want > 0 && st->at < rows) ++st->at;
        else if (want < 0 && st->at > 1) --st->at;
        else if (st->query.limit <= 0) break;
        else if (want > 0) {
            // The window moves down by one row: the page after its first row.
            if (countRows(vm, self, *st, PageDirection::After, st->lastKey, 1) == 0) break;
            // With a limit of 3 and rows 5, 6, 7 shown, moving down from 7 reads the page after 5:
            // rows 6, 7, 8, with 8 current. The probe for a row after 7 comes first, because at
            // the end of the data this read would give a short page of 6 and 7.
            if (!readPage(vm, self, *st, PageDirection::After, st->firstKey)) break;
            // readPage has ended the cursor this pointer came from.
            page = pageOf(self);
            st->at = page->cursor.recCount();
        } else {
            // The window moves up by one row: the page before its last row.
            if (countRows(vm, self, *st, PageDirection::Before, st->firstKey, 1) == 0) break;
            // The mirror case: from row 5 of 5, 6, 7 the page before 7 is 4, 5, 6, and 4 becomes
            // current.
            if (!readPage(vm, self, *st, PageDirection::Before, st->lastKey)) break;
            page = pageOf(self);
            st->at = 1;
        }
        ++moved;
    }
    // The page's cursor and nAt follow the state, also when nothing moved, because the grid may
    // have changed the row.
    page->cursor.goTo(st->at);
    listMember(self, "nAt") = Value::integer(st->at);
    if (moved != 0) showBrowsePage(vm, self, st->at);
    // Signed like the request: asked for -3 with two rows above, it answers -2.
    a.ret(Value::integer(want < 0 ? -moved : moved));
}

// Reads the last page directly, without going through those between, and makes its last row
// current. A failed read answers false and leaves the page number and row alone.
void brwBottom(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    BrowseState* st = stateOf(self);
    if (st == nullptr || !prepare(vm, self, *st)) return a.ret(Value(false));
    countOnce(vm, self, *st);
    // Without a limit the first page is already the whole result, so it is read in the normal
    // direction.
    if (!readPage(vm, self, *st, st->query.limit > 0 ? PageDirection::Last : PageDirection::First, {}))
        return a.ret(Value(false));
    // Relies on countOnce above having worked out nPages.
    listMember(self, "nPage") = listMember(self, "nPages");
    table::CursorHandle* page = pageOf(self);
    st->at = st->placeholder ? 0 : page->cursor.recCount();
    page->cursor.goTo(st->at);
    listMember(self, "nAt") = Value::integer(st->at);
    showBrowsePage(vm, self, st->at);
    a.ret(Value(true));
}

// The value of a field in the current row of the page.
Value currentValue(const Value& self, const BrowseState& st, std::string_view field) {
    // Nil stands for no page, a placeholder, no current row or a field the result lacks. The field
    // may carry a table prefix.
    table::CursorHandle* page = pageOf(self);
    if (page == nullptr || st.placeholder || st.at < 1) return Value();
    const int f = page->cursor.rows().fieldIndex(bareName(field));
    if (f < 0) return Value();
    // The current row counts from 1, the buffer from 0.
    return page->cursor.rows().cell(static_cast<std::size_t>(st.at - 1), static_cast<std::size_t>(f));
}

// Text form of a key part, used when a composite key is joined into one value. Values other than
// text, numbers and logicals give empty text.
std::string asText(const Value& v) {
    if (v.isText()) return std::string(trimmed(v.text()));
    if (v.isNumber()) {
        // to_string writes six decimals, so the trailing zeros are cut: 12.500000 becomes 12.5 and
        // 7.000000 becomes 7.
        std::string t = std::to_string(v.num());
        if (t.find('.') != std::string::npos) {
            while (!t.empty() && t.back() == '0') t.pop_back();
            if (!t.empty() && t.back() == '.') t.pop_back();
        }
        return t;
    }
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return std::string();
}

// Takes the current row as the user's choice: leaves its condition in the settings and its key in
// uSelect, then ends the browse. Without a current row it answers false and the browse stays open.
void brwSelect(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    BrowseState* st = stateOf(self);
    if (st != nullptr && pageOf(self) != nullptr) syncFromGrid(vm, self, *st, *pageOf(self));
    if (st == nullptr || st->placeholder || st->at < 1) return a.ret(Value(false));
    const table::SqlBuilder sql = table::sqlBuilder(vm);
    Value picked;
    // Starts from the browse's own condition, so the result finds the chosen row under the same
    // filter.
    std::string cond = killWhere(listMemberText(self, "cWhere_"));
    for (const std::string& field : splitNames(listMemberText(self, "cPrimary"))) {
        const std::string name = bareName(field);
        bool shown = false;
        // When columns are defined, a key field must be one of them; without columns it is enough
        // that the result has it.
        if (const Value& cols = listMember(self, "aCols"); cols.isArray() && cols.array().size() > 0) {
            for (const Value& c : cols.array().items())
                if (bareName(fieldOf(listMember(c, "cField"))) == name) shown = true;
        } else {
            shown = pageOf(self)->cursor.rows().fieldIndex(name) >= 0;
        }
        if (!shown || !isNameList(field)) {
            common::showMensajeErr(vm, field + " No Encontrado en Columna");
            // The missing field is reported and left out of both the key and the condition; the
            // remaining fields still count.
            continue;
        }
        const Value v = currentValue(self, *st, name);
        // A single key field keeps its type, while several are joined as text: 12 and "A" give
        // "12A".
        picked = picked.isNil() ? v : Value(asText(picked) + asText(v));
        cond += (cond.empty() ? "" : " AND ") + field + sql.where("=", v);
    }
    kit::ZxSettings s(vm);
    s.set("cWhere", Value(cond));
    s.set("cWhereBrw", Value(cond));
    s.set("cBrwPagGet", picked);
    // Set before End is sent, since ZXBRWPAG looks at lSelect and uSelect once the browse has
    // closed.
    listMember(self, "uSelect") = picked;
    listMember(self, "lSelect") = Value(true);
    vm.send(self, "End");
    a.ret(Value(true));
}

// May be sent twice, by Select and again by ZXBRWPAG: the members are cleared, so the second time
// finds nothing to end. The state and aData stay.
void brwEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    if (const Value t = listMember(self, "oTable"); t.isObject()) vm.send(t, "End");
    listMember(self, "oTable") = Value();
    if (const Value dlg = listMember(self, "oDlg"); dlg.isObject() && xbase::hasMessage(dlg, "End")) {
        // Cleared before the dialog is told to end, so an End coming back from the dialog does not
        // reach it again.
        listMember(self, "oDlg") = Value();
        vm.send(dlg, "End");
    }
    a.ret(Value(true));
}

// ZXBRWPAG(file, get, @value, key field, lAlways, extra condition, title,
// connection, where, extra join)
void fnZxBrwPag(Args& a) {
    // Answers true only when the given value was found and no browse was needed. After a browse
    // the answer is false even if a row was picked; the choice travels through the third argument
    // and the get.
    xbase::Vm& vm = a.vm();
    kit::ZxSettings s(vm);
    Value connection = a[8];
    s.set("lLbxRun", Value(false));
    const bool always = a.isLogical(5) && a[5].logical();
    const Value brw = vm.send(vm.call("TZXBRWPAG"), "New", {a[1], a[7], a.isText(6) ? a[6] : Value(""), connection, a[9], a[10]});
    const std::string key = a.isText(4) && !trimmed(a.text(4)).empty() ? std::string(trimmed(a.text(4))) : listMemberText(brw, "cPrimary");
    const Value get = a[2];
    Value value = a[3];
    // The value passed in comes first; the get is asked only when that is nil.
    if (value.isNil() && get.isObject() && xbase::hasMessage(get, "VarGet")) value = vm.send(get, "VarGet");
    const std::string table = listMemberText(brw, "cTabla");
    const bool filled = !(value.isNil() || (value.isText() && trimmed(value.text()).empty()));
    // The direct look-up handles a single key field only. A composite key, like an empty value,
    // goes straight to the browse.
    if (filled && isSqlName(table) && isNameList(key) && splitNames(key).size() == 1) {
        const std::string where = key + table::sqlBuilder(vm).where("=", value);
        const std::string sql = "SELECT " + key + " FROM " + table + " WHERE " + where + " LIMIT 1";
        s.set("cSqlBrw", Value(sql));
        // Stays set when the value is found, so the caller can read that row with it.
        s.set("cWhere", Value(where));
        common::zxWrite(platform::pathToText(platform::resolvePath("TEMP\\ZXBRWPAG_" + table + ".SQL")), sql);
        const Value cursor = table::openQuiet(vm, sql, connection.isObject() ? connection : listMember(brw, "oDb"));
        const table::CursorHandle* h = table::cursorHandleOf(cursor);
        const bool found = h != nullptr && h->cursor.recCount() > 0;
        if (cursor.isObject()) vm.send(cursor, "End");
        // With lAlways the browse opens even though the value exists.
        if (found && !always) {
            vm.send(brw, "End");
            return a.ret(Value(true));
        }
    }
    listMember(brw, "oGet") = get;
    vm.send(brw, "Run");
    // Covers a browse closed without a choice; after Select the members are already cleared.
    vm.send(brw, "End");
    if (listMember(brw, "lSelect").logical()) {
        const Value picked = listMember(brw, "uSelect");
        // Written only when the caller passed the third argument by reference.
        if (Value* ref = a.ref(3)) *ref = picked;
        // The get takes the key, checks its when-condition again, shows
        // it, takes the focus and receives Enter (the user goes on from it).
        if (get.isObject() && xbase::hasMessage(get, "VarPut")) {
            vm.send(get, "VarPut", {picked});
            if (xbase::hasMessage(get, "ForWhen")) vm.send(get, "ForWhen");
            if (xbase::hasMessage(get, "Refresh")) vm.send(get, "Refresh");
            if (xbase::hasMessage(get, "SetFocus")) vm.send(get, "SetFocus");
            if (xbase::hasMessage(get, "KeyDown")) vm.send(get, "KeyDown", {Value::integer(13)});
        }
    }
    a.ret(Value(false));
}

}  // namespace

// Declares the column and browse classes with their defaults, then the function. The native
// methods reach these members by name, so a name changed here must change there too.
void registerPagedBrowse(xbase::Registry& reg) {
    const Value nil;
    auto col = reg.defineClass("TBRWCOL");
    for (const char* name : {"cField", "cHeader", "cPicture", "nWidth"}) col.data(name, nil);
    col.data("lTotal", Value(false)).data("cView", Value("")).data("nClrText", Value::integer(0)).data("cFont", Value(""));
    col.method("New", [](Args& a) { a.ret(a.self()); });

    auto cls = reg.defineClass("TZxBrwPag");
    // These start as nil, which the code tests for: no hBrw means no state, no oTable means no
    // page yet, and a nil cHasta means paging from the top.
    for (const char* name : {"cFileBrw", "cName", "cTitle", "cTabla", "cSelect", "cWhere_", "cHaving", "cGroupBy",
                             "cOrder", "cDesde", "cHasta", "oDb", "oDlg", "oBrw", "oTable", "oGet", "oBar", "bValid",
                             "bLDblClick", "bRClicked", "bFor", "hBrw", "uSelect", "nCount", "nAt"})
        cls.data(name, nil);
    for (const char* name : {"cInner", "cInner2", "cInner3", "cInner4", "cInner5", "cPrgBrw", "cWhere", "cPrimary"})
        cls.data(name, Value(""));
    // The same figures New falls back to when a definition leaves the entry out.
    cls.data("nRow", Value::integer(10)).data("nCol", Value::integer(10)).data("nWidth", Value::integer(30))
        .data("nHeight", Value::integer(20)).data("nLimit", Value::integer(13)).data("nPages", Value::integer(0))
        .data("nPage", Value::integer(0));
    for (const char* name : {"lHScroll", "lVScroll", "lTotal", "lFullSize", "lEof", "lSelect"}) cls.data(name, Value(false));
    for (const char* name : {"aCols", "aJoin", "aColColor", "aData"}) cls.data(name, Value::newArray(0));
    cls.method("New", &brwNew)
        .method("BuildArray", &brwBuildArray)
        .method("Skip", &brwSkip)
        .method("Bottom", &brwBottom)
        .method("Select", &brwSelect)
        .method("SetJoin", &brwSetJoin)
        .method("AddCol", &brwAddCol)
        .method("Find", [](Args& a) {
            kit::prompter().info("BUSCAR", "");
            a.ret(Value(true));
        })
        .method("End", &brwEnd);
    reg.add("ZXBRWPAG", &fnZxBrwPag);
}

}  // namespace zx::grid
