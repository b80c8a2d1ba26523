// TMSQuery, TMSCursor/TMSACursor, the classes made per table, TMSDataBase
// and TMSTable against the test server: the generated writes read back,
// the list of a cursor kept in step with the table, indexes, tables made
// from field lists, zero dates, traces and the registry's native path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "mysql_test_support.h"
#include "support/temp_folder.h"

#include "db/connection_protocol.h"
#include "xbase/reflection.h"

namespace zx::db {
namespace {

using testing::render;
using xbase::Value;

// Text and nil come out bare, while other types go through render and keep their type letter
// ("N\t3"). Lists compared through this function must therefore hold the server's texts: a cell of
// 1 held as a number would not match the "1" that tableRows gives.
std::string cell(const Value& v) {
    if (v.isNil()) return "NULL";
    if (v.isText()) return std::string(v.text());
    return render(v);
}

// An empty vector gives "", which is also how an empty table or a run without message boxes reads
// in the comparisons below.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : "; ") + s;
    return out;
}

// Rows of a list of lists as "a|b|c", sorted.
std::string listRows(const Value& list) {
    std::vector<std::string> rows;
    if (list.isArray())
        for (const Value& r : list.array().items()) {
            std::string line;
            if (r.isArray())
                for (const Value& c : r.array().items()) line += (line.empty() ? "" : "|") + cell(c);
            rows.push_back(line);
        }
    // Sorting makes the comparison independent of row order, but duplicates stay, so one row too
    // many or too few among equal rows still shows.
    std::sort(rows.begin(), rows.end());
    return joined(rows);
}

// Each test works through two connections. con and dbo belong to the runtime and carry the classes
// under test, while admin is a separate client connection that prepares tables and reads back what
// the server really holds. A check through admin therefore does not depend on the code it checks.
class NativeClasses : public testing::MysqlFixture {
protected:
    Value settings, con, dbo;
    zx::test::MysqlHandle admin;

    void SetUp() override {
        MysqlFixture::SetUp();
        // The class gets no members here, just an error handler, so the messages that set() sends,
        // such as _lTracer, are answered by that handler. Looking the name up first avoids
        // defining the class twice in the same registry.
        if (rt.vm.registry().findClass("TZXNATIVESETTINGS") == nullptr)
            rt.vm.registry().defineClass("TZXNATIVESETTINGS").onError(&xbase::openRecordOnError);
        settings = rt.call("TZXNATIVESETTINGS");
        // The settings object becomes the public variable OZX before any database class is made,
        // so code that looks the variable up sees what a test writes later with set().
        rt.vm.memvars().declarePublic(*rt.vm.symbol("OZX"), settings);
        const auto& env = db.env();
        con = rt.make("TMSCONNECT");
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so con
        // is closed in either case.
        ASSERT_TRUE(rt.send(con, "Connect",
                            {Value("localhost"), Value(env.user), Value(env.password), Value(db.name()), Value(0),
                             Value(env.socket), Value()})
                        .logical());
        dbo = rt.make("TMSDATABASE", {con, Value(db.name()), Value(true)});
        ASSERT_TRUE(rt.send(dbo, "lOpen").logical()) << joined(rt.boxTexts());
        admin = db.connect();
    }
    void TearDown() override {
        // This is the reverse of SetUp: the runtime's connection closes first, and then the base
        // fixture takes down what it had set up.
        rt.send(con, "Close");
        MysqlFixture::TearDown();
    }

