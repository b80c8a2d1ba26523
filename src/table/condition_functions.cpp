// Condition texts: GETWHEREAND, ADDWHERE, KILLWHERE, SQLSETWHERE,
// BUILDCONCAT, ONLYFIELDS and CTOKENWHERE. Values reach the text through
// the SQL builder (escaped by the data connection).
#include <string>
#include <vector>

#include "common/convert_value.h"
#include "platform/codec.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

// Decides whether two bounds collapse to one equality. Texts are compared after trimBlanksOf,
// numbers and dates by value. Other pairs must share the type letter and the displayed text, so
// the number 1 and the text "1" differ.
bool sameValue(xbase::Vm& vm, const Value& x, const Value& y) {
    if (x.isText() && y.isText()) return trimBlanksOf(x.text()) == trimBlanksOf(y.text());
    if (x.isNumber() && y.isNumber()) return x.num() == y.num();
    if (x.isDate() && y.isDate()) return x.julian() == y.julian();
    return common::typeLetterOf(x) == common::typeLetterOf(y) &&
           common::displayText(vm, x) == common::displayText(vm, y);
}

// GETWHEREAND (field, from, to, flag default true).
void fnGetWhereAnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const SqlBuilder b = sqlBuilder(vm);
    const std::string field(a.text(1));
    const Value& from = a[2];
    const Value& to = a[3];
    // With both bounds empty the answer is a condition true for every row, which callers can still
    // join with AND. When argument 4 is false the empty values are compared like others.
    if (xbase::isEmptyValue(from) && xbase::isEmptyValue(to) && a.logical(4, true)) return a.ret(Value(" 1=1 "));
    if (sameValue(vm, from, to)) return a.ret(Value(field + b.where("=", from)));
    // An empty text or date bound does not leave the range open: from "" to "M" asks for equality
    // with "M". Zero is a real bound for numbers, so 0 to 10 goes on to the range below.
    if (xbase::isEmptyValue(from) && !from.isNumber()) return a.ret(Value(field + b.where("=", to)));
    if (xbase::isEmptyValue(to) && !to.isNumber()) return a.ret(Value(field + b.where("=", from)));
    a.ret(Value("(" + field + b.where(">=", from) + " AND " + field + b.where("<=", to) + ")"));
}

// ADDWHERE (condition, addition, joiner default " AND ").
void fnAddWhere(Args& a) {
    a.ret(Value(addWhere(a.text(1), a.text(2), a.isText(3) ? a.text(3) : std::string_view(" AND "))));
}

// SQLSETWHERE (SELECT, condition): inserted right after the first WHERE.
void fnSqlSetWhere(Args& a) {
    const std::string sql(a.text(1));
    const std::string condition(a.text(2));
    // The position is found in the upper-case copy but used on the original, so both must have the
    // same length.
    const std::size_t at = platform::cp1252Upper(sql).find(" WHERE ");
    if (at == std::string::npos) return a.ret(Value(sql + " WHERE " + condition));
    // The 7 is the length of " WHERE ". The condition lands directly before the old one and must
    // bring its own joiner: "A=1 AND " put into "SELECT * FROM T WHERE B=2" gives "... WHERE A=1
    // AND B=2".
    a.ret(Value(sql.substr(0, at + 7) + condition + sql.substr(at + 7)));
}

// BUILDCONCAT (field list).
void fnBuildConcat(Args& a) {
    const std::string list(a.text(1));
    // A single field is returned unchanged, as there is nothing to concatenate.
    a.ret(Value(list.find(',') == std::string::npos ? list : " CONCAT(" + list + ")"));
}

// ONLYFIELDS (field list): the names alone, joined by commas.
void fnOnlyFields(Args& a) {
    std::string out;
    for (const std::string& f : splitKeyFields(a.text(1))) out += (out.empty() ? "" : ",") + f;
    a.ret(Value(out));
}

// Keeps empty items so that positions still match the fields: "1,,3" gives three items, and an
// empty text gives one.
std::vector<std::string> commaItems(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        out.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

// CTOKENWHERE (field list, value or comma list of values, table or SELECT, SQL-date flag default true).
void fnCTokenWhere(Args& a) {
    xbase::Vm& vm = a.vm();
    const SqlBuilder b = sqlBuilder(vm);
    std::string list(a.text(1));
    // Accepts a key written as "A+B" by turning it into the list "A,B".
    for (char& c : list)
        if (c == '+') c = ',';
    if (list.find(',') == std::string::npos) return a.ret(Value(std::string(trimBlanksOf(list)) + b.where("=", a[2])));
    const std::string source(a.text(3));
    const std::string sql = platform::cp1252Upper(source).find("SELECT") != std::string::npos
                                ? source
                                : "SELECT * FROM " + std::string(trimBlanksOf(source));
    // The cursor is opened for its field types and lengths; its rows are not read here.
    const Value cursor = openCursor(vm, sql, false);
    const ResultBuffer* rows = rowsOf(cursor);
    const std::string value(a[2].isText() ? std::string(a[2].text()) : common::displayText(vm, a[2]));
    const std::vector<std::string> items = commaItems(value);
    const bool sqlDates = a.logical(4, true);
    std::string out;
    // Two ways of reading the value run side by side: slice moves by the width of C fields, item
    // counts the fields. With C fields 3 and 2 wide, "00112" gives "001" and "12".
    std::size_t slice = 0, item = 0;
    for (const std::string& field : splitKeyFields(list)) {
        const int f = rows ? rows->fieldIndex(field) : -1;
        const FieldInfo* info = f >= 0 ? &rows->fields()[static_cast<std::size_t>(f)] : nullptr;
        std::string pair;
        if (info != nullptr && info->type == 'C') {
            // The bound check matters because substr throws when it starts past the end; a value
            // that is too short gives "".
            const std::string piece = slice < value.size() ? value.substr(slice, info->length) : std::string();
            slice += info->length;
            ++item;
            pair = field + b.where("=", Value(piece));
        } else {
            const std::string raw = item < items.size() ? items[item] : std::string();
            ++item;
            // A field the cursor does not know is treated as text.
            const std::string type = info ? std::string(1, info->type) : std::string("C");
            if (type == "D" && !sqlDates) {
                std::string date(trimBlanksOf(raw));
                // Quotes already in the value are removed, since CTOD('...') adds its own.
                std::erase(date, '\'');
                pair = field + "=" + "CTOD('" + date + "')";
            }
            else {
                pair = field + b.where("=", common::convertValue(vm, Value(raw), type));
            }
        }
        out += (out.empty() ? "" : " AND ") + pair;
    }
    // Closed only after the loop, because rows and info point into the cursor's result.
    endCursor(vm, cursor);
    a.ret(Value(out));
}

}  // namespace

void registerConditionFunctions(xbase::Registry& reg) {
    reg.add("GETWHEREAND", &fnGetWhereAnd);
    reg.add("ADDWHERE", &fnAddWhere);
    reg.add("KILLWHERE", [](Args& a) { a.ret(Value(killWhere(a.text(1)))); });
    reg.add("SQLSETWHERE", &fnSqlSetWhere);
    reg.add("BUILDCONCAT", &fnBuildConcat);
    reg.add("ONLYFIELDS", &fnOnlyFields);
    reg.add("CTOKENWHERE", &fnCTokenWhere);
}

}  // namespace zx::table
