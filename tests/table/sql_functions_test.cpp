// The SQL text functions against the test server: literals written and
// read back unchanged, an injection corpus through every condition
// builder, the one-shot reads, and Ttable's seeking, sorting and moves.
#include "table_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

#include "table/sql_conditions.h"

namespace zx::table::testing {
namespace {

using namespace zx::platform::literals;

// Fixture with one ZXLIT table and a cursor kept open on it, which gives the helpers a live
// connection to write and escape through. Tests insert rows with run, build literals and
// conditions through rt.call, and judge them by which rows the server then finds. Messages raised
// on the way collect in rt.boxes, so an empty list at the end of a test is a check in itself.
class SqlFunctions : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxsqlf"};
    // Declared after db because it is built from it. Members are destroyed in reverse order, so
    // cursor and rt go before the database they use.
    TableRuntime rt{db};
    Value cursor;

    // The table is created on the server first, then registered under its database, then opened by
    // name.
    void SetUp() override {
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXLIT (LIT_ID INT PRIMARY KEY, LIT_TXT VARCHAR(60), LIT_FEC DATE NULL, "
                          "LIT_NUM DECIMAL(12,3), LIT_LOG TINYINT(1)) ENGINE=InnoDB");
        rt.addTable("ZXLIT", db.name());
        // A cursor on the table: its connection is the one that escapes.
        cursor = rt.call("OPENTABLE", {Value("ZXLIT")});
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // is why TearDown asks again whether cursor is an object.
        ASSERT_TRUE(cursor.isObject());
    }
    void TearDown() override {
        if (cursor.isObject()) rt.send(cursor, "End");
    }
    // Sends the statement through the cursor's own connection, so a session setting made here also
    // holds for the statements run after it.
    bool run(const std::string& sql) { return rt.send(cursor, "Execute", {Value(sql)}).logical(); }
    Value first(const std::string& sql) { return rt.call("SQLGETVALUE", {Value(sql)}); }
    // The flag decides how an empty date is written: in the round-trip cases true gives NULL and
    // false gives the zero date 0000-00-00.
    std::string lit(const Value& v, bool nullFlag = false) {
        return std::string(rt.call("CTOSQL", {v, Value(nullFlag)}).text());
    }
    // A condition that breaks the statement brings back nil instead of a number, so the check
    // fails and prints the condition that caused it.
    std::int64_t count(const std::string& condition) {
        const Value n = first("SELECT COUNT(*) FROM ZXLIT WHERE " + condition);
        EXPECT_TRUE(n.isNumber()) << condition;
        return n.int64();
    }
};

Value date(int y, int m, int d) { return Value::date(xbase::julianFromYmd(y, m, d)); }

// How many of the texts hold the part, letters compared without case (as
// the table's collation compares them).
std::int64_t holdingText(const std::vector<std::string>& texts, std::string_view part) {
    // A plain substring search in which % and _ mean nothing special. That makes it an independent
    // measure for the LIKE conditions. It counts texts, not occurrences: a text holding the part
    // twice adds one.
    const std::string p = platform::cp1252Upper(part);
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return platform::cp1252Upper(t).find(p) != std::string::npos; });
}