    // Statements sent here go round dbo: they leave the runtime session's sql_mode alone, are not
    // traced, and change tables without any open cursor knowing.
    void sql(std::string_view text) { zx::test::execSql(admin.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(admin.get(), text); }
    // Assignment is a message with an underscore in front: set("lTracer", v) sends "_lTracer" with
    // v as its one argument.
    void set(std::string_view member, const Value& v) { rt.send(settings, "_" + std::string(member), {v}); }

    // Every row of a table as the server holds it ("a|b|c", NULL for NULL), sorted.
    std::string tableRows(std::string_view table) {
        // There is no ORDER BY, because the rows are sorted in memory in the same way as listRows
        // does it; the two strings can then be compared directly.
        const std::string q = "SELECT * FROM " + std::string(table);
        mysql_real_query(admin.get(), q.data(), q.size());
        MYSQL_RES* res = mysql_store_result(admin.get());
        std::vector<std::string> rows;
        // A failed query leaves res null. Then n is 0, the loop ends at once and the answer is "",
        // the same as for an empty table.
        const unsigned n = res ? mysql_num_fields(res) : 0;
        while (MYSQL_ROW r = res ? mysql_fetch_row(res) : nullptr) {
            // The lengths belong to the row just fetched, so they are read again on each pass.
            // They are needed because a column's bytes may include zeros, where a plain C string
            // would stop.
            const unsigned long* len = mysql_fetch_lengths(res);
            std::string line;
            for (unsigned i = 0; i < n; ++i)
                line += (i ? "|" : "") + (r[i] ? std::string(r[i], len[i]) : std::string("NULL"));
            rows.push_back(line);
        }
        if (res) mysql_free_result(res);
        std::sort(rows.begin(), rows.end());
        return joined(rows);
    }

    // A TMSACursor (of the class given) on a new TMSTable of the table.
    Value cursorOn(std::string_view table, const Value& cursor = Value()) {
        // The checks in this helper are EXPECT and not ASSERT, since a fatal assertion needs a
        // function that returns void. A cursor passed in must be a fresh object, because New binds
        // it to the table here and Open then reads the rows.
        const Value t = rt.make("TMSTABLE", {dbo, Value(table)});
        EXPECT_TRUE(rt.send(t, "lExist").logical()) << joined(rt.boxTexts());
        const Value c = cursor.isNil() ? rt.call("TMSACURSOR") : cursor;
        rt.send(c, "New", {t});
        rt.send(c, "Open");
        return c;
    }
    // The cursor's list equals the table, and its count the table's.
    void expectInStep(const Value& c, std::string_view table, const std::string& step) {
        // The rows and the count are checked separately, since a write could update the list and
        // leave RecCount behind, or the reverse. The step text tells which stage of a longer test
        // failed.
        EXPECT_EQ(listRows(rt.send(c, "Cursor")), tableRows(table)) << step;
        EXPECT_EQ(rt.send(c, "RecCount").int64(), std::stoll(value("SELECT COUNT(*) FROM " + std::string(table))))
            << step;
    }
};

// ---- the generated writes ------------------------------------------------------------------

struct WriteCase {
    const char* what;
    // Must begin with "CREATE TABLE name " in exactly this spacing, because the test cuts the
    // table's name out of the text by position.
    const char* create;
    const char* seed;
    std::vector<Value> inserted;  // the new row's buffer
    // Counted from 1, as Array::at takes it: nombre is the second column of w_auto, hence 2, and
    // the first of w_nokey, hence 1.
    int textColumn;               // the column the update changes
    // Written in tableRows form and sorted order. It includes the inserted row too, because the
    // update runs after the insert.
    std::string afterUpdate;      // the table after the first row's update
};

TEST_F(NativeClasses, GeneratedWritesRunOnTheServerAndKeepTheListInStep) {
    // Holds both kinds of quote and a backslash followed by the letter n, not a line break.
    // Without escaping, the single quote would end the SQL text early and the server would turn
    // the backslash pair into a newline.
    const std::string quoted = "say \"hi\" O'Brien \\n";
    // The three tables differ in how a row can be identified. In w_auto the id is nil and the
    // server assigns 3 after the seeded 1 and 2; w_key needs both key columns; w_nokey has nothing
    // but its values. There the two equal rows must not change together, so one "Ana|NULL|1.00"
    // remains after the update.
    const std::vector<WriteCase> cases = {
        {"auto-increment column", "CREATE TABLE w_auto (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(40), importe DECIMAL(10,2))",
         "INSERT INTO w_auto VALUES (1, 'Ana', 1.50), (2, 'Luis', NULL)",
         {Value(), Value(quoted), Value("12.50")}, 2,
         "1|" + zx::test::kCp1252Sample + "|1.50; 2|Luis|NULL; 3|" + quoted + "|12.50"},
        {"key columns", "CREATE TABLE w_key (serie CHAR(2), numero INT, nombre VARCHAR(40), PRIMARY KEY (serie, numero))",
         "INSERT INTO w_key VALUES ('A', 1, 'Ana'), ('A', 2, 'Luis')",
         {Value("B"), Value("1"), Value(quoted)}, 3,
         "A|1|" + zx::test::kCp1252Sample + "; A|2|Luis; B|1|" + quoted},
        {"no key: every column, NULL compared with IS NULL, one of two equal rows",
         "CREATE TABLE w_nokey (nombre VARCHAR(40), nota VARCHAR(20), importe DECIMAL(10,2))",
         "INSERT INTO w_nokey VALUES ('Ana', NULL, 1.00), ('Ana', NULL, 1.00)",
         {Value(quoted), Value(), Value("3.25")}, 1,
         "Ana|NULL|1.00; " + zx::test::kCp1252Sample + "|NULL|1.00; " + quoted + "|NULL|3.25"},
    };
    // Double quotes delimit names under ANSI_QUOTES: the writes must not use them for texts.
    ASSERT_TRUE(rt.send(dbo, "ExecSQL", {Value("SET SESSION sql_mode = 'ANSI_QUOTES,STRICT_TRANS_TABLES'")}).logical());
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        sql(c.create);
        sql(c.seed);
        // "CREATE TABLE " is 13 characters long, so the name starts at 13 and runs to the next
        // space. For w_auto that space is at 19, and 19 - 13 takes the 6 characters of the name.
        const Value cur = cursorOn(std::string(c.create).substr(13, std::string(c.create).find(' ', 13) - 13));
        const std::string table(rt.send(cur, "cName").text());
        expectInStep(cur, table, "opened");

        rt.send(cur, "_aBuffer", {Value(xbase::Array::of(c.inserted))});
        EXPECT_TRUE(rt.send(cur, "Insert").logical()) << joined(rt.boxTexts());
        expectInStep(cur, table, "after the insert");

        // The insert replaced the buffer with the new row. Going to the top and loading fills it
        // with the first row again, so the update starts from the values that row has now.
        rt.send(cur, "GoTop");
        rt.send(cur, "Load");
        // The array is changed in place and never assigned back with _aBuffer. The update still
        // sees the change because buffer refers to the cursor's own array.
        Value buffer = rt.send(cur, "aBuffer");
        buffer.array().at(static_cast<std::size_t>(c.textColumn)) = Value(zx::test::kCp1252Sample);
        EXPECT_TRUE(rt.send(cur, "Update").logical()) << joined(rt.boxTexts());
        expectInStep(cur, table, "after the update");
        EXPECT_EQ(tableRows(table), c.afterUpdate);

        // Writing the values the row has already is no failure.
        EXPECT_TRUE(rt.send(cur, "Update").logical()) << joined(rt.boxTexts());

        // The check that follows proves that table and list lost the same row; it does not state
        // which row that was.
        rt.send(cur, "GoBottom");
        EXPECT_TRUE(rt.send(cur, "Delete").logical()) << joined(rt.boxTexts());
        expectInStep(cur, table, "after the delete");
        rt.send(cur, "Free");
    }
    // Checked once for the three tables together: none of the writes, including the update that
    // changes nothing, may have shown a message.
    EXPECT_TRUE(rt.boxes().empty()) << joined(rt.boxTexts());
}

TEST_F(NativeClasses, AWriteThatFindsNoRowFailsWithItsBox) {
    sql("CREATE TABLE w_gone (id INT PRIMARY KEY, nombre VARCHAR(10))");
    sql("INSERT INTO w_gone VALUES (1, 'a')");
    const Value cur = cursorOn("w_gone");
    // The row is removed over the other connection, so the cursor's list still holds it and Load
    // can fill the buffer from it.
    sql("DELETE FROM w_gone");
    rt.send(cur, "Load");
    // By default the server reports zero affected rows both for a missing row and for an unchanged
    // one. This test and the repeated update in the test above together require the two to be told
    // apart: missing fails, unchanged succeeds.
    EXPECT_FALSE(rt.send(cur, "Update").logical());
    EXPECT_FALSE(rt.send(cur, "Delete").logical());
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Tarsel - ERROR] No se pudo actualizar el registro",
                                                        "[Tarsel - ERROR] No se pudo borrar el registro"}));
    // A failed delete must leave the list alone, so the count stays at 1 although the server's
    // table is empty.
    EXPECT_EQ(rt.send(cur, "RecCount").int64(), 1);
}

