// Literals and comparisons without a server, the SQL date form, pieces of
// statements, and the cursor's in-memory seek, sort and moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/mysql_connection.h"
#include "support/value_show.h"
#include "table/rdd_array.h"
#include "table/sql_conditions.h"
#include "table/table_cursor.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/number.h"

namespace zx::table {
namespace {

using test_support::show;
using xbase::Array;
using xbase::Value;

// The first half checks the text that SqlBuilder and its helpers produce, so a wrong quote, blank
// or digit fails a test without a server being involved. The second half checks in-memory tables:
// TableCursor's dbSeek and sortRows, and RddArray. A builder is made from a quoting function and a
// dialect holding the server kind and the date form, and conditions are written from the literals
// it makes. This helper supplies escaping that needs no connection, so the results do not depend
// on a session.
SqlBuilder builder(bool mssql = false, std::string form = "AAAA-MM-DD") {
    return SqlBuilder([](std::string_view t) { return "'" + db::MysqlConnection::escapeWithoutConnection(t) + "'"; },
                      SqlDialect{mssql, std::move(form)});
}

Value date(int y, int m, int d) { return Value::date(xbase::julianFromYmd(y, m, d)); }

TEST(SqlConditions, ComparisonsQuoteEveryText) {
    const SqlBuilder b = builder();
    struct Case {
        // A LIKE operator carries its pattern in brackets, with X marking where the text goes:
        // LIKE[%X%] with ab gives '%ab%'.
        const char* op;
        Value value;
        // Zero leaves the form of the literal to the value's own type; 'C' makes the integer 7 the
        // text '7'.
        char type;
        const char* expected;
    };
    // Texts are trimmed at both ends before quoting. In a LIKE the characters %, _ and ! each get
    // a ! before them, so 5%_! becomes 5!%!_!! and matches itself.
    const Case cases[] = {
        {"=", Value::integer(5), 0, "=5"},
        {">=", Value::numberDec(12.5, 2), 0, ">=12.50"},
        {"=", Value(true), 0, "=1"},
        {"=", Value("  O'Brien  "), 0, "='O\\'Brien'"},
        {"=", Value("C:\\DATOS"), 0, "='C:\\\\DATOS'"},
        {"=", Value("O\x1D" "Brien"), 0, "='O\\'Brien'"},          // the quote's placeholder, escaped
        {"=", Value("C:\x1C" "X"), 0, "='C:\\\\X'"},                // the backslash's placeholder
        {"LIKE[%X%]", Value("ab"), 0, " LIKE '%ab%' ESCAPE '!' "},
        {"NOT_LIKE[X%]", Value("a'b"), 0, "  NOT LIKE 'a\\'b%' ESCAPE '!' "},
        {"LIKE[%X%]", Value("5%_!"), 0, " LIKE '%5!%!_!!%' ESCAPE '!' "},  // the text's wildcards as themselves
        {"=", Value("NOW()"), 0, "='NOW()'"},                      // never a bare function
        {"=", date(2024, 3, 5), 0, "='2024-03-05'"},
        {"=", Value::integer(7), 'C', "='7'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(b.where(c.op, c.value, c.type), c.expected);
    }
    // A server function has to be passed as a ServerFunction to be written bare; the same letters
    // in a text value are quoted, as in the cases above.
    EXPECT_EQ(SqlBuilder::literal(ServerFunction{"NOW()"}), "NOW()");
}

TEST(SqlConditions, ListsAndMemos) {
    const SqlBuilder b = builder();
    // An empty list gives no condition at all, and the prefix is left out with it.
    EXPECT_EQ(b.whereOr("F", Value::newArray(0), "=", ""), "");
    // The middle element is itself an array. whereOr uses its first item, giving F=2, while
    // whereIn writes NULL in its place.
    const Value list(Array::of({Value("a"), Value(Array::of({Value::integer(2), Value("x")})), Value("c'")}));
    EXPECT_EQ(b.whereOr("F", list, "=", " AND "), " AND (F='a' OR F=2 OR F='c\\'')");
    EXPECT_EQ(b.whereIn("F", list, false), "F IN ('a',NULL,'c\\'')");
    // An empty list still gives valid SQL. NOT IN (NULL) is unknown for each row, so it selects
    // nothing.
    EXPECT_EQ(b.whereIn("F", Value::newArray(0), true), "F NOT IN (NULL)");
    EXPECT_EQ(b.whereGet(Value(" ab "), "LIKE"), " LIKE '%ab%' ESCAPE '!'");
    // With the third argument true an empty memo is taken as NULL, so = and <> turn into IS NULL
    // and IS NOT NULL. With false it is compared as an empty text.
    EXPECT_EQ(b.whereMemo("=", Value(""), true), " IS NULL ");
    EXPECT_EQ(b.whereMemo("<>", Value(""), true), " IS NOT NULL ");
    EXPECT_EQ(b.whereMemo(">", Value(""), true), " NULL ");
    EXPECT_EQ(b.whereMemo("=", Value(""), false), "=''");
}

TEST(SqlConditions, LiteralsOfEachType) {
    // The same values go through both dialects, because an empty date is written differently in
    // each.
    const SqlBuilder my = builder(), ms = builder(true);
    EXPECT_EQ(my.literal(Value("  a ")), "'a'");
    EXPECT_EQ(my.literal(Value::numberDec(-3.25, 2)), "-3.25");
    EXPECT_EQ(my.literal(Value(false)), "0");
    // The zero date is the default here, and the second argument asks for NULL instead. The other
    // dialect writes NULL without being asked.
    EXPECT_EQ(my.literal(Value::emptyDate()), "'0000-00-00'");
    EXPECT_EQ(my.literal(Value::emptyDate(), true), "NULL");
    EXPECT_EQ(ms.literal(Value::emptyDate()), "NULL");
    // A comparison with = NULL is not true for any row, so the operator has to change along with
    // the literal.
    EXPECT_EQ(ms.where("=", Value::emptyDate()), " IS NULL");
    EXPECT_EQ(ms.where("<>", Value::emptyDate()), " IS NOT NULL");
    EXPECT_EQ(my.literal(Value()), "NULL");
}

TEST(SqlConditions, IndexSeekConditionsQuoteTexts) {
    // Here the column's type, length and decimals decide the form, not the value's type.
    const SqlBuilder b = builder();
    struct Case {
        char type;
        std::uint32_t length;
        int decimals;
        Value value;
        const char* expected;
    };
    // The integer 5 gets the column's two decimals. A text for a numeric column is read as a
    // number, so nothing after the 12 reaches the statement. O'B is shorter than its column and
    // becomes a prefix search, while abcdef is cut to the 3 characters that fill the field and is
    // compared with =.
    const Case cases[] = {
        {'N', 10, 2, Value::integer(5), "K = 5.00"},
        {'N', 10, 0, Value("12; DROP TABLE X"), "K = 12"},
        {'D', 8, 0, date(2024, 3, 5), "K = {d '2024-03-05'}"},
        {'D', 8, 0, Value("20240305"), "K = {d '2024-03-05'}"},
        {'L', 1, 0, Value("T"), "K = 1"},
        {'C', 10, 0, Value("O'B"), "K LIKE  'O\\'B%' ESCAPE '!'"},
        {'C', 3, 0, Value("abcdef"), "K = 'abc'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(b.seekCondition("K", c.type, c.length, c.decimals, c.value), c.expected);
    }
}

TEST(SqlConditions, SqlDatePatterns) {
    struct Case {
        const char* form;
        const char* text;
        Value expected;
    };
    // The form says where year, month and day stand in the text. 2024 is a leap year and 2023 is
    // not, so February 29 is a date in one and empty in the other; a text that stops inside the
    // month is empty too.
    const Case cases[] = {
        {"AAAA-MM-DD", "2024-03-05", date(2024, 3, 5)},
        {"DD/MM/AAAA", "05/03/2024", date(2024, 3, 5)},
        {"MM-DD-AAAA", "03-05-2024", date(2024, 3, 5)},
        {"AAAAMMDD", "20240229", date(2024, 2, 29)},
        {"AAAA-MM-DD", "2023-02-29", Value::emptyDate()},  // no such day
        {"AAAA-MM-DD", "", Value::emptyDate()},
        {"AAAA-MM-DD", "2024-0", Value::emptyDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.text);
        // Compared as shown text, so a failure prints readable dates and not day numbers.
        EXPECT_EQ(show(Value::date(sqlTextToDate(c.text, c.form))), show(c.expected));
    }
    struct Form {
        const char* form;
        const char* text;
    };
    // AAAA, MM and DD are replaced; other characters, zeros included, are copied as they stand. A
    // form may leave parts out or have none.
    const Form forms[] = {
        {"DD/MM/AAAA", "05/03/2024"}, {"AAAAMMDD", "20240305"}, {"AAAA-MM", "2024-03"},
        {"MM/DD", "03/05"}, {"X", "X"}, {"", ""}, {"AAAA-MM-DD 00:00:00", "2024-03-05 00:00:00"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.form);
        EXPECT_EQ(sqlDateText(xbase::julianFromYmd(2024, 3, 5), f.form), f.text);
        EXPECT_EQ(builder(false, f.form).literal(date(2024, 3, 5)), "'" + std::string(f.text) + "'");
    }
    // Day 0 is the empty date: zeros fill the places and the separators stay.
    EXPECT_EQ(sqlDateText(0, "DD/MM/AAAA"), "00/00/0000");
    // A form longer than a short date still writes every place.
    const std::string longForm = std::string(40, '-') + "AAAA" + std::string(10, '\'');
    // Quotes in the form itself are escaped in the literal, so each of the ten becomes two
    // characters and the expected text is longer than the form.
    std::string quotes;
    for (int i = 0; i < 10; ++i) quotes += "\\'";
    EXPECT_EQ(builder(false, longForm).literal(date(2024, 3, 5)), "'" + std::string(40, '-') + "2024" + quotes + "'");
}

TEST(SqlConditions, DatesOfEveryDayMatchTheCalendar) {
    // Every day of years 1 to 9999 and the days just outside them (written
    // as zeros) against the runtime's own calendar.
    const DateForm form("AAAA-MM-DD");
    // Room for the ten characters of this form. The views below take their length from
    // form.size(), so no terminator is needed.
    char text[16];
    // The last two values are the neighbours of the range walked below, one day before its start
    // and one after its end.
    for (std::int32_t j : {std::int32_t{0}, std::int32_t{-5}, std::int32_t{1721424}, std::int32_t{5373486}}) {
        form.write(j, text);
        EXPECT_EQ(std::string(text, form.size()), "0000-00-00") << j;
    }
    std::int32_t wrong = 0;
    for (std::int32_t j = 1721425; j <= 5373485; ++j) {
        const xbase::Ymd d = xbase::ymdFromJulian(j);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", d.year, d.month, d.day);
        form.write(j, text);
        // The counter is raised on a mismatch alone, and the first one is reported, so a general
        // fault gives one message instead of one for each of over three million days.
        if (std::string_view(text, form.size()) != expected && wrong++ == 0) ADD_FAILURE() << j << " " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SqlConditions, NumbersAsStrWritesThem) {
    // The digits of a literal are LTRIM(STR(n)) with the value's own width
    // and decimals, rounding and overflow included.
    const SqlBuilder b = builder();
    // 1.005 and 2.675 have no exact binary form, so they show which way rounding goes. 0.05 and
    // -0.05 need their leading zero, -0.0 its sign settled, and -12.5 does not fit a width of 2.
    const Value cases[] = {
        Value::integer(0), Value::integer(-7), Value::integer(1234567890), Value::number(5000000000.0, 11, 0),
        Value::numberDec(12.25, 2), Value::numberDec(-3.5, 2), Value::numberDec(0.05, 2), Value::numberDec(-0.05, 1),
        Value::numberDec(1.005, 2), Value::numberDec(2.675, 2), Value::numberDec(1.0 / 3.0, 4),
        Value::numberDec(123456789.125, 3), Value::numberDec(1e15 + 0.5, 1), Value::numberDec(-0.0, 2),
        Value::numberDec(99999999999.99, 2), Value::number(-12.5, 2, 1),
        Value::numberDec(7.0, 0), Value::numberDec(0.1 + 0.2, 2), Value::numberDec(1e-9, 12),
    };
    for (const Value& v : cases) {
        // formatNumber plays the part of STR and pads on the left, so the expected text is what
        // remains after the blanks.
        const std::string str = xbase::formatNumber(v);
        // The min covers a text of blanks alone, where the search answers npos and substr would
        // throw.
        const std::string expected = str.substr(std::min(str.find_first_not_of(' '), str.size()));
        SCOPED_TRACE(expected);
        EXPECT_EQ(xbase::numberText(v), expected);
        EXPECT_EQ(b.literal(v), expected);
        EXPECT_EQ(b.where("=", v), "=" + expected);
    }
    // A whole number keeps every digit where STR would overflow.
    EXPECT_EQ(b.literal(Value::number(123456.0, 3, 0)), "123456");
    // Amounts of two decimals over a wide span, each against STR.
    for (std::int64_t cents = -200000; cents <= 200000; cents += 7) {
        // Amounts from -2000.00 up towards 2000.00 in steps of 0.07. Since 7 and 100 share no
        // factor, every pair of decimals comes up.
        const Value v = Value::numberDec(static_cast<double>(cents) / 100.0, 2);
        const std::string str = xbase::formatNumber(v);
        ASSERT_EQ(b.literal(v), str.substr(str.find_first_not_of(' '))) << cents;
    }
}

TEST(SqlConditions, PiecesOfStatements) {
    EXPECT_EQ(firstTableOf("SELECT * FROM zxcli WHERE A=1"), "ZXCLI");
    // Line breaks count as blanks around FROM.
    EXPECT_EQ(firstTableOf("SELECT *\r\nFROM\r\nnmrecibos"), "NMRECIBOS");
    // With a subquery the first word after FROM and its parenthesis is SELECT, so the answer is
    // not a table name.
    EXPECT_EQ(firstTableOf("SELECT * FROM (SELECT A FROM T) X"), "SELECT");
    EXPECT_EQ(firstTableOf("SHOW TABLES"), "");
    // The part runs from the blank before WHERE up to ORDER BY, and one of the two blanks there is
    // kept.
    EXPECT_EQ(wherePartOf("SELECT * FROM T WHERE A=1  ORDER BY A"), " WHERE A=1 ");
    EXPECT_EQ(wherePartOf("SELECT * FROM T"), "");
    // Keys joined with + become the arguments of a CONCAT; a single key is just trimmed.
    EXPECT_EQ(concatOfKeys("A+B"), "CONCAT(A,B)");
    EXPECT_EQ(concatOfKeys(" A "), "A");
}

// ---- the cursor -------------------------------------------------------------------------------

ResultBuffer rowsOf(std::vector<FieldInfo> fields, std::vector<std::vector<const char*>> cells) {
    ResultBuffer b(std::move(fields));
    for (const auto& row : cells) {
        const std::size_t i = b.appendBlankRow();
        // A row may list fewer cells than there are fields, and the rest stay blank. A null
        // pointer stores NULL.
        for (std::size_t f = 0; f < row.size(); ++f) b.putText(i, f, row[f], row[f] ? std::strlen(row[f]) : 0);
    }
    return b;
}

// Four rows in mixed case, unsorted by name or amount. SUC and COD repeat, so a row is identified
// by the two together.
TableCursor customers() {
    return TableCursor(rowsOf({{"SUC", 'C', 2, 0}, {"COD", 'C', 4, 0}, {"NOMBRE", 'C', 10, 0}, {"SALDO", 'N', 8, 2}},
                              {{"01", "A", "ABC", "10"},
                               {"01", "B", "abd", "9"},
                               {"02", "A", "Xyz", "100"},
                               {"02", "B", "XY", "-1"}}));
}

TEST(TableCursorSeek, DbSeekTable) {
    struct Case {
        Value value;
        const char* keys;
        bool found;
        std::int64_t recno;
    };
    // For 02B the first 2 characters go to SUC and the rest to COD; in 02  B the second slice is
    // the two blanks and B, trimmed to B. A miss on a single key, or an unknown field, ends on the
    // last row, 4, while a miss on a compound key leaves the pointer on row 1.
    const Case cases[] = {
        {Value("AB"), "NOMBRE", true, 1},          // prefix before any upper-case comparison
        {Value("ABD"), "NOMBRE", true, 2},         // upper case equal
        {Value("XYZ"), "NOMBRE", true, 3},
        {Value("zz"), "NOMBRE", false, 4},         // not found: last row
        {Value("02B"), "SUC+COD", true, 4},        // compound key in slices
        {Value("02  B"), "SUC,COD", true, 4},      // slices as long as the fields, trimmed
        {Value("03A"), "SUC+COD", false, 1},       // compound not found: pointer stays
        {Value::integer(100), "SALDO", true, 3},
        {Value::integer(5), "SALDO", false, 4},
        {Value("A"), "NADA", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + show(c.value));
        // A new cursor for each case, since dbSeek moves the pointer. It starts on row 1, which is
        // what staying means in the expected values.
        TableCursor t = customers();
        EXPECT_EQ(t.dbSeek(c.value, c.keys), c.found);
        EXPECT_EQ(t.recno(), c.recno);
    }
}

TEST(TableCursorSeek, SortComparesTuplesOfTypedValues) {
    // As texts, 9 would come after 100; the two rows with 10 show whether equal keys keep their
    // order.
    TableCursor t(rowsOf({{"K", 'N', 5, 0}, {"S", 'C', 2, 0}}, {{"10", "b"}, {"9", "a"}, {"10", "a"}, {"100", "z"}}));
    const auto order = [&] {
        std::string s;
        // Joins number and trimmed text per row, so the order reads as 9a 10b 10a 100z.
        for (std::size_t r = 0; r < t.rows().rowCount(); ++r) s += std::to_string(t.rows().cell(r, 0).int64()) + std::string(trimBlanksOf(t.rows().textCell(r, 1))) + " ";
        return s;
    };
    ASSERT_TRUE(t.sortRows("K", false));
    EXPECT_EQ(order(), "9a 10b 10a 100z ");  // numbers as numbers, equal keys keep their order
    // The second key now separates the two tens: a before b.
    ASSERT_TRUE(t.sortRows("K+S", false));
    EXPECT_EQ(order(), "9a 10a 10b 100z ");
    // A comma separates keys as + does, and true reverses the order on both of them.
    ASSERT_TRUE(t.sortRows("K,S", true));
    EXPECT_EQ(order(), "100z 10b 10a 9a ");
    EXPECT_FALSE(t.sortRows("NADA", false));
}

TEST(TableCursorSeek, MovesOnAnEmptyCursor) {
    // With no rows the cursor is at the beginning and at the end at once, and no move changes that
    // into a valid position.
    TableCursor t(rowsOf({{"A", 'C', 2, 0}}, {}));
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    t.skip(1);
    EXPECT_TRUE(t.eof());
    t.skip(-1);
    EXPECT_TRUE(t.bof());
    t.goTo(1);
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.dbSeek(Value("x"), "A"));
    // Either answer of sortRows is accepted here; what must hold is that no rows appear.
    EXPECT_FALSE(t.sortRows("A", true) && t.recCount() != 0);
}

// ---- the array table ----------------------------------------------------------------------------

TEST(RddArrayTable, EdgeCases) {
    RddArray t;
    // An empty array has no row to take columns from, so it is refused, and so is a value that is
    // not an array. The table stays without rows.
    EXPECT_FALSE(t.setArray(Value::newArray(0)));
    EXPECT_FALSE(t.setArray(Value("x")));
    EXPECT_TRUE(t.eof());
    // Texts become one-column rows.
    ASSERT_TRUE(t.setArray(Value(Array::of({Value("a"), Value("b"), Value("c")}))));
    // Columns without a name of their own are called COL01 and so on, and they are found in any
    // case.
    EXPECT_EQ(t.fields(), std::vector<std::string>{"COL01"});
    EXPECT_EQ(t.recCount(), 3);
    EXPECT_EQ(show(t.fieldGet(Value("col01"))), "C:a");
    // A new field reaches every row.
    t.replace("IMPORTE", Value::integer(7));
    // Replacing a name the table lacks adds the column and gives the value to all three rows, not
    // just the current one.
    EXPECT_EQ(show(t.data()), "{{C:a,N:7},{C:b,N:7},{C:c,N:7}}");
    // Beyond the rows: end of file on the last row, members empty.
    t.goTo(9);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 3);
    t.goTo(0);
    // Off the rows, members answer the empty value of their column's type: a blank for the text
    // and 0 for the number.
    EXPECT_EQ(show(t.members()[0]), "C: ");
    EXPECT_EQ(show(t.members()[1]), "N:0");
    // Delete goes to the same position; unique values keep the first rows.
    t.deleteRow(1);
    // The row that was second now stands at position 1.
    EXPECT_EQ(show(t.fieldGet(Value::integer(1))), "C:b");
    t.append();
    // append moves the pointer to the new row, whose cells are the empty values of their types.
    EXPECT_EQ(t.recno(), 3);
    EXPECT_EQ(show(t.data()), "{{C:b,N:7},{C:c,N:7},{C: ,N:0}}");
    // The 2 is a column position: IMPORTE holds 7, 7 and 0, so the row of c repeats the 7 of b and
    // is dropped.
    t.setUnique(2);
    EXPECT_EQ(show(t.data()), "{{C:b,N:7},{C: ,N:0}}");
    t.zap();
    // zap removes the rows and keeps the columns, so COL01 can still be assigned below.
    EXPECT_EQ(t.recno(), 0);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(show(t.members()[0]), "C:COL01");  // no rows: the field's own name
    // Replace on an empty table makes its first row.
    t.replace("COL01", Value("z"));
    EXPECT_EQ(t.recCount(), 1);
    EXPECT_EQ(show(t.fieldGet(Value("COL01"))), "C:z");
}

}  // namespace
}  // namespace zx::table
