// Ttable's views of its rows: columns turned into logicals, numbers or
// dates, the column totals, the rows shown in an array browse, and the
// members that hand the cursor to a script program.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "table/rdd_array_browse.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/ttable_members.h"

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

// A field of the cursor by name, or -1 after telling the user.
int convertedField(Args& a, CursorHandle* h) {
    const int f = h != nullptr ? h->cursor.rows().fieldIndex(a.text(1)) : -1;
    if (f < 0)
        kit::prompter().alert(std::string(a.text(1)) + "  no Existe", std::string(a.object().cls().name()));
    return f;
}

// The column takes its new description and values; the member aFields
// follows.
bool retype(Args& a, CursorHandle& h, std::size_t field, FieldInfo info,
            const std::function<Value(const Value&)>& convert) {
    h.cursor.rows().retypeField(field, std::move(info), convert);
    h.cursor.settle();
    member(a, "AFIELDS") = fieldsArray(h.cursor.rows());
    return true;
}

// CTOLOG (field): a text or numeric column becomes logical ("1" or 1 true).
// The converted field's new description: its own with the type, length
// and decimals given; nothing when the column is of none of the types
// converted from (or already of the new type: `done`).
std::optional<FieldInfo> converted(CursorHandle* h, int f, std::string_view fromTypes, char to, std::uint32_t length,
                                   bool& done) {
    done = false;
    if (f < 0) return std::nullopt;
    FieldInfo info = h->cursor.rows().fields()[static_cast<std::size_t>(f)];
    done = info.type == to;
    if (done || fromTypes.find(info.type) == std::string_view::npos) return std::nullopt;
    info.type = to;
    if (length > 0) info.length = length;
    info.decimals = 0;
    return info;
}

bool toLogical(Args& a, CursorHandle* h, int f) {
    bool done = false;
    const std::optional<FieldInfo> info = converted(h, f, "CN", 'L', 1, done);
    if (!info) return done;
    return retype(a, *h, static_cast<std::size_t>(f), *info, [](const Value& v) {
        if (v.isText()) return Value(trimBlanksOf(v.text()) == "1");
        return Value(v.isNumber() && v.num() == 1);
    });
}

// CTONUM (field): a text column becomes numbers (VAL), with as many
// decimals as its texts show.
bool toNumber(Args& a, CursorHandle* h, int f) {
    bool done = false;
    std::optional<FieldInfo> converting = converted(h, f, "CM", 'N', 0, done);
    if (!converting) return done;
    FieldInfo& info = *converting;
    for (std::size_t r = 0; r < h->cursor.rows().rowCount(); ++r) {
        const Value cell = h->cursor.rows().cell(r, static_cast<std::size_t>(f));
        const std::string_view t = trimBlanksOf(cell.text());
        if (const std::size_t dot = t.find('.'); dot != std::string_view::npos)
            info.decimals = std::max(info.decimals, static_cast<int>(t.size() - dot - 1));
    }
    const int decimals = info.decimals;
    return retype(a, *h, static_cast<std::size_t>(f), info, [decimals](const Value& v) {
        return Value::numberDec(xbase::valNumber(trimBlanksOf(v.text())).num(), decimals);
    });
}

// CTOD (field): a text column becomes dates read in the SQL date form.
bool toDate(Args& a, CursorHandle* h, int f) {
    bool done = false;
    const std::optional<FieldInfo> info = converted(h, f, "CM", 'D', 8, done);
    if (!info) return done;
    const std::string form = sqlBuilder(a.vm()).dialect().dateForm;
    return retype(a, *h, static_cast<std::size_t>(f), *info,
                  [&form](const Value& v) { return Value::date(sqlTextToDate(trimBlanksOf(v.text()), form)); });
}

