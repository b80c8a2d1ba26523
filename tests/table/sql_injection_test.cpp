// An injection corpus against the test server through every condition
// builder and the cursor's seeks, with the session as the server's default
// leaves it, in NO_BACKSLASH_ESCAPES, and switched to gbk by a statement:
// each condition finds exactly the rows that hold the value as typed, and
// no row of the table changes.
#include "table_test_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "table/sql_conditions.h"

namespace zx::table::testing {
namespace {

// Fills a table with awkward texts, then compares the row count the server gives for each
// generated condition with a count made in memory over the same texts. SetUp inserts and checks
// the rows, switches the session and takes a snapshot, in that order, so the stored bytes do not
// depend on the mode under test. The test body then asks the script functions for conditions, runs
// them through count() and compares the table with the snapshot after each value. Expected counts
// come from corpus() itself, so a new text needs no other change as long as it is unique.
enum class SessionMode { Default, NoBackslashEscapes, Gbk };

std::string modeName(const ::testing::TestParamInfo<SessionMode>& info) {
    switch (info.param) {
        case SessionMode::Default: return "DefaultMode";
        case SessionMode::NoBackslashEscapes: return "NoBackslashEscapes";
        case SessionMode::Gbk: return "SetNamesGbk";
    }
    return "Unknown";
}

// Texts of at most 20 bytes (the key column's width), no blanks at the ends.
const std::vector<std::string>& corpus() {
    // The index matters: SetUp gives entry i the SK_ID i+1. Entries must differ, since each is
    // also a primary key. The text with a NUL needs its explicit length, and "\xF1" is split from
    // "and" because the hex escape would otherwise take the "a" as a digit.
    static const std::vector<std::string> texts = {
        "O'Brien",
        "' OR '1'='1",
        "' OR 1=1 #",
        "\\' OR 1=1 #",
        "a\\",
        "\\",
        "\\\\'",
        "x'; DROP TABLE T;--",
        "\" OR \"\"=\"",
        "%",
        "_",
        "100%",
        "a_b",
        "axb",
        "!",
        "a!%",
        "\xBF'",
        "\xBF' OR 1=1 #",
        "\xBF\\' OR 1=1#",
        std::string("x\0y", 3),
        "\xF1" "and\xFA",
        "Ma\xF1" "ana \x80",
        "\x1A\r\n",
        "NOW()",
        "/* c */ 'x",
        "%' OR ''='",
    };
    return texts;
}

// Values sought that no row holds.
const std::vector<std::string>& absent() {
    // Near misses of the corpus, expected to find nothing. If the quote in "zz' OR 'a'='a" ended
    // the literal in an equality, the condition would hold for all 26 rows instead of none.
    static const std::vector<std::string> texts = {"zz' OR 'a'='a", "\xBF' OR 1=1 -- ", "\\' OR ''='", "' OR 1 #"};
    return texts;
}

class SqlInjection : public ::testing::TestWithParam<SessionMode> {
protected:
    zx::test::TestDatabase db{"zxsqli"};
    // Takes db, so it must be declared after it. Members are destroyed in reverse, so the runtime
    // closes its tables and connections before the database object goes.
    TableRuntime rt{db};
    Value cursor;

    void SetUp() override {
        auto raw = db.connect();
        // Byte-exact comparisons: the rows expected are counted by bytes.
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXSEEK (SK_COD CHAR(20) NOT NULL PRIMARY KEY, SK_ID INT NOT NULL, "
                          "SK_TXT VARCHAR(60)) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin");
        rt.addTable("ZXSEEK", db.name());
        cursor = rt.call("OPENTABLE", {Value("ZXSEEK")});
        ASSERT_TRUE(cursor.isObject());
        int id = 0;
        for (const std::string& v : corpus()) {
            // CTOSQL's result brings its own quotes, so it is joined into the INSERT as it stands.
            const std::string literal(rt.call("CTOSQL", {Value(v)}).text());
            ASSERT_TRUE(run("INSERT INTO ZXSEEK (SK_COD, SK_ID, SK_TXT) VALUES (" + literal + "," +
                            std::to_string(++id) + "," + literal + ")"))
                << literal;
        }
        // Every text stored as given.
        for (std::size_t i = 0; i < corpus().size(); ++i)
            ASSERT_EQ(hexOf("SELECT HEX(SK_TXT) FROM ZXSEEK WHERE SK_ID = " + std::to_string(i + 1)),
                      hex(corpus()[i]));
        switch (GetParam()) {
            case SessionMode::Default: break;
            case SessionMode::NoBackslashEscapes:
                ASSERT_TRUE(run("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"));
                // Read back through SQLGETVALUE, the route count() takes, so a mode that did not
                // reach that session fails here instead of quietly repeating the default run.
                ASSERT_NE(text("SELECT @@SESSION.sql_mode FROM ZXSEEK LIMIT 1").find("NO_BACKSLASH_ESCAPES"), std::string::npos);
                break;
            case SessionMode::Gbk:
                // In gbk the bytes BF 5C are one character. A backslash put before the quote of
                // "\xBF'" would be swallowed by it, and the quote would end the literal.
                ASSERT_TRUE(run("SET NAMES gbk"));
                ASSERT_EQ(text("SELECT @@SESSION.character_set_client FROM ZXSEEK LIMIT 1"), "gbk");
                break;
        }
        snapshot_ = tableState();
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then the cursor may never have
        // been opened.
        if (cursor.isObject()) rt.send(cursor, "End");
    }

