// Type letters, column shapes, column type texts and typed values, without
// a server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/mysql_column_types.h"
#include "db/sql_identifier.h"
#include "db/typed_value.h"
#include "db_test_support.h"
#include "xbase/date.h"

namespace zx::db {
namespace {

using xbase::Value;
using testing::render;

TEST(TypeLetter, MapsEveryTypeCodeOfTheTable) {
    struct Case {
        int code;
        char letter;
    };
    const Case cases[] = {
        {0, 'N'},   {1, 'N'},   {2, 'N'},   {3, 'N'},   {4, 'N'},   {5, 'N'},   {6, 'N'},   {8, 'N'},
        {9, 'N'},   {13, 'N'},  {246, 'N'}, {247, 'N'}, {10, 'D'},  {11, 'C'},  {12, 'C'},  {14, 'C'},
        {248, 'C'}, {253, 'C'}, {254, 'C'}, {255, 'C'}, {249, 'M'}, {250, 'M'}, {251, 'M'}, {252, 'M'},
        {15, 'U'},  {16, 'U'},  {245, 'U'}, {-1, 'U'},
        {7, 'C'},  // TIMESTAMP holds date-time text, not a number
    };
    for (const auto& c : cases) EXPECT_EQ(typeLetter(c.code), c.letter) << "type code " << c.code;
}

TEST(TypeLetter, NumericColumnsLeaveTimestampOut) {
    for (int code : {0, 1, 2, 3, 4, 5, 6, 8, 9, 13, 246}) EXPECT_TRUE(isNumericType(code)) << code;
    for (int code : {7, 10, 11, 12, 247, 253, 252}) EXPECT_FALSE(isNumericType(code)) << code;
}

TEST(ColumnShape, TypedShapesFollowTheLengthAndDecimalRules) {
    struct Case {
        const char* what;
        int code;
        std::uint64_t length;
        unsigned decimals;
        char letter;
        std::uint64_t wantLength;
        int wantDecimals;
    };
    const Case cases[] = {
        {"BIGINT", 8, 20, 0, 'N', 19, 0},
        {"DECIMAL(12,6)", 246, 14, 6, 'N', 14, 4},
        {"DOUBLE", 5, 22, 31, 'N', 19, 4},
        {"INT", 3, 11, 0, 'N', 11, 0},
        {"DATE", 10, 10, 0, 'D', 8, 0},
        {"VARCHAR(40)", 253, 40, 0, 'C', 40, 0},
        {"VARCHAR(70000) as MEDIUMTEXT", 252, 16777215, 0, 'M', 10, 0},
        {"VARCHAR at the memo limit", 253, 65534, 0, 'C', 65534, 0},
        {"TEXT", 252, 65535, 0, 'M', 10, 0},
        {"DATETIME", 12, 19, 0, 'C', 19, 0},
        {"TIMESTAMP", 7, 19, 0, 'C', 19, 0},
    };
    for (const auto& c : cases) {
        const ColumnShape s = typedShape(c.code, c.length, c.decimals);
        EXPECT_EQ(s.letter, c.letter) << c.what;
        EXPECT_EQ(s.length, c.wantLength) << c.what;
        EXPECT_EQ(s.decimals, c.wantDecimals) << c.what;
    }
    EXPECT_EQ(textShape(70000).letter, 'M');
    EXPECT_EQ(textShape(70000).length, 10u);
    EXPECT_EQ(textShape(11).letter, 'C');
    EXPECT_EQ(textShape(11).length, 11u);
}

TEST(ColumnTypeText, GivesTheCreateTableTypes) {
    EXPECT_EQ(columnTypeText("N", 10, 2), "DECIMAL( 8, 2 )");
    EXPECT_EQ(columnTypeText("N", 10, 0), "INT( 10 )");
    EXPECT_EQ(columnTypeText("D", 8, 0), "DATE");
    EXPECT_EQ(columnTypeText("L", 1, 0), "TINYINT(1)");
    EXPECT_EQ(columnTypeText("M", 10, 0), "LONGTEXT");
    EXPECT_EQ(columnTypeText("C", 30, 0), "CHAR( 30 )");
    EXPECT_EQ(columnTypeText("Character", 5, 0), "CHAR( 5 )");
    EXPECT_EQ(columnTypeText("", 5, 0), "CHAR( 5 )");
}

TEST(TypedValue, ConvertsTextsAndNullsByLetter) {
    struct Case {
        const char* what;
        char letter;
        std::int64_t length;
        std::int64_t decimals;
        const char* text;  // null: SQL NULL
        const char* rendered;
    };
    const Case cases[] = {
        {"char padded", 'C', 6, 0, "ab", "C\tab    "},
        {"char null is blanks", 'C', 3, 0, nullptr, "C\t   "},
        {"char longer than its column stays whole", 'C', 2, 0, "abcd", "C\tabcd"},
        {"memo never padded", 'M', 4294967295LL, 0, "long text", "C\tlong text"},
        {"memo null is empty", 'M', 65535, 0, nullptr, "C\t"},
        {"date", 'D', 10, 0, "2024-03-15", "D\t20240315"},
        {"zero date is empty", 'D', 10, 0, "0000-00-00", "D\t        "},
        {"date null is empty", 'D', 10, 0, nullptr, "D\t        "},
        {"integer", 'N', 11, 0, "-42", "N\t-42"},
        {"big integer", 'N', 20, 0, "9000000000000000000", "N\t9000000000000000000"},
        {"decimal", 'N', 14, 4, "1234.5678", "N\t1234.5678"},
        {"number null is 0", 'N', 11, 0, nullptr, "N\t0"},
        {"decimal null is 0.00", 'N', 12, 2, nullptr, "N\t0.00"},
        {"unknown letter is NIL", 'U', 5, 0, "x", "U\tNIL"},
    };
    for (const auto& c : cases) {
        const ColumnConversion conv = conversionFor(c.letter, c.length, c.decimals);
        const Value v = typedValue(conv, c.text, c.text ? std::strlen(c.text) : 0);
        EXPECT_EQ(render(v), c.rendered) << c.what;
    }
}

TEST(TypedValue, MemoTextsAreNotPaddedToTheirHugeDeclaredLength) {
    const ColumnConversion c = conversionFor('M', 4294967295LL, 0);
    const Value v = typedValue(c, nullptr, 0);
    EXPECT_EQ(v.text().size(), 0u);
    const ColumnConversion wide = conversionFor('C', 4294967295LL, 0);
    EXPECT_EQ(wide.padLength, kMaxPadLength);
}

TEST(TypedValue, DatesReadTheirFixedPositions) {
    EXPECT_EQ(julianFromSqlDate("2005-01-20"), xbase::julianFromYmd(2005, 1, 20));
    EXPECT_EQ(julianFromSqlDate("2005-01-20 10:11:12"), xbase::julianFromYmd(2005, 1, 20));
    EXPECT_EQ(julianFromSqlDate("2005-02-30"), 0);
    EXPECT_EQ(julianFromSqlDate("20050120"), 0);
    EXPECT_EQ(julianFromSqlDate(""), 0);
}

TEST(SqlIdentifier, ChecksAndQuotesNames) {
    EXPECT_EQ(quoteIdentifier("zx_emp01").value_or("-"), "`zx_emp01`");
    EXPECT_EQ(quoteIdentifier("Compañía").value_or("-"), "`Compañía`");
    EXPECT_EQ(quoteIdentifier("my-db").value_or("-"), "`my-db`");
    for (const char* bad : {"", "a`b", "a.b", "../x", "a\\b", "x ", "a\nb", "a;\x01"})
        EXPECT_FALSE(quoteIdentifier(bad).has_value()) << bad;
    EXPECT_FALSE(isValidIdentifier(std::string(65, 'a')));
    EXPECT_TRUE(isValidIdentifier(std::string(64, 'a')));
    EXPECT_FALSE(isValidIdentifier(std::string_view("a\0b", 3)));
}

// Names placed unquoted (drivers without a quote character).
TEST(SqlIdentifier, PlainNames) {
    for (const char* good : {"CLIENTES", "cli_01", "_x", "IMPORTE$", "NUM#"}) EXPECT_TRUE(isPlainIdentifier(good)) << good;
    for (const char* bad : {"", "1A", "a b", "a;b", "a INT); DROP TABLE x; --", "a'b", "a-b", "a(b", "Compañía"})
        EXPECT_FALSE(isPlainIdentifier(bad)) << bad;
    EXPECT_FALSE(isPlainIdentifier(std::string(65, 'a')));
}

}  // namespace
}  // namespace zx::db