TEST_F(NativeClasses, TableBuffersWriteTypedValues) {
    sql("CREATE TABLE w_typed (id INT AUTO_INCREMENT PRIMARY KEY, nombre CHAR(10), alta DATE NULL, "
        "importe DECIMAL(8,2), activo TINYINT(1))");
    // In this mode the server rejects a zero date. The blank alta must therefore be written as
    // NULL, or the insert below would fail.
    ASSERT_TRUE(rt.send(dbo, "ExecSQL", {Value("SET SESSION sql_mode = 'NO_ZERO_DATE,STRICT_TRANS_TABLES'")}).logical());
    const Value t = rt.make("TMSTABLE", {dbo, Value("w_typed")});
    ASSERT_TRUE(rt.send(t, "Open").logical());
    // xBlank starts an empty typed buffer, and the columns are then set by number, counted from 1.
    // Columns 1 and 3 are left blank on purpose: the id comes from the server and the date has to
    // become NULL.
    rt.send(t, "xBlank");
    rt.send(t, "SetxBuffer", {Value(2), Value("Peña")});
    rt.send(t, "SetxBuffer", {Value(4), Value::numberDec(12.5, 2)});
    rt.send(t, "SetxBuffer", {Value(5), Value(true)});
    // The true argument goes with the typed buffer that SetxBuffer fills; the writes in the tests
    // above pass no argument and use the texts of aBuffer. 12.5 arrives as 12.50 and the logical
    // as 1.
    EXPECT_TRUE(rt.send(t, "Insert", {Value(true)}).logical()) << joined(rt.boxTexts());
    EXPECT_EQ(tableRows("w_typed"), "1|Peña|NULL|12.50|1");
    EXPECT_EQ(render(rt.send(t, "RecCount")), "N\t1");
    // The row is loaded back before one column changes, so the update has the server's id 1 to
    // look for and keeps the other values.
    rt.send(t, "GoTop");
    rt.send(t, "xLoad");
    rt.send(t, "SetxBuffer", {Value(3), Value::date(xbase::julianFromYmd(2024, 3, 1))});
    EXPECT_TRUE(rt.send(t, "Update", {Value(true)}).logical()) << joined(rt.boxTexts());
    EXPECT_EQ(tableRows("w_typed"), "1|Peña|2024-03-01|12.50|1");
    // The key alone identifies the row, and its number is written without quotes.
    EXPECT_EQ(render(rt.send(t, "GenWhere")), "C\t WHERE `id` = 1");
}

// ---- cursors, queries and the classes made per table ------------------------------------------

TEST_F(NativeClasses, ListCursorMovesAndClassesMadePerTableAnswerTheirColumns) {
    sql("CREATE TABLE c_rows (id INT PRIMARY KEY, nombre VARCHAR(10))");
    sql("INSERT INTO c_rows VALUES (1,'uno'),(2,'dos'),(3,'tres'),(4,'cuatro')");
    // The class name is made from the argument, trimmed and in upper case behind TMY, so "rows"
    // and " Rows " both lead to TMYROWS. The name need not be the table's: both cursors are opened
    // on c_rows below.
    const Value a = rt.call("TMYACURSOR", {Value("rows")});
    const Value b = rt.call("TMYACURSOR", {Value(" Rows ")});
    EXPECT_EQ(render(a), "O\tTMYROWS");
    // Comparing addresses shows that the second call reuses the class and does not build another
    // with the same name.
    EXPECT_EQ(&a.object().cls(), &b.object().cls());
    cursorOn("c_rows", a);
    cursorOn("c_rows", b);
    rt.send(b, "GoTo", {Value(3)});
    rt.send(b, "xLoad");
    // The typed buffer pads a text to its column's width: "tres" plus six spaces fills
    // VARCHAR(10). The column is read by sending its name as a message.
    EXPECT_EQ(render(rt.send(b, "NOMBRE")), "C\ttres      ");
    // Assigning by column name writes to the same typed buffer that GetxBuffer reads by number,
    // which the next check confirms.
    EXPECT_EQ(render(rt.send(b, "_ID", {Value(9)})), "N\t9");
    EXPECT_EQ(render(rt.send(b, "GetxBuffer", {Value(1)})), "N\t9");

    struct Move {
        const char* what;
        const char* message;
        // Zero stands for no argument: the message is then sent without one.
        int argument;
        std::string expected;  // row, BOF, EOF, answer
    };
    // The moves form one sequence, each starting where the last one ended, so a new entry changes
    // what follows it. Skip stops at the border row and sets the flag there. Skipper answers how
    // far it really moved: from row 3, -10 gives -2, and from row 1, 10 gives 3. It also leaves
    // BOF as it was, which is why .T. is still expected after moving forward.
    const std::vector<Move> moves = {
        {"bottom", "GoBottom", 0, "4 .F. .F."},
        {"past the last row", "Skip", 1, "4 .F. .T."},
        {"back one", "Skip", -1, "3 .F. .F."},
        {"skipper back ten from row 3", "Skipper", -10, "1 .F. .F. -2"},
        {"before the first row", "Skip", -5, "1 .T. .F."},
        {"skipper forward ten", "Skipper", 10, "4 .T. .F. 3"},
        {"goto beyond", "GoTo", 9, "4 .F. .T."},
    };
    for (const Move& m : moves) {
        const Value answer = m.argument == 0 ? rt.send(a, m.message) : rt.send(a, m.message, {Value(m.argument)});
        std::string got = std::to_string(rt.send(a, "RecNo").int64()) + " " +
                          (rt.send(a, "BOF").logical() ? ".T." : ".F.") + " " +
                          (rt.send(a, "EOF").logical() ? ".T." : ".F.");
        // A numeric answer is appended, so the expected texts also say that the moves other than
        // Skipper do not answer a number.
        if (answer.isNumber()) got += " " + std::to_string(answer.int64());
        EXPECT_EQ(got, m.expected) << m.what;
    }

    // Without a name, the classes are numbered in the order they are made. The numbers below hold
    // as long as nothing earlier in this test makes an unnamed class.
    const Value u1 = rt.call("MYGENCLASS", {Value(), rt.make("TMSQUERY", {con})});
    const Value u2 = rt.call("MYGENCLASS", {Value(), rt.make("TMSQUERY", {con})});
    EXPECT_EQ(render(u1), "O\tTMY0000001");
    EXPECT_EQ(render(u2), "O\tTMY0000002");
}