TEST_F(SqlFunctions, LiteralsRoundTripThroughTheServer) {
    // Input values of one row and what the server must give back. textBack differs from text where
    // leading blanks are dropped ("   lead" comes back as "lead"), and fecBack is the date as the
    // server prints it.
    struct Case {
        std::string text;
        Value fec;
        bool nullFlag;
        Value num;
        bool log;
        std::string textBack;  // as read back
        const char* fecBack;
    };
    // The literals are split after \x1C and \x1D because a hex escape takes in every hex digit
    // that follows: unsplit, the b and c after them would become part of the number. The numbers
    // have at most three decimals, so DECIMAL(12,3) stores them without rounding.
    const Case cases[] = {
        {"O'Brien", date(2024, 3, 5), false, Value::numberDec(10.125, 3), true, "O'Brien", "2024-03-05"},
        {"C:\\DATOS\\", Value::emptyDate(), true, Value::numberDec(-0.5, 1), false, "C:\\DATOS\\", "NULL"},
        {"a\x1C" "b\x1D" "c", Value::emptyDate(), false, Value::integer(0), true, "a\x1C" "b\x1D" "c", "0000-00-00"},
        {"   lead", date(1999, 12, 31), false, Value::numberDec(1234567.891, 3), false, "lead", "1999-12-31"},
        {std::string("ñandú"_w), date(2000, 2, 29), false, Value::integer(-7), true, std::string("ñandú"_w), "2000-02-29"},
    };
    // Must come before the inserts and on the same connection: a strict mode with NO_ZERO_DATE
    // would refuse the 0000-00-00 of the third case.
    run("SET SESSION sql_mode=''");  // zero dates written as the engine writes them
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textBack);
        ++id;
        ASSERT_TRUE(run("INSERT INTO ZXLIT VALUES (" + std::to_string(id) + "," + lit(Value(c.text)) + "," +
                        lit(c.fec, c.nullFlag) + "," + lit(c.num) + "," + lit(Value(c.log)) + ")"));
        const std::string where = " FROM ZXLIT WHERE LIT_ID=" + std::to_string(id);
        EXPECT_EQ(trimBlanksOf(first("SELECT LIT_TXT" + where).text()), c.textBack);
        // CAST and IFNULL turn the date into text, so that NULL and the zero date stay
        // distinguishable: the second case expects "NULL", the third "0000-00-00".
        EXPECT_EQ(trimBlanksOf(first("SELECT IFNULL(CAST(LIT_FEC AS CHAR),'NULL')" + where).text()), c.fecBack);
        EXPECT_EQ(first("SELECT LIT_NUM" + where).num(), c.num.num());
        // Adding 0 makes the result an integer expression instead of the TINYINT(1) column itself,
        // to be compared as 1 or 0.
        EXPECT_EQ(first("SELECT LIT_LOG+0" + where).int64(), c.log ? 1 : 0);
        // The comparison built from the same value finds the row.
        EXPECT_EQ(count("LIT_ID=" + std::to_string(id) + " AND LIT_NUM" +
                        std::string(rt.call("GETWHERE", {Value("="), c.num}).text())),
                  1);
    }
    // A byte 29 typed by a user is the quote it stands for, escaped.
    EXPECT_EQ(count("LIT_TXT" + std::string(rt.call("GETWHERE", {Value("="), Value("O\x1D" "Brien")}).text())), 1);
    // With a single argument the value itself is passed and the operator defaults to equality.
    // show puts a type letter before the value: C for text, N for numbers, L for logicals.
    EXPECT_EQ(rt.show(rt.call("GETWHERE", {Value::integer(5)})), "C:=5");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(SqlFunctions, InjectionCorpusLeavesEveryConditionMeaningTheValue) {
    // Texts that would end a literal early, open a comment, add a second statement or swallow the
    // closing quote if written unescaped. NOW() must stay text and not be evaluated.
    const std::vector<std::string> corpus = {
        "O'Brien", "' OR '1'='1", "x' -- ", "x'; DROP TABLE ZXLIT; --", "\\' OR 1=1 #", "a\\", "/* c */ 'x",
        "\" OR \"\"=\"", "'); DELETE FROM ZXLIT; --", "\x1D OR \x1D" "1\x1D=\x1D" "1", "\x1C\x1D OR 1=1 -- ", "NOW()",
    };
    // Every text as stored: trimmed, and with its placeholders undone.
    std::vector<std::string> stored;
    // Both forms are stored because the builders differ: CTOSQL keeps the placeholder bytes, while
    // GETWHERE turns them back into the characters they stand for. Duplicates are left out so that
    // equality finds exactly one row: the text with four \x1D bytes undoes to ' OR '1'='1, which
    // is already in the list.
    for (const std::string& v : corpus)
        for (const std::string& s : {std::string(trimBlanksOf(v)), undoPlaceholders(trimBlanksOf(v))})
            if (std::find(stored.begin(), stored.end(), s) == stored.end()) stored.push_back(s);
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT) VALUES (" + std::to_string(i + 1) + "," +
                        lit(Value(stored[i])) + ")"));
    // No stored text is NULL, so a condition and its negation split the rows exactly, and the
    // negated checks below can expect total minus the matches.
    const auto total = static_cast<std::int64_t>(stored.size());
    for (const std::string& v : corpus) {
        SCOPED_TRACE(v);
        const Value value(v);
        const Value list(xbase::Array::of({value}));
        const auto text = [&](const Value& built) { return std::string(built.text()); };
        // One row is the telling answer: a literal that let its OR through would match more rows,
        // and one escaped wrongly would match none or fail.
        EXPECT_EQ(count("LIT_TXT" + text(rt.call("GETWHERE", {Value("="), value}))), 1);
        EXPECT_EQ(count("LIT_TXT" + text(rt.call("GETWHEREMEMO", {Value("="), value}))), 1);
        EXPECT_EQ(count(text(rt.call("GETWHEREOR", {Value("LIT_TXT"), list}))), 1);
        EXPECT_EQ(count(text(rt.call("GETWHEREIN", {Value("LIT_TXT"), list}))), 1);
        EXPECT_EQ(count(text(rt.call("GETWHEREINNOT", {Value("LIT_TXT"), list}))), total - 1);
        EXPECT_EQ(count(text(rt.call("ZXWHERE", {Value("LIT_TXT"), Value("="), value}))), 1);
        // The same value given twice must not widen the match beyond that one row.
        EXPECT_EQ(count(text(rt.call("ZXWHERE", {Value("LIT_TXT"), Value("="), value, value}))), 1);
        // CTOSQL leaves placeholders alone, so here a text with \x1C or \x1D matches the row
        // stored in raw form, not the undone one.
        EXPECT_EQ(count("LIT_TXT=" + lit(value)), 1);
        // A search finds the rows that hold the text, whatever it holds.
        const std::int64_t holding = holdingText(stored, undoPlaceholders(trimBlanksOf(v)));
        EXPECT_EQ(count("LIT_TXT" + text(rt.call("WHEREGET", {value, Value("LIKE")}))), holding);
        EXPECT_EQ(count("LIT_TXT" + text(rt.call("GETWHERE", {Value("LIKE[%X%]"), value}))), holding);
        EXPECT_EQ(count("LIT_TXT" + text(rt.call("GETWHERE", {Value("NOT_LIKE[%X%]"), value}))), total - holding);
        // Arguments are table, field wanted, key field, key. The text is looked up to get its id,
        // then the id to get the text, which must be the undone form. SEEKFIELD below takes the
        // key field and key before the field wanted, and must land on the same id.
        const Value id = rt.call("SQLGETFIELD", {Value("ZXLIT"), Value("LIT_ID"), Value("LIT_TXT"), value});
        EXPECT_EQ(trimBlanksOf(rt.call("SQLGETFIELD", {Value("ZXLIT"), Value("LIT_TXT"), Value("LIT_ID"), id}).text()),
                  undoPlaceholders(trimBlanksOf(v)));
        EXPECT_EQ(rt.show(rt.call("SEEKFIELD", {Value("ZXLIT"), Value("LIT_TXT"), value, Value("LIT_ID")})),
                  rt.show(id));
    }
    // Every row is still there, so none of the DROP or DELETE texts ran as a statement.
    EXPECT_EQ(count("1=1"), total);
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(SqlFunctions, LikeSearchesTakeTheWildcardsTypedAsText) {
    // Ids follow the position from 1, and the expected lists below refer to them; the loop's 7
    // must match the number of texts.
    const char* texts[] = {"100%", "100 pesos", "a_b", "axb", "C:\\x", "C:x", "50% y 5_0"};
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT) VALUES (" + std::to_string(i + 1) + "," +
                        lit(Value(texts[i])) + ")"));
    // GROUP_CONCAT with its own ORDER BY gives the matching ids as one text in a fixed order, such
    // as "1,7".
    const auto ids = [&](const std::string& condition) {
        return std::string(rt.call("SQLGETVALUE", {Value("SELECT GROUP_CONCAT(LIT_ID ORDER BY LIT_ID) FROM ZXLIT WHERE " +
                                                         condition)})
                               .text());
    };
    // In the operator, X marks where the value goes; the % signs around it belong to the pattern
    // and stay wildcards.
    const auto getWhere = [&](const char* op, const char* v) {
        return "LIT_TXT" + std::string(rt.call("GETWHERE", {Value(op), Value(v)}).text());
    };
    const auto whereGet = [&](const char* v) {
        return "LIT_TXT" + std::string(rt.call("WHEREGET", {Value(v), Value("LIKE")}).text());
    };
    // Neighbouring texts show the difference: "0%" as a wildcard would also find "100 pesos" (2),
    // and "a_" would also find "axb" (4). A typed backslash must find just "C:\x" (5).
    const struct {
        std::string condition;
        const char* found;
    } cases[] = {
        {getWhere("LIKE[%X%]", "%"), "1,7"},
        {getWhere("LIKE[%X%]", "0%"), "1,7"},
        {getWhere("LIKE[%X%]", "_"), "3,7"},
        {getWhere("LIKE[%X%]", "\\"), "5"},
        {getWhere("LIKE[X%]", "a_"), "3"},
        {getWhere("LIKE[X%]", "100"), "1,2"},  // the pattern's own % still a wildcard
        {getWhere("NOT_LIKE[%X%]", "%"), "2,3,4,5,6"},
        {whereGet("%"), "1,7"},
        {whereGet("_"), "3,7"},
        {whereGet("C:\\"), "5"},
        {whereGet("5_0"), "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.condition), c.found) << c.condition;
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(SqlFunctions, OneShotReads) {
    ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT) VALUES (1,'uno'),(2,'')"));
    EXPECT_EQ(trimBlanksOf(rt.call("SQLGETFIELD", {Value("ZXLIT"), Value("LIT_TXT"), Value("LIT_ID"), Value::integer(1)})
                               .text()),
              "uno");
    // An empty key asks the server nothing.
    rt.set("lTracerSql", Value(false));
    EXPECT_TRUE(rt.call("SQLGETFIELD", {Value("ZXLIT"), Value("LIT_ID"), Value("LIT_TXT"), Value("  ")}).isNil());
    // NADA is not a column, so the server refuses the query and the caller gets nil.
    EXPECT_TRUE(rt.call("SQLGETVALUE", {Value("SELECT NADA FROM ZXLIT")}).isNil());
    EXPECT_EQ(rt.show(rt.call("GETSQLFIELD", {Value("ZXLIT"), Value("LIT_ID,LIT_TXT")})), "C:LIT_ID,LIT_TXT");
    // The table name is picked out of the statement and returned in upper case.
    EXPECT_EQ(rt.show(rt.call("CTABLE32", {Value("select a from zxlit where 1")})), "C:ZXLIT");
    rt.clearBoxes();
    // Row 1 was inserted above, so .F. with one message is the answer expected for a key that
    // exists. The boxes are cleared first so that earlier messages do not count.
    EXPECT_EQ(rt.show(rt.call("SEEKTABLE", {Value("ZXLIT"), Value("LIT_ID"), Value::integer(1)})), "L:.F.");
    EXPECT_EQ(rt.boxes().size(), 1u);
}

TEST_F(SqlFunctions, IsReporteFindsACodeGivenAsTextOrNumber) {
    auto raw = db.connect();
    zx::test::execSql(raw.get(), "CREATE TABLE ZXREPORTES (REP_CODIGO CHAR(10) NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    zx::test::execSql(raw.get(), "INSERT INTO ZXREPORTES VALUES ('0000000042'),('VENTAS')");
    rt.addTable("ZXREPORTES", db.name());
    // The number 42 must find '0000000042', so a numeric code is padded with zeros to ten digits,
    // the width of REP_CODIGO. Text is matched as given, and nil finds nothing.
    struct Case {
        Value code;
        bool found;
    } cases[] = {{Value::integer(42), true}, {Value("VENTAS"), true}, {Value("0000000042"), true},
                 {Value::integer(7), false}, {Value("X' OR '1'='1"), false}, {Value(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(rt.call("ISREPORTE", {c.code}).logical(), c.found) << rt.show(c.code);
}

TEST_F(SqlFunctions, JoinFromTheLinkEitherWay) {
    auto raw = db.connect();
    zx::test::execSql(raw.get(), "CREATE TABLE ZXLINK (LNK_TABLES CHAR(20), LNK_TABLED CHAR(20), LNK_FIELDS CHAR(60), "
                                 "LNK_FIELDD CHAR(60)) ENGINE=InnoDB");
    // The two field lists pair up by position: REC_CODSUC with HIS_CODSUC, REC_NUMERO with
    // HIS_NUMREC.
    zx::test::execSql(raw.get(), "INSERT INTO ZXLINK VALUES ('NMRECIBOS','NMHISTORICO','REC_CODSUC,REC_NUMERO',"
                                 "'HIS_CODSUC,HIS_NUMREC')");
    rt.addTable("ZXLINK", db.name());
    EXPECT_EQ(rt.show(rt.call("JOINTABLE")),
              "C:INNER JOIN NMHISTORICO ON REC_CODSUC = HIS_CODSUC AND REC_NUMERO = HIS_NUMREC");
    // Asked in the opposite direction and in lower case, the same link row serves: the second
    // argument becomes the joined table, while the field pairs keep their stored order.
    EXPECT_EQ(rt.show(rt.call("JOINTABLE", {Value("nmhistorico"), Value("nmrecibos"), Value("LEFT")})),
              "C:LEFT JOIN NMRECIBOS ON REC_CODSUC = HIS_CODSUC AND REC_NUMERO = HIS_NUMREC");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
    // A pair without a link gives an empty text and one message, so the boxes had to be empty
    // before this call.
    EXPECT_EQ(rt.show(rt.call("JOINTABLE", {Value("NMRECIBOS"), Value("ZXLIT")})), "C:");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxes()[0].find("Tabla NMRECIBOS no tiene Vinculo con Tabla ZXLIT"), std::string::npos);
}

TEST_F(SqlFunctions, CursorMovesSeeksAndSorts) {
    ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT, LIT_NUM) VALUES (1,'ABC',10),(2,'abd',9),(3,'Xyz',100)"));
    const Value t = rt.call("OPENTABLE", {Value("SELECT LIT_ID, LIT_TXT, LIT_NUM FROM ZXLIT ORDER BY LIT_ID")});
    ASSERT_TRUE(t.isObject());
    const auto m = [&](std::string_view msg, std::initializer_list<Value> args = {}) {
        return rt.show(rt.send(t, msg, args));
    };
    // Seeking matches the start of the field and ignores case: "AB" stops at 'ABC', "ABD" at
    // 'abd'.
    EXPECT_EQ(m("DbSeek", {Value("AB"), Value(), Value("LIT_TXT")}), "L:.T.");
    EXPECT_EQ(m("Recno"), "N:1");
    EXPECT_EQ(m("DbSeek", {Value("ABD"), Value(), Value("LIT_TXT")}), "L:.T.");
    EXPECT_EQ(m("LIT_ID"), "N:2");
    EXPECT_EQ(m("DbSeek", {Value("QQ"), Value(), Value("LIT_TXT")}), "L:.F.");
    // A failed seek leaves the record number on the last row, not past it.
    EXPECT_EQ(m("Recno"), "N:3");
    EXPECT_EQ(m("LIT_ID"), "N:0");  // members empty after a failed seek
    // Sorts descending and by number: 100, 10, 9. Compared as text, 9 would come first.
    m("Sort", {Value("LIT_NUM"), Value(true)});
    m("GoTop");
    EXPECT_EQ(rt.send(t, "LIT_NUM").num(), 100.0);
    // Moves beyond either end stop there: from record 1 of 3, five forward gives Eof at record 4,
    // one past the last, and nine back gives Bof.
    m("Skip", {Value::integer(5)});
    EXPECT_EQ(m("Eof"), "L:.T.");
    EXPECT_EQ(m("Recno"), "N:4");
    m("Skip", {Value::integer(-9)});
    EXPECT_EQ(m("Bof"), "L:.T.");
    EXPECT_EQ(m("FieldPos", {Value(" lit_txt ")}), "N:2");
    EXPECT_EQ(m("Fieldtype", {Value("LIT_NUM")}), "C:N");
    EXPECT_EQ(m("FieldLen", {Value("NADA")}), "C:");
    EXPECT_EQ(rt.send(t, "TotalField", {Value("LIT_NUM")}).num(), 119.0);
    m("GoTo", {Value::integer(1)});
    // Record 1 is now the row with LIT_ID 3, because GoTo counts in the sorted order.
    EXPECT_EQ(m("GetWhereKey", {Value("LIT_ID,LIT_TXT")}), "C: WHERE LIT_ID=3 AND LIT_TXT='Xyz'");
    EXPECT_EQ(m("GetNext", {Value("LIT_ID"), Value::integer(1)}), "N:2");
    EXPECT_EQ(m("GetPrev", {Value("LIT_TXT"), Value("abd")}), m("GetPrev", {Value("LIT_TXT"), Value("ABD")}));
    EXPECT_EQ(rt.send(t, "GetTotal", {Value("LIT_NUM")}).num(), 119.0);
    rt.clearBoxes();
    EXPECT_TRUE(rt.send(t, "FieldGet", {Value("NADA")}).isNil());
    EXPECT_TRUE(rt.send(t, "FieldGet", {Value::integer(9)}).isNil());
    // An unknown name and a position beyond the three columns each return nil and raise one
    // message.
    ASSERT_EQ(rt.boxes().size(), 2u);
    EXPECT_EQ(rt.boxes()[0].find("[CLASS TTABLE] NADA no Existe en ZXLIT"), 0u) << rt.boxes()[0];
    EXPECT_NE(rt.boxes()[1].find("] Posicion 9 supera Posición Method FieldGet"), std::string::npos) << rt.boxes()[1];
    rt.send(t, "End");
    // An empty cursor.
    const Value e = rt.call("OPENTABLE", {Value("SELECT * FROM ZXLIT WHERE 1=0")});
    ASSERT_TRUE(e.isObject());
    rt.send(e, "GoTop");
    EXPECT_EQ(rt.show(rt.send(e, "Eof")), "L:.T.");
    // With no rows, Skip has nowhere to go, and Eof and Bof are both true afterwards.
    rt.send(e, "Skip");
    EXPECT_EQ(rt.show(rt.send(e, "Eof")), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(e, "Bof")), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(e, "DbSeek", {Value("x"), Value(), Value("LIT_TXT")})), "L:.F.");
    rt.send(e, "End");
}

TEST_F(SqlFunctions, TextExportTouchesNoOtherFile) {
    // The relative names below, and the listing of ".", rely on this folder being the current one.
    zx::test_support::WorkFolder folder("zx-ctotxt");
    { std::ofstream("__keep.txt") << "mine"; }
    ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT, LIT_NUM) VALUES (1,'uno',1.5),(2,'dos',0)"));
    const Value t = rt.call("OPENTABLE", {Value("SELECT LIT_ID, LIT_TXT, LIT_NUM FROM ZXLIT ORDER BY LIT_ID")});
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(rt.show(rt.send(t, "CTOTXT", {Value("out.txt"), Value(true), Value(";")})), "L:.T.");
    rt.send(t, "End");
    // Binary mode keeps the \r\n line ends as written; text mode on Windows would read them as \n.
    std::ifstream in("out.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Numbers carry the column's three decimals, so 1.5 is written as 1.500 and 0 as 0.000.
    EXPECT_EQ(text.str(), "LIT_ID;LIT_TXT;LIT_NUM\r\n1;uno;1.500\r\n2;dos;0.000\r\n");
    EXPECT_TRUE(std::filesystem::exists("__keep.txt"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
    // Just __keep.txt and out.txt: the export leaves no working file behind.
    EXPECT_EQ(files, 2u);
}

TEST_F(SqlFunctions, ArrayTableFromCursorAndBlocks) {
    ASSERT_TRUE(run("INSERT INTO ZXLIT (LIT_ID, LIT_TXT) VALUES (1,'a'),(2,'b'),(3,'c')"));
    const Value a = rt.call("TRDDARRAY");
    rt.send(a, "New");
    rt.send(a, "FromCursor", {Value("SELECT LIT_ID, LIT_TXT FROM ZXLIT ORDER BY LIT_ID")});
    EXPECT_EQ(rt.show(rt.send(a, "RecCount")), "N:3");
    EXPECT_EQ(trimBlanksOf(rt.send(a, "LIT_TXT").text()), "a");
    // The block receives the array table itself and reads the field of the record it stands on, so
    // a match leaves Recno at that row.
    EXPECT_EQ(rt.show(rt.send(a, "LocateFor", {rt.vm.evalMacro("{|o| o:LIT_ID == 3}")})), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(a, "Recno")), "N:3");
    EXPECT_EQ(rt.show(rt.send(a, "DeleteFor", {rt.vm.evalMacro("{|o| .T.}")})), "L:.T.");
    EXPECT_EQ(rt.show(rt.send(a, "RecCount")), "N:0");
    rt.clearBoxes();
    // Browsing with no rows left still answers .T., but raises one message.
    EXPECT_EQ(rt.show(rt.send(a, "WBrowse")), "L:.T.");
    EXPECT_EQ(rt.boxes().size(), 1u);
}

}  // namespace
}  // namespace zx::table::testing