    bool run(const std::string& sql) { return rt.send(cursor, "Execute", {Value(sql)}).logical(); }
    std::string text(const std::string& sql) {
        return std::string(trimBlanksOf(rt.call("SQLGETVALUE", {Value(sql)}).text()));
    }
    std::string hexOf(const std::string& sql) { return text(sql); }
    static std::string hex(std::string_view bytes) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : bytes) {
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed: 0xBF gives digits 11 and 15, "BF". Upper case matches the server's HEX().
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 0x0F];
        }
        return out;
    }
    std::int64_t count(const std::string& condition) {
        const Value n = rt.call("SQLGETVALUE", {Value("SELECT COUNT(*) FROM ZXSEEK WHERE " + condition)});
        EXPECT_TRUE(n.isNumber()) << "refused: " << hex(condition);
        // A refused condition yields -1, which no expected count can equal, so the caller's
        // comparison fails too and the loop goes on.
        return n.isNumber() ? n.int64() : -1;
    }
    // Every row, its bytes, as the server holds them.
    std::string tableState() {
        // The ORDER BY makes the text repeatable, so two states can be compared as strings: the
        // row count, then id=key/text for each row.
        return text("SELECT CONCAT(COUNT(*), ':', GROUP_CONCAT(CONCAT(SK_ID, '=', HEX(SK_COD), '/', HEX(SK_TXT)) "
                    "ORDER BY SK_ID SEPARATOR ';')) FROM ZXSEEK");
    }
    std::string built(std::string_view function, std::initializer_list<Value> args) {
        return std::string(rt.call(function, args).text());
    }

    std::string snapshot_;
};

// Compares bytes, case included, as latin1_bin does. For a single backslash this gives 5 rows,
// while beginningWith() gives 3.
std::int64_t holding(std::string_view part) {
    return std::count_if(corpus().begin(), corpus().end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

std::int64_t beginningWith(std::string_view part) {
    return std::count_if(corpus().begin(), corpus().end(), [&](const std::string& t) { return t.starts_with(part); });
}

TEST_P(SqlInjection, EveryBuilderFindsTheValueAsTyped) {
    const auto total = static_cast<std::int64_t>(corpus().size());
    std::vector<std::string> sought = corpus();
    sought.insert(sought.end(), absent().begin(), absent().end());
    for (const std::string& v : sought) {
        SCOPED_TRACE(hex(v));
        const Value value(v);
        const Value list(xbase::Array::of({value}));
        const std::int64_t equal = std::count(corpus().begin(), corpus().end(), v);
        const std::int64_t inside = holding(v);
        EXPECT_EQ(count("SK_TXT" + built("GETWHERE", {Value("="), value})), equal);
        EXPECT_EQ(count("SK_TXT" + built("GETWHERE", {Value("LIKE[%X%]"), value})), inside);
        // The two LIKE counts must add up to the total, which works because no SK_TXT is NULL. For
        // "%" they are 4 and 22; taken as a wildcard it would give 26 and 0.
        EXPECT_EQ(count("SK_TXT" + built("GETWHERE", {Value("NOT_LIKE[%X%]"), value})), total - inside);
        EXPECT_EQ(count("SK_TXT" + built("GETWHERE", {Value("LIKE[X%]"), value})), beginningWith(v));
        EXPECT_EQ(count("SK_TXT" + built("WHEREGET", {value, Value("LIKE")})), inside);
        EXPECT_EQ(count("SK_TXT" + built("WHEREGET", {value, Value("=")})), equal);
        EXPECT_EQ(count(built("GETWHEREIN", {Value("SK_TXT"), list})), equal);
        EXPECT_EQ(count(built("GETWHEREINNOT", {Value("SK_TXT"), list})), total - equal);
        EXPECT_EQ(count(built("GETWHEREOR", {Value("SK_TXT"), list})), equal);
        EXPECT_EQ(count(built("ZXWHERE", {Value("SK_TXT"), Value("="), value})), equal);
        EXPECT_EQ(count("SK_TXT=" + built("CTOSQL", {value})), equal);

        // The cursor's seeks on its key (SK_COD, CHAR(20)): a shorter text
        // is sought as the key's beginning.
        const std::string seek(rt.send(cursor, "GenSeek", {value}).text());
        ASSERT_EQ(seek.rfind("SK_COD ", 0), 0u) << seek;
        // A text of 20 bytes fills the key, so only equality can match. "\xBF'" has 2 bytes and
        // finds two rows, itself and the longer text that begins with it.
        const std::int64_t seekRows = v.size() < 20 ? beginningWith(v) : equal;
        EXPECT_EQ(count(seek), seekRows);
        // DbSeek2 must agree with the condition GenSeek wrote: found exactly when that condition
        // counts at least one row.
        EXPECT_EQ(rt.send(cursor, "DbSeek2", {value, Value(), Value::integer(1)}).logical(), seekRows > 0);
        EXPECT_EQ(tableState(), snapshot_);
    }
    EXPECT_EQ(tableState(), snapshot_);
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

INSTANTIATE_TEST_SUITE_P(Sessions, SqlInjection,
                         ::testing::Values(SessionMode::Default, SessionMode::NoBackslashEscapes, SessionMode::Gbk),
                         modeName);

}  // namespace
}  // namespace zx::table::testing