TEST_F(NativeClasses, QueriesNavigateFindAndBuildTheirText) {
    sql("CREATE TABLE q_rows (id INT PRIMARY KEY, nombre VARCHAR(10), alta DATE)");
    sql("INSERT INTO q_rows VALUES (1,'uno','2024-01-01'),(2,'dos',NULL),(3,'uno',NULL)");
    const Value q = rt.make("TMSQUERY", {dbo});
    // This builds the text without running it. The nil and the empty string in the middle add no
    // clause, and the last two arguments become ORDER BY and LIMIT.
    EXPECT_EQ(render(rt.send(q, "QueryFromParam", {Value("q_rows"), Value(xbase::Array::of({Value("id"), Value("nombre")})),
                                                  Value(), Value(""), Value("nombre"), Value(5)})),
              "C\tSELECT id, nombre FROM q_rows ORDER BY nombre LIMIT 5");
    ASSERT_TRUE(rt.send(q, "Open", {Value("SELECT * FROM q_rows ORDER BY id")}).logical());
    EXPECT_EQ(rt.send(q, "RecCount").int64(), 3);
    EXPECT_EQ(render(rt.send(q, "FieldName", {Value(2)})), "C\tnombre");
    EXPECT_EQ(render(rt.send(q, "ClFieldType", {Value(3)})), "C\tD");
    // The search matches "uno " with its trailing space against "uno" in row 1. FindNext continues
    // from there with the same column and value, passes over "dos" to row 3, and then finds no
    // more.
    EXPECT_TRUE(rt.send(q, "Find", {Value(2), Value("uno "), Value(true)}).logical());
    EXPECT_EQ(rt.send(q, "RecNo").int64(), 1);
    EXPECT_TRUE(rt.send(q, "FindNext").logical());
    EXPECT_EQ(rt.send(q, "RecNo").int64(), 3);
    EXPECT_FALSE(rt.send(q, "FindNext").logical());
    // GoTo sets the position and Read fetches that row's values; XFieldGet then converts the date
    // text to a typed date.
    rt.send(q, "GoTo", {Value(1)});
    rt.send(q, "Read");
    EXPECT_EQ(render(rt.send(q, "XFieldGet", {Value(3)})), "D\t20240101");
    // Column 7 lies beyond the three of the result, and an empty value cannot be searched for.
    // Each refusal shows its own message and answers false.
    EXPECT_FALSE(rt.send(q, "Find", {Value(7), Value("x")}).logical());
    EXPECT_FALSE(rt.send(q, "Find", {Value(1), Value("")}).logical());
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Tarsel - ERROR] Se exedió el número de columnas...",
                                                        "[Tarsel - ERROR] Este valor no puede estar vacío..."}));
    rt.send(q, "Free");
}

// A streamed result is read row by row with Fetch; a statement sent on the
// same connection while a stream is still open lets the stream go first,
// so the connection is never out of step with the server.
TEST_F(NativeClasses, StreamedResultsAreFetchedRowByRow) {
    sql("CREATE TABLE q_stream (id INT PRIMARY KEY, nombre VARCHAR(10))");
    sql("INSERT INTO q_stream VALUES (1,'uno'),(2,'dos'),(3,'tres')");
    const Value q = rt.make("TMSQUERY", {dbo});
    ASSERT_TRUE(rt.send(q, "UseResult", {Value("SELECT id, nombre FROM q_stream ORDER BY id")}).logical());
    // Fetch answers false after the last row, which ends the loop. The number of rows is not asked
    // for, since a streamed result does not know it until it has been read through.
    std::string seen;
    while (rt.send(q, "Fetch").logical()) seen += render(rt.send(q, "FieldGet", {Value(2)})) + ";";
    EXPECT_EQ(seen, "C\tuno;C\tdos;C\ttres;");
    // Open again and leave it after the first row: the next statement on
    // the connection still runs, and a query opened afterwards reads whole.
    ASSERT_TRUE(rt.send(q, "UseResult", {Value("SELECT id FROM q_stream ORDER BY id")}).logical());
    // Two of the three rows are still waiting on the connection at this point. The client library
    // would refuse another statement until they were read or released.
    ASSERT_TRUE(rt.send(q, "Fetch").logical());
    EXPECT_TRUE(rt.send(dbo, "ExecSQL", {Value("UPDATE q_stream SET nombre = 'UNO' WHERE id = 1")}).logical());
    const Value whole = rt.make("TMSQUERY", {dbo});
    // Reading 'UNO' back proves that the update sent during the open stream was really carried
    // out, not just reported as successful.
    ASSERT_TRUE(rt.send(whole, "Open", {Value("SELECT nombre FROM q_stream WHERE id = 1")}).logical());
    rt.send(whole, "Read");
    EXPECT_EQ(render(rt.send(whole, "FieldGet", {Value(1)})), "C\tUNO");
    EXPECT_TRUE(rt.boxTexts().empty());
    rt.send(whole, "Free");
    rt.send(q, "Free");
}