// CTOASLOG: every numeric field of length 1 named LOGIC... becomes logical.
void toLogicals(Args& a) {
    CursorHandle* h = engine(a);
    if (h == nullptr) return a.ret(Value(false));
    for (std::size_t f = 0; f < h->cursor.rows().fieldCount(); ++f) {
        const FieldInfo& info = h->cursor.rows().fields()[f];
        if (info.type == 'N' && info.length == 1 && info.name.starts_with("LOGIC"))
            toLogical(a, h, static_cast<int>(f));
    }
    a.ret(Value(true));
}

// ATOTAL (field): the totals of every column kept in aTotales; the
// field's total answered.
void totals(Args& a) {
    CursorHandle* h = engine(a);
    Value list = Value::newArray(0);
    int at = -1;
    if (h != nullptr) {
        const ResultBuffer& rows = h->cursor.rows();
        at = rows.fieldIndex(a.text(1));
        // No rows: as many zeros as the widest list of totals.
        const std::size_t columns = rows.rowCount() == 0 ? 28 : rows.fieldCount();
        for (std::size_t f = 0; f < columns; ++f) {
            double sum = 0;
            int decimals = 0;
            if (f < rows.fieldCount() && rows.fields()[f].type == 'N') {
                decimals = rows.fields()[f].decimals;
                for (std::size_t r = 0; r < rows.rowCount(); ++r) sum += rows.cell(r, f).num();
            }
            list.array().push(decimals > 0 ? Value::numberDec(sum, decimals) : Value::integer(static_cast<std::int64_t>(sum)));
        }
    }
    member(a, "ATOTALES") = list;
    if (at < 0 || static_cast<std::size_t>(at) >= list.array().size()) return a.ret(Value::integer(0));
    a.ret(list.array().at(static_cast<std::size_t>(at) + 1));
}

// WBrowse (MDI flag, title): the rows copied into an array table and shown.
void browse(Args& a) {
    xbase::Vm& vm = a.vm();
    std::string title;
    if (a.isText(2)) {
        title = std::string(a.text(2));
    } else {
        const Value expanded = common::getFromVar(vm, Value("{oZx:" + std::string(member(a, "CTABLE").text()) + "}"));
        title = "Title: " + std::string(expanded.isText() ? expanded.text() : std::string_view());
    }
    const bool mdi = a.logical(1);
    const Value table = vm.call("TRDDARRAY");
    vm.send(table, "New", {Value(), Value(title), Value(mdi)});
    vm.send(table, "FromCursor", {a.self()});
    vm.send(table, "WBrowse", {Value(title), Value(), Value(), Value(mdi)});
    a.ret(table);
}

template <class F>
void conversion(Args& a, F&& convert) {
    CursorHandle* h = engine(a);
    a.ret(Value(convert(a, h, convertedField(a, h))));
}

}  // namespace

void addCursorViewMembers(xbase::ClassBuilder& cls) {
    cls.method("CTOLOG", [](Args& a) { conversion(a, toLogical); })
        .method("CTONUM", [](Args& a) { conversion(a, toNumber); })
        .method("CTOD", [](Args& a) { conversion(a, toDate); })
        .method("CTOASLOG", &toLogicals)
        .method("ATOTAL", &totals)
        .method("ViewArray", [](Args& a) {
            CursorHandle* h = engine(a);
            a.ret(viewArray(a.vm(), h ? rowsArray(h->cursor.rows()) : Value::newArray(0), member(a, "CTABLE"),
                            Value(), Value(true), Value()));
        })
        .method("WBrowse", &browse)
        .method("BRW", [](Args& a) {
            a.ret(common::runScriptHook(a.vm(), "BRWDINAMICO", {a.self(), Value(), a[1]}).value);
        })
        .method("GETWHERERECORD", [](Args& a) {
            const Value where = common::runScriptHook(a.vm(), "GETWHERERECORD", {a.self(), a[1], a[2]}).value;
            member(a, "CWHERERECORD") = where;
            a.ret(where);
        });
}

}  // namespace zx::table