// ---- the database object -------------------------------------------------------------

TEST_F(NativeClasses, IndexesAreReadWholeFromTheCreateText) {
    // The names are chosen to overlap: ix is the start of ix_cd, and column d appears in two keys.
    // A search for part of a name in the create text would give wrong matches here.
    sql("CREATE TABLE i_keys (a INT, b CHAR(4), c DATE, d INT, PRIMARY KEY (a, b), KEY ix (c), KEY ix_cd (c, d), "
        "UNIQUE KEY u_d (d))");
    // The list has the primary key and the plain keys in the order of the create text; the unique
    // key u_d is not part of it. A true second argument reduces the list to the primary key.
    EXPECT_EQ(render(rt.send(dbo, "GetIndex", {Value("i_keys")})), "A\t{C\tPRIMARY, C\tix, C\tix_cd}");
    EXPECT_EQ(render(rt.send(dbo, "GetIndex", {Value("i_keys"), Value(true)})), "A\t{C\tPRIMARY}");
    struct KeyCase {
        int number;
        // Works the opposite way round from GetIndex's flag: here true counts every listed index,
        // and false just the primary key.
        bool all;
        const char* expected;
    };
    // Numbers count from 1 in GetIndex's order. The primary key answers the word PRIMARY and not
    // its columns a and b, the others answer their columns joined with " + ", and a number past
    // the end answers "". That is why 2 gives "c" with all and "" without.
    for (const KeyCase& k : std::vector<KeyCase>{{1, true, "PRIMARY"}, {2, true, "c"}, {3, true, "c + d"},
                                                 {4, true, ""}, {1, false, "PRIMARY"}, {2, false, ""}})
        EXPECT_EQ(rt.send(dbo, "IndexKey", {Value("i_keys"), Value(k.number), Value(k.all)}).text(), k.expected)
            << k.number << " " << k.all;
    struct NameCase {
        const char* message;
        const char* name;
        bool expected;
    };
    // Names are compared whole and without regard to case: IX_CD is found, while "i" and "PRIM"
    // are not. u_d is refused because unique keys are not in the list.
    for (const NameCase& n : std::vector<NameCase>{{"IsIndex", "ix", true},
                                                  {"IsIndex", "IX_CD", true},
                                                  {"IsIndex", "i", false},
                                                  {"IsIndex", "u_d", false},
                                                  {"IsPrimary", "PRIMARY", true},
                                                  {"IsPrimary", "PRIM", false},
                                                  {"IsPrimary", "ix", false}})
        EXPECT_EQ(rt.send(dbo, n.message, {Value("i_keys"), Value(n.name)}).logical(), n.expected)
            << n.message << " " << n.name;
}

TEST_F(NativeClasses, TablesFromFieldListsHaveEveryType) {
    auto f = [](const char* name, const char* type, int len, int dec, const char* extra = "") {
        return Value(xbase::Array::of({Value(name), Value(type), Value(len), Value(dec), Value(extra)}));
    };
    // One field of each type letter, plus N twice, since its decimals decide the column: 0 gives
    // int(11) and 2 gives decimal(12,2). The last field has an unknown type; it is left out with a
    // message and the table is still made.
    const Value fields = Value(xbase::Array::of(
        {f("id", "N", 11, 0, "NOT NULL AUTO_INCREMENT\n\rPRIMARY KEY"), f("cod", "C", 10, 0), f("act", "L", 1, 0),
         f("num", "I", 6, 0), f("imp", "N", 12, 2), f("memo", "M", 10, 0), f("foto", "B", 10, 0), f("dia", "D", 8, 0),
         f("malo", "X", 1, 0)}));
    set("lDbEngineSet", Value(true));
    set("cDbEngine", Value(""));
    set("cMySqlVersion", Value("10"));
    // The name is given in upper case and the table is expected as z_tipos, the spelling used by
    // the queries below.
    EXPECT_TRUE(rt.send(dbo, "CreateTableZx", {Value("Z_TIPOS"), fields}).logical()) << joined(rt.boxTexts());
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atención] Campo malo Tipo X Inválido"}));
    std::vector<std::string> described;
    // 16 is the length of the statement, 9 for "DESCRIBE " and 7 for the name, and must change
    // with the text.
    mysql_real_query(admin.get(), "DESCRIBE z_tipos", 16);
    MYSQL_RES* res = mysql_store_result(admin.get());
    while (MYSQL_ROW r = mysql_fetch_row(res)) described.push_back(std::string(r[0]) + " " + r[1]);
    mysql_free_result(res);
    EXPECT_EQ(joined(described), "id int(11); cod char(10); act tinyint(1); num int(6); imp decimal(12,2); "
                                 "memo longtext; foto longblob; dia date");
    EXPECT_EQ(value("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'z_tipos'"),
              "InnoDB");
    // The setting was emptied before the call, so this value was filled in while the table was
    // being made.
    EXPECT_EQ(rt.send(settings, "cDbEngine").text(), "ENGINE=InnoDB DEFAULT CHARSET=latin1");
    // The message about the field malo is cleared first, so the check after the second call sees
    // that call alone. Making a table that exists answers false and shows nothing.
    rt.clearBoxes();
    EXPECT_FALSE(rt.send(dbo, "CreateTableZx", {Value("z_tipos"), fields}).logical());
    EXPECT_TRUE(rt.boxes().empty());

    // The table object's own Create names the engine with ENGINE=.
    const Value structure = Value(xbase::Array::of({Value(xbase::Array::of({Value("n"), Value("N"), Value(8), Value(2)})),
                                                    Value(xbase::Array::of({Value("l"), Value("L"), Value(1), Value(0)}))}));
    // The engine is passed in lower case, and the server reports it in its own spelling, MyISAM.
    EXPECT_TRUE(rt.send(dbo, "CreateTable", {Value("z_motor"), structure, Value("myisam")}).logical())
        << joined(rt.boxTexts());
    EXPECT_EQ(value("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'z_motor'"),
              "MyISAM");
}

TEST_F(NativeClasses, ZeroDatesFollowTheSessionsSqlMode) {
    struct ModeCase {
        const char* mode;
        bool dateNull;
    };
    // Either NO_ZERO_DATE or NO_ZERO_IN_DATE makes lDateNull true; strict mode without one of them
    // does not.
    for (const ModeCase& m : std::vector<ModeCase>{{"", false},
                                                  {"NO_ZERO_DATE", true},
                                                  {"STRICT_TRANS_TABLES,NO_ZERO_IN_DATE", true},
                                                  {"STRICT_TRANS_TABLES,ANSI_QUOTES", false}}) {
        // The same object is asked after each change, so lDateNull has to follow the session's
        // current mode and not the one found when the object was opened.
        ASSERT_TRUE(rt.send(dbo, "ExecSQL", {Value(std::string("SET SESSION sql_mode = '") + m.mode + "'")}).logical());
        const std::string version(rt.send(dbo, "GetVersion").text());
        EXPECT_FALSE(version.empty());
        EXPECT_EQ(rt.send(dbo, "lDateNull").logical(), m.dateNull) << m.mode << " on " << version;
    }
}

TEST_F(NativeClasses, NewMakesAMissingDatabaseAndBindsIt) {
    const std::string missing = db.name() + "_b";
    const auto schemata = [&](const std::string& name) {
        return value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + name + "'");
    };
    // A database left under this name would make the test meaningless, so it stops here.
    ASSERT_EQ(schemata(missing), "0");
    // The spaces around the name must be trimmed: cDsn and the server both have to show the bare
    // name afterwards.
    const Value d = rt.make("TMSDATABASE", {con, Value("  " + missing + " "), Value(true)});
    EXPECT_TRUE(rt.send(d, "lOpen").logical());
    EXPECT_TRUE(rt.send(d, "lSuccess").logical());
    EXPECT_EQ(render(rt.send(d, "cDsn")), "C\t" + missing);
    EXPECT_EQ(schemata(missing), "1");
    EXPECT_TRUE(rt.boxes().empty());
    // Selected as asked: a table made through it lands in the new database.
    EXPECT_TRUE(rt.send(d, "Used").logical());
    EXPECT_TRUE(rt.send(d, "ExecSQL", {Value("CREATE TABLE t_nueva (id INT)")}).logical());
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + missing + "'"), "1");

    // A second object on the same name binds the existing database: nothing is lost.
    const Value again = rt.make("TMSDATABASE", {con, Value(missing), Value(false)});
    EXPECT_TRUE(rt.send(again, "lOpen").logical());
    EXPECT_TRUE(rt.send(again, "ExistTable", {Value("t_nueva")}).logical());
    EXPECT_TRUE(rt.boxes().empty());
    // This database lies beside the fixture's own, so the test drops it itself.
    sql("DROP DATABASE `" + missing + "`");
}

// A name that cannot be a database is never sent to the server: the object
// stays unbound with the usual message, and no other database is touched.
TEST_F(NativeClasses, NewRefusesANameThatCannotBeADatabase) {
    const std::string victim = db.name() + "_v";
    sql("CREATE DATABASE `" + victim + "`");
    // Each name breaks a different rule: a backtick that would end the quoted name, a slash, a
    // dot, a backslash, 65 characters where the server allows 64, and a control character. The
    // first also carries a DROP of the victim, whose survival is checked at the end.
    const std::vector<std::string> names{victim + "`; DROP DATABASE `" + victim, "a/b", "x.y", "con\\barra",
                                         std::string(65, 'n'), "tab\tla"};
    for (const std::string& name : names) {
        // Clearing on every pass lets the count of exactly one message apply to the current name.
        rt.clearBoxes();
        const Value d = rt.make("TMSDATABASE", {con, Value(name), Value(false)});
        EXPECT_FALSE(rt.send(d, "lOpen").logical()) << name;
        EXPECT_FALSE(rt.send(d, "lSuccess").logical()) << name;
        // Fatal on purpose, because the lines below read the first box and need it to exist.
        ASSERT_EQ(rt.boxes().size(), 1u) << name;
        EXPECT_EQ(rt.boxes()[0].prompt.title, "Tarsel - ERROR") << name;
        // rfind with position 0 tests for a prefix, so more text may follow the name in the
        // message.
        EXPECT_EQ(rt.boxes()[0].prompt.text.rfind("No existe la Base de Datos " + name, 0), 0u) << name;
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + victim + "'"), "1");
    // The long name is looked for by its first letters, so a database made under a shortened form
    // of it would be found as well.
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'a/b' OR "
                    "SCHEMA_NAME LIKE 'x.y' OR SCHEMA_NAME LIKE 'nnnnnnnnnn%'"),
              "0");
    // An empty name is not a database either.
    rt.clearBoxes();
    // Three spaces count as an empty name after trimming.
    EXPECT_FALSE(rt.send(rt.make("TMSDATABASE", {con, Value("   "), Value(false)}), "lOpen").logical());
    EXPECT_EQ(rt.boxes().size(), 1u);
    sql("DROP DATABASE `" + victim + "`");
}

TEST_F(NativeClasses, CreateMakesAMissingDatabase) {
    const std::string missing = db.name() + "_c";
    // Create is sent to an object straight from the class function, without New before it, and the
    // object it answers is the one checked.
    const Value made = rt.send(rt.call("TMSDATABASE"), "Create", {con, Value(missing), Value(false)});
    EXPECT_TRUE(rt.send(made, "lOpen").logical());
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + missing + "'"), "1");
    sql("DROP DATABASE `" + missing + "`");
}

TEST_F(NativeClasses, StatementsAreTracedOnlyWhenAskedAndWithoutPasswords) {
    // The folder has to exist before the first statement, since the trace is looked for in TEMP
    // below it.
    test_support::WorkFolder folder("zx-native-trace");
    for (int i = 0; i < 3; ++i) rt.send(dbo, "ExecSQL", {Value("SELECT " + std::to_string(i))});
    // With tracing off, not even the TEMP folder may appear.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "TEMP"));
    set("lTracerSql", Value(true));
    rt.send(dbo, "ExecSQL", {Value("SELECT 1")});
    rt.send(dbo, "ExecSQL", {Value("SET @x = PASSWORD('clave-secreta')")});
    // The table is made over the admin connection, so these two statements do not enter the trace.
    sql("CREATE TABLE t_trace (id INT PRIMARY KEY)");
    sql("INSERT INTO t_trace VALUES (1)");
    const Value cur = cursorOn("t_trace");
    // This delete runs through dbo and is traced. It leaves the full text checked at the end: the
    // key in the WHERE and LIMIT 1.
    rt.send(cur, "Delete");
    const std::vector<std::string> files = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        return out;
    }();
    // Comparing the whole joined list also proves that tracing makes no second file.
    EXPECT_EQ(joined(files), "TRAZASQL.TXT");
    const std::string trace = test_support::slurp(folder.path() / "TEMP" / "TRAZASQL.TXT");
    EXPECT_NE(trace.find("SELECT 1\r\n"), std::string::npos);
    EXPECT_NE(trace.find("PASSWORD('****')"), std::string::npos);
    EXPECT_EQ(trace.find("clave-secreta"), std::string::npos);
    EXPECT_NE(trace.find("DELETE FROM `t_trace` WHERE `id` = 1 LIMIT 1"), std::string::npos);
}

TEST_F(NativeClasses, RowsAndValuesThroughTheConnectionProtocol) {
    sql("CREATE TABLE p_rows (id INT PRIMARY KEY, nombre VARCHAR(10))");
    sql("INSERT INTO p_rows VALUES (1, 'uno'), (2, NULL)");
    ConnectionProtocol* p = protocolOf(dbo);
    ASSERT_NE(p, nullptr);
    // The count is 2, so the answer is 3, as a number. QueryRow and Query below answer the
    // server's texts instead, with nil for NULL.
    EXPECT_EQ(render(rt.send(dbo, "QueryData", {Value("SELECT COUNT(*) + 1 FROM p_rows")})), "N\t3");
    EXPECT_EQ(render(rt.send(dbo, "QueryRow", {Value("SELECT * FROM p_rows WHERE id = 2"), Value("p_rows")})),
              "A\t{C\t2, U\tNIL}");
    EXPECT_EQ(render(rt.send(dbo, "Query", {Value("SELECT nombre FROM p_rows ORDER BY id")})), "A\t{A\t{C\tuno}, A\t{U\tNIL}}");
    // The table is found whatever the case of its name, but the name has to be whole: p_row does
    // not match p_rows.
    EXPECT_TRUE(rt.send(dbo, "File", {Value("P_ROWS")}).logical());
    EXPECT_FALSE(rt.send(dbo, "ExistTable", {Value("p_row")}).logical());
    EXPECT_TRUE(rt.send(dbo, "Execute", {Value("UPDATE p_rows SET nombre = 'dos' WHERE id = 2"), Value("x")}).logical());
    EXPECT_EQ(value("SELECT nombre FROM p_rows WHERE id = 2"), "dos");
    EXPECT_TRUE(rt.send(dbo, "Begin").logical());
    EXPECT_TRUE(rt.send(dbo, "RollBack").logical());
    // Checked before the next call, so the single message expected after it can come from nothing
    // else.
    EXPECT_TRUE(rt.boxes().empty()) << joined(rt.boxTexts());
    // Without a table name QueryRow does not answer a row, although the SQL itself is valid: it
    // gives an empty array and a message that quotes the statement.
    EXPECT_EQ(render(rt.send(dbo, "QueryRow", {Value("SELECT 1")})), "A\t{}");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Falta cTable] QueryRow(cSql,cTable)\r\nSELECT 1"}));
}

TEST_F(NativeClasses, TheRegistryOpensNativeDataSourcesAsDatabaseObjects) {
    set("cTypeBD", Value("MYSQL"));
    set("lNativo", Value(true));
    set("oMySqlCon", con);
    set("cDsnData", Value(db.name()));
    rt.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
    // An empty name opens the source named in cDsnData, which was set and registered just above.
    const Value conn = rt.call("OPENODBC", {Value("")});
    EXPECT_EQ(render(conn), "O\tTMSDATABASE");
    EXPECT_TRUE(rt.send(conn, "lSuccess").logical()) << joined(rt.boxTexts());
    EXPECT_EQ(render(rt.send(conn, "cType")), "C\tMYSQL");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t1");
    EXPECT_EQ(render(rt.send(conn, "QueryData", {Value("SELECT 40 + 2")})), "N\t42");
    // The source is closed by its upper-case name, so the lookup ignores case. Closing must also
    // reach the object already handed out, whose lOpen turns false, and lower the count to 0.
    EXPECT_TRUE(rt.call("CLOSEODBC", {Value(platform::cp1252Upper(db.name()))}).logical());
    EXPECT_FALSE(rt.send(conn, "lOpen").logical());
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
}

TEST_F(NativeClasses, TablesOrderIndexAndConvertTheirBuffers) {
    sql("CREATE TABLE m_rows (id INT, nombre VARCHAR(10), alta DATE)");
    // The rows are stored in none of the orders tried below, and the NULL date is there to show
    // where it sorts.
    sql("INSERT INTO m_rows VALUES (2, 'b', '2024-01-02'), (1, 'c', NULL), (3, 'a', '2024-01-03')");
    const Value t = rt.call("TMYTABLE", {Value("m_rows")});
    // The last argument is the order, and a number stands for a column position, giving ORDER BY
    // 1.
    rt.send(t, "New", {dbo, Value("m_rows"), Value(), Value(), Value(1)});
    EXPECT_EQ(render(rt.send(t, "cStatement")), "C\tSELECT * FROM `m_rows` ORDER BY 1");
    ASSERT_TRUE(rt.send(t, "Open").logical());
    struct OrderCase {
        Value order;
        bool ok;
        const char* first;
    };
    // Column 2 puts "a" first. Column 3 puts "c" first, because the server sorts NULL before
    // dates. An expression is trimmed and used as given, so id 3 with "a" leads. 0 is refused with
    // a message and the previous order stays, so "a" is first again.
    for (const OrderCase& o : std::vector<OrderCase>{{Value(2), true, "a"}, {Value(3), true, "c"},
                                                    {Value(" id DESC "), true, "a"}, {Value(0), false, "a"}}) {
        EXPECT_EQ(rt.send(t, "SetOrder", {o.order}).logical(), o.ok) << render(o.order);
        rt.send(t, "GoTop");
        rt.send(t, "Read");
        EXPECT_EQ(cell(rt.send(t, "FieldGet", {Value(2)})), o.first) << render(o.order);
    }
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Tarsel - ERROR] No es un numero de columna valido"}));
    // The generated class answers the column names on the typed buffer.
    rt.send(t, "xLoad");
    EXPECT_EQ(render(rt.send(t, "NOMBRE")), "C\ta         ");
    // Load fills the text buffer, which Export turns into typed values. Import goes the other way:
    // the empty date set on the typed buffer becomes nil, to be written as NULL, and the number 3
    // becomes the text "3".
    rt.send(t, "Load");
    EXPECT_EQ(render(rt.send(t, "Export")), "A\t{N\t3, C\ta         , D\t20240103}");
    rt.send(t, "_ALTA", {Value::emptyDate()});
    EXPECT_EQ(render(rt.send(t, "Import")), "A\t{C\t3, C\ta         , U\tNIL}");

    // Possible on this table because the ids 2, 1 and 3 are distinct and none is NULL.
    EXPECT_TRUE(rt.send(t, "CreatePrimaryKey", {Value("id")}).logical());
    EXPECT_TRUE(rt.send(t, "CreateIndex", {Value("ix_nombre"), Value(xbase::Array::of({Value("nombre"), Value("alta")})),
                                           Value(true)})
                    .logical());
    EXPECT_EQ(render(rt.send(dbo, "GetIndex", {Value("m_rows")})), "A\t{C\tPRIMARY}");
    // The server keeps one row per indexed column, so an index on nombre and alta counts 2.
    // NON_UNIQUE = 0 confirms that the true argument made it unique, which is also why GetIndex
    // does not list it.
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'm_rows' AND INDEX_NAME = 'ix_nombre' AND NON_UNIQUE = 0"),
              "2");
    EXPECT_TRUE(rt.send(t, "DropIndex", {Value("ix_nombre")}).logical());
    // An index name with a backtick in it is refused.
    EXPECT_FALSE(rt.send(t, "CreateIndex", {Value("bad`name"), Value("id")}).logical());
}

TEST_F(NativeClasses, AFailedStatementGoesToTheErrorScriptWhenShown) {
    std::vector<std::string> runs;
    // The hook takes the place of running the script. It notes the program, its arguments and the
    // value lTracer has during the run, which could not be seen from outside afterwards.
    common::ScopedHookRunner hooks([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        std::string line(program);
        for (const Value& arg : args) line += "|" + cell(arg);
        line += "|lTracer=" + render(rt.send(settings, "lTracer"));
        runs.push_back(line);
        return common::HookResult{true, Value()};
    });
    set("lTracer", Value(true));
    set("cDaRuravLine", Value("PRG:FUN(7)"));
    struct ShowCase {
        Value show;
        std::size_t runs;
    };
    // A nil or true second argument runs the script once each and false does not, which makes two
    // runs in all. The statement itself answers false in the three cases.
    for (const ShowCase& c : std::vector<ShowCase>{{Value(), 1}, {Value(true), 2}, {Value(false), 2}})
        EXPECT_FALSE(rt.send(dbo, "ExecSQL", {Value("SELEC 1"), c.show}).logical());
    ASSERT_EQ(runs.size(), 2u);
    // The prefix fixes the order of the arguments: statement, database name, calling line and the
    // database object, with nils between them. The server's error text comes later and is searched
    // for separately, since its full wording is the server's.
    EXPECT_EQ(runs[0].rfind("SQLMSGERR|SELEC 1|NULL|" + db.name() + "|NULL|NULL|PRG:FUN(7)|NULL|O\tTMSDATABASE|", 0), 0u)
        << runs[0];
    EXPECT_NE(runs[0].find("You have an error in your SQL syntax"), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("lTracer=L\t.F."), std::string::npos) << runs[0];
    // Tracing is off while the script runs and must be on again afterwards, as it was set before
    // the failure.
    EXPECT_EQ(render(rt.send(settings, "lTracer")), "L\t.T.");
}

}  // namespace
}  // namespace zx::db
