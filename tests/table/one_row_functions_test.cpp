// The one-row SQL functions against the test server: literals, one-row
// reads and counts, the next code of a key, writes that answer what the
// server said, and the condition texts.
#include "table_test_support.h"

#include <chrono>
#include <filesystem>

#include "support/temp_folder.h"
#include "db/connection_registry.h"
#include "table/next_code.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "xbase/rdd/dbf_table.h"
#include "xbase/rdd/field_codec.h"
#include "xbase/date.h"
#include "xbase/error.h"

namespace zx::table::testing {
namespace {

using namespace zx::platform::literals;

// Script functions run through rt, and their effects are read back through raw, a separate
// session, so a write answered as true but left uncommitted would show up as missing.
class OneRow : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxonerow"};
    TableRuntime rt{db};
    zx::test::MysqlHandle raw = db.connect();

    void SetUp() override {
        sql("CREATE TABLE CLI (CLI_COD CHAR(3) PRIMARY KEY, CLI_NOM VARCHAR(30), CLI_SAL DECIMAL(10,2), "
            "CLI_FEC DATE NULL) ENGINE=InnoDB");
        sql("INSERT INTO CLI VALUES ('002', 'Beta', 20.5, '2024-03-05'), ('001', 'Alfa', 10, NULL), "
            "('007', 'O''Brien', 70, '2024-01-31')");
        sql("CREATE TABLE NUM (N INT PRIMARY KEY) ENGINE=InnoDB");
        sql("CREATE TABLE MAE (ID INT PRIMARY KEY) ENGINE=InnoDB");
        // The one row of DEP points at MAE 1, so the server refuses to delete that row and lets
        // MAE 2 go. InnoDB is needed for the foreign key to be enforced.
        sql("CREATE TABLE DEP (ID INT, MAE_ID INT, FOREIGN KEY (MAE_ID) REFERENCES MAE(ID)) ENGINE=InnoDB");
        sql("INSERT INTO MAE VALUES (1), (2)");
        sql("INSERT INTO DEP VALUES (10, 1)");
        for (const char* t : {"CLI", "NUM", "MAE", "DEP"}) rt.addTable(t, db.name());
        // The data connection opened, so that texts are escaped by its session.
        const Value c = rt.call("OPENTABLE", {Value("SELECT * FROM CLI"), Value(false)});
        ASSERT_TRUE(c.isObject());
        rt.send(c, "End");
    }
    void sql(std::string_view text) { zx::test::execSql(raw.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(raw.get(), text); }
    Value call(std::string_view name, std::initializer_list<Value> args = {}) { return rt.call(name, args); }
    std::string show(std::string_view name, std::initializer_list<Value> args = {}) {
        return rt.show(rt.call(name, args));
    }
    // Calling back() on an empty list is undefined, so with no boxes the answer is an empty text,
    // in which the search for a message fails as a normal check.
    std::string lastBox() {
        const auto boxes = rt.boxes();
        return boxes.empty() ? std::string() : boxes.back();
    }
};

TEST_F(OneRow, StrSqlEscapesThroughTheConnection) {
    // For MYSQL, quotes and backslashes gain a backslash; for MSSQL the quote becomes the byte
    // 0xFA and the byte 0x1C a slash. In the MYSQL cases blanks at the ends are trimmed when the
    // text needs escaping and kept when it does not.
    struct Case {
        Value value;
        const char* engine;
        std::string expected;
    } cases[] = {
        {Value("O'Brien"), "MYSQL", "C:O\\'Brien"},
        {Value("C:\\DATOS"), "MYSQL", "C:C:\\\\DATOS"},
        {Value("  con blancos  "), "MYSQL", "C:  con blancos  "},  // no quote, no backslash: blanks kept
        {Value("  O'Brien  "), "MYSQL", "C:O\\'Brien"},            // trimmed
        {Value("O'Brien"), "MSSQL", "C:O\xC3\xBA" "Brien"},  // the byte 0xFA, shown in UTF-8
        {Value(std::string("C:\x1C" "DATOS")), "MSSQL", "C:C:/DATOS"},
        {Value(12.5), "MYSQL", "C:12.50"},
        {Value(true), "MYSQL", "C:1"},
        {Value(false), "MSSQL", "C:0"},
        {Value::date(xbase::julianFromYmd(2024, 3, 5)), "MYSQL", "C:20240305"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show("STRSQL", {c.value, Value(c.engine)}), c.expected) << c.engine << " " << rt.show(c.value);
    // The way back from 0xFA to the quote. The literal is split because a hex escape takes in the
    // hex digits that follow, and the B of Brien is one.
    EXPECT_EQ(show("STRSQLOFF", {Value("O\xFA" "Brien"), Value("MSSQL")}), "C:O'Brien");
    // For MYSQL the bytes 0x1D and 0x1C return as the quote and the backslash.
    EXPECT_EQ(show("STRSQLOFF", {Value(std::string("O\x1D" "B\x1C")), Value("MYSQL")}), "C:O'B\\");
    EXPECT_EQ(rt.show(rt.get("lStrSql")), "L:.F.");
}

// A builder made while the data session is open still writes every text
// safely once the session is gone (a statement that lost the server closes
// it meanwhile): as hex literals, which no sql_mode reads otherwise.
TEST_F(OneRow, ABuilderOutlivesItsSession) {
    const SqlBuilder b = sqlBuilder(rt.vm);
    EXPECT_EQ(b.literal(Value("O'Brien")), "'O\\'Brien'");
    rt.call("MYSQLCLOSEDATABASE");
    db::closeAllConnections(rt.vm);
    // 4F 27 42 72 69 65 6E are the bytes of O'Brien, so no quote from the value stands in the
    // statement. The _latin1 introducer gives the literal a character set; without it the server
    // takes hex as a binary string.
    EXPECT_EQ(b.literal(Value("O'Brien")), "_latin1 X'4F27427269656E'");
    EXPECT_EQ(b.where("=", Value("C:\\DATOS")), "=_latin1 X'433A5C4441544F53'");
}

TEST_F(OneRow, SqlDateFollowsTheDateBlock) {
    const Value day = Value::date(xbase::julianFromYmd(2024, 3, 5));
    EXPECT_EQ(show("SQLDATE", {day}), "C:20240305");
    // The block receives day, month and year in that order, and its answer replaces the plain
    // YYYYMMDD text: 5, 3 and 2024 give 2024-03-05.
    rt.set("bSqlDate", rt.vm.compileBlock("{|d,m,y| STRZERO(y,4)+'-'+STRZERO(m,2)+'-'+STRZERO(d,2)}"));
    EXPECT_EQ(show("SQLDATE", {day}), "C:2024-03-05");
    EXPECT_EQ(show("SQLDATE", {Value("2024-03-05")}), "C:2024-03-05");
    EXPECT_EQ(show("SQLDATE", {Value::emptyDate()}), "C:0000-00-00");
    // The third argument asks for NULL in place of the zero date; MSSQL, below, gets NULL without
    // asking.
    EXPECT_EQ(show("SQLDATE", {Value::emptyDate(), Value("MYSQL"), Value(true)}), "C:NULL");
    EXPECT_EQ(show("SQLDATE", {Value::emptyDate(), Value("MSSQL")}), "C:NULL");
}

TEST_F(OneRow, SqlGetReadsOneRowAndLeavesItForScripts) {
    // No condition: the row with the smallest value.
    EXPECT_EQ(show("SQLGET", {Value("CLI"), Value("CLI_COD,CLI_NOM")}), "C:001");
    // SQLGET answers the first field, while the whole row stays in aRow, the name filled to the 30
    // characters of CLI_NOM.
    EXPECT_EQ(rt.show(rt.get("aRow")), "{C:001,C:Alfa                          }");
    EXPECT_EQ(rt.show(rt.get("cTable")), "C:CLI");
    // Columns count from 1. The default's type shapes the answer: with a text default the name
    // comes trimmed, and the balance further down comes as the text 20.50 where SQLGET gave a
    // number.
    EXPECT_EQ(show("ZXSQLROW", {Value::integer(2), Value("")}), "C:Alfa");
    // Past the two columns read, the default itself is the answer.
    EXPECT_EQ(show("ZXSQLROW", {Value::integer(5), Value("x")}), "C:x");
    // A condition with or without WHERE.
    EXPECT_EQ(show("SQLGET", {Value("CLI"), Value("CLI_NOM"), Value("CLI_COD='007'")}), "C:O'Brien" + std::string(23, ' '));
    EXPECT_EQ(show("SQLGET", {Value("CLI"), Value("CLI_SAL"), Value(" WHERE CLI_COD='002'")}), "N:20.50");
    EXPECT_EQ(show("ZXSQLROW", {Value::integer(1), Value("")}), "C:20.50");
    // No row: the empty value, and the empty row.
    EXPECT_EQ(show("SQLGET", {Value("CLI"), Value("CLI_SAL,CLI_NOM"), Value("CLI_COD='999'")}), "N:0.00");
    EXPECT_EQ(rt.show(rt.get("aRow")), "{}");
    // With no row and NIL as the default, the field's own blank is given, here 30 spaces, so the
    // description of the fields has to remain after an empty result.
    EXPECT_EQ(show("ZXSQLROW", {Value::integer(2), Value()}), "C:" + std::string(30, ' '));
    EXPECT_EQ(rt.show(rt.get("aQuery")), "{}");
    EXPECT_EQ(show("ISSQLGET", {Value("CLI"), Value("CLI_COD"), Value("007")}), "L:.T.");
    EXPECT_EQ(show("ISSQLGET", {Value("CLI"), Value("CLI_COD"), Value("008")}), "L:.F.");
    // A table outside the dictionary: NIL (the dictionary is read again).
    EXPECT_EQ(show("SQLGET", {Value("NADA"), Value("X")}), "U");
}

TEST_F(OneRow, MaximumMinimumAndCounts) {
    EXPECT_EQ(show("SQLGETMAX", {Value("CLI"), Value("CLI_COD")}), "C:007");
    // The fourth argument steps down from the largest: in the order 007, 002, 001, two steps reach
    // 001.
    EXPECT_EQ(show("SQLGETMAX", {Value("CLI"), Value("CLI_COD"), Value(""), Value::integer(2)}), "C:001");
    EXPECT_EQ(show("SQLGETMIN", {Value("CLI"), Value("CLI_COD")}), "C:001");
    EXPECT_EQ(show("SQLGETMAX", {Value("CLI"), Value("CLI_SAL"), Value("CLI_SAL < 50")}), "N:20.50");
    // The name is given in lower case and goes into the statement in upper case, as cSql shows.
    EXPECT_EQ(show("COUNT", {Value("cli")}), "N:3");
    EXPECT_EQ(rt.show(rt.get("cSql")), "C:SELECT COUNT(*) AS CUANTOS FROM CLI");
    EXPECT_EQ(show("COUNT", {Value("CLI"), Value("CLI_SAL > 15")}), "N:2");
    EXPECT_EQ(rt.show(rt.get("cSql")), "C:SELECT COUNT(*) AS CUANTOS FROM CLI WHERE CLI_SAL > 15");
    EXPECT_EQ(show("COUNT", {Value("CLI"), Value("WHERE CLI_SAL > 50")}), "N:1");
    EXPECT_EQ(show("SQLSEEK", {Value("CLI"), Value("CLI_COD='002'")}), "L:.T.");
    EXPECT_EQ(show("ISSQLFIND", {Value("CLI"), Value("CLI_COD='003'")}), "L:.F.");
    EXPECT_EQ(show("SQLFIELDLEN", {Value("CLI"), Value("CLI_NOM")}), "N:30");
    EXPECT_EQ(show("SPACEFIELD", {Value("CLI"), Value("CLI_COD")}), "C:   ");
    EXPECT_EQ(rt.show(rt.call("ASQL", {Value("SELECT CLI_COD FROM CLI ORDER BY CLI_COD DESC")})),
              "{{C:007},{C:002},{C:001}}");
    // With the second argument true a row becomes one text, its fields at full width joined by a
    // blank. Alfa takes 4 of 30 characters, hence the 26 blanks.
    EXPECT_EQ(rt.show(rt.call("ATABLE", {Value("SELECT CLI_COD, CLI_NOM FROM CLI"), Value(true)})),
              "{C:001 Alfa" + std::string(26, ' ') + ",C:002 Beta" + std::string(26, ' ') + ",C:007 O'Brien" +
                  std::string(23, ' ') + "}");
    // Here the third argument lists the fields to leave out, so the statement names the remaining
    // two, each with its table.
    EXPECT_EQ(show("SELECTFROM", {Value("cli"), Value(true), Value("CLI_FEC,CLI_SAL")}),
              "C:SELECT CLI.CLI_COD,CLI.CLI_NOM FROM CLI");
}

TEST(NextCode, Table) {
    // The digits at the end advance and the width does not grow: AB09 gives AB10, but 99 and A9
    // would need another character and overflow. 12-AB has no digits at the end, so its leading 12
    // goes up to 13, zero-filled to five characters.
    struct Case {
        const char* code;
        bool zero;
        const char* next;  // nullptr: overflow
    } cases[] = {
        {"000", true, "001"},       {"000-001", true, "000-002"}, {"AB09", true, "AB10"},
        {"99", true, nullptr},      {"A9", true, nullptr},        {"F.0099", true, "F.0100"},
        {"12-AB", true, "00013"},   {"AB09", false, "AB10"},      {"X-9  ", false, nullptr},
        {"A-09", false, "A-10"},    {"A-7", false, "A-8"},    {"   ", true, "001"},         {"1*9", true, nullptr},
    };
    for (const Case& c : cases) {
        const NextCode n = nextCode(c.code, c.zero, 1);
        if (c.next == nullptr) {
            // An overflow leaves the code empty, so a caller that misses the flag does not get a
            // wrapped code such as 00.
            EXPECT_TRUE(n.overflow) << c.code;
            EXPECT_EQ(n.code, "") << c.code;
        } else {
            EXPECT_FALSE(n.overflow) << c.code;
            EXPECT_EQ(n.code, c.next) << c.code;
        }
    }
}

TEST_F(OneRow, IncrementalCodesAndTheirOverflow) {
    EXPECT_EQ(show("ZXINCREMENTAL", {Value("000")}), "C:001");
    // Without an argument the answer is the one that follows 000-001.
    EXPECT_EQ(show("ZXINCREMENTAL"), "C:000-002");
    EXPECT_EQ(show("ZXINCREMENTAL", {Value("AB09")}), "C:AB10");
    EXPECT_THROW(call("ZXINCREMENTAL", {Value("99")}), xbase::ErrorSignal);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to read its text,
    // which must name the code that could not advance.
    try {
        call("ZXINCREMENTAL", {Value("99")});
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_NE(std::string(e.what()).find("99"), std::string::npos) << e.what();
    }
    // Over a table: the next of the largest, zero-filled to the field.
    EXPECT_EQ(show("SQLINCREMENTAL", {Value("CLI"), Value("CLI_COD"), Value(), Value(), Value(), Value(true)}), "C:008");
    // 999 fills the three characters of CLI_COD, so 1000 has no room and an error is raised
    // instead of a key cut short.
    sql("INSERT INTO CLI (CLI_COD) VALUES ('999')");
    EXPECT_THROW(call("SQLINCREMENTAL", {Value("CLI"), Value("CLI_COD"), Value(), Value(), Value(), Value(true)}),
                 xbase::ErrorSignal);
    // An empty table starts at 1.
    EXPECT_EQ(show("SQLINCREMENTAL", {Value("NUM"), Value("N")}), "N:1");
    sql("INSERT INTO NUM VALUES (41)");
    EXPECT_EQ(show("SQLINCREMENTAL", {Value("NUM"), Value("N")}), "N:42");
    // The fifth argument works as a floor: the next number would be 42, which is below 100.
    EXPECT_EQ(show("SQLINCREMENTAL", {Value("NUM"), Value("N"), Value(), Value(), Value::integer(100)}), "N:100");
    EXPECT_EQ(show("ZXMAX", {Value(), Value::integer(3)}), "N:3");
    EXPECT_EQ(show("ZXMAX", {Value("B"), Value("A")}), "C:B");
}

TEST_F(OneRow, WritesAnswerWhatTheServerSaid) {
    // An update without a condition changes every row, as callers ask.
    EXPECT_EQ(show("SQLUPDATE", {Value("CLI"), Value("CLI_SAL"), Value::integer(0)}), "L:.T.");
    // cSql keeps the statement as built; the blank at its end stays when no condition follows.
    EXPECT_EQ(rt.show(rt.get("cSql")), "C:UPDATE CLI SET CLI_SAL=0 ");
    EXPECT_EQ(value("SELECT CONCAT(COUNT(*), '/', SUM(CLI_SAL)) FROM CLI"), "3/0.00");
    // Values escaped, several fields.
    EXPECT_EQ(show("SQLUPDATE", {Value("CLI"), Value(xbase::Array::of({Value("CLI_NOM"), Value("CLI_SAL")})),
                                 Value(xbase::Array::of({Value("D'Arcy \\ x"), Value(5.25)})), Value("CLI_COD='001'")}),
              "L:.T.");
    // Read back over raw, the quote and the backslash are single, so the value was escaped exactly
    // once.
    EXPECT_EQ(value("SELECT CONCAT(CLI_NOM, '|', CLI_SAL) FROM CLI WHERE CLI_COD='001'"), "D'Arcy \\ x|5.25");
    // A refusal answers false and keeps the server's text.
    EXPECT_EQ(show("SQLUPDATE", {Value("CLI"), Value("CLI_COD"), Value("002"), Value("CLI_COD='001'")}), "L:.F.");
    // CLI_COD is the primary key and 002 belongs to another row, hence the refusal.
    EXPECT_NE(rt.get("cError").text().find("Duplicate entry"), std::string::npos) << rt.show(rt.get("cError"));
    EXPECT_EQ(show("TABLEDELETE", {Value("MAE"), Value("ID=1")}), "L:.F.");
    EXPECT_NE(rt.get("cError").text().find("foreign key constraint"), std::string::npos) << rt.show(rt.get("cError"));
    // An empty condition is refused here, unlike in SQLUPDATE, so a forgotten condition cannot
    // empty the table.
    EXPECT_EQ(show("TABLEDELETE", {Value("MAE"), Value("")}), "L:.F.");
    EXPECT_EQ(show("TABLEDELETE", {Value("MAE"), Value("ID=2")}), "L:.T.");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(ID) FROM MAE"), "1");
    // The same foreign key stops SQLDELETE, which also shows the refused statement in a box.
    EXPECT_EQ(show("SQLDELETE", {Value("MAE"), Value("ID=1")}), "L:.F.");
    EXPECT_NE(lastBox().find("No es posible Eliminar Registro DELETE FROM MAE WHERE ID=1"), std::string::npos);
    EXPECT_EQ(show("SQLDELETE", {Value("DEP"), Value("MAE_ID=1")}), "L:.T.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM DEP"), "0");
    EXPECT_EQ(show("SQLPUT", {Value("CLI"), Value("CLI_NOM"), Value("Gamma"), Value("CLI_COD='002'")}), "L:.T.");
    EXPECT_EQ(value("SELECT CLI_NOM FROM CLI WHERE CLI_COD='002'"), "Gamma");
    // The statement is valid but no row has the code 555, and SQLPUT answers that as a failure.
    EXPECT_EQ(show("SQLPUT", {Value("CLI"), Value("CLI_NOM"), Value("X"), Value("CLI_COD='555'")}), "L:.F.");
}

TEST_F(OneRow, WritesJoinTheScriptsTransaction) {
    EXPECT_EQ(show("ZXSQLBEGIN"), "L:.T.");
    EXPECT_EQ(show("SQLUPDATE", {Value("CLI"), Value("CLI_NOM"), Value("Cambiado"), Value("CLI_COD='001'")}), "L:.T.");
    // This delete succeeds inside the transaction, so its row has to be back after the failed
    // commit.
    EXPECT_EQ(show("SQLDELETE", {Value("DEP"), Value("ID=10")}), "L:.T.");
    // A refused write inside marks the transaction: the commit rolls all back.
    EXPECT_EQ(show("SQLUPDATE", {Value("CLI"), Value("CLI_COD"), Value("002"), Value("CLI_COD='007'")}), "L:.F.");
    EXPECT_EQ(show("ZXSQLCOMMIT"), "L:.F.");
    // The update of 001 had answered true, so inside a transaction such an answer is not final
    // until ZXSQLCOMMIT answers true as well.
    EXPECT_EQ(value("SELECT CLI_NOM FROM CLI WHERE CLI_COD='001'"), "Alfa");
    EXPECT_EQ(value("SELECT COUNT(*) FROM DEP"), "1");
}

TEST_F(OneRow, ConditionTexts) {
    // With no limits the condition holds for all rows, so it can stand after WHERE or AND without
    // a special case.
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value(""), Value("")}), "C: 1=1 ");
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value("A"), Value("A")}), "C:F='A'");
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value(""), Value("Z")}), "C:F='Z'");
    // One limit alone means equality, not an open range; two different limits give a range that
    // includes both.
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value("A"), Value("")}), "C:F='A'");
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value::integer(1), Value::integer(9)}), "C:(F>=1 AND F<=9)");
    EXPECT_EQ(show("GETWHEREAND", {Value("F"), Value("O'B"), Value("P")}), "C:(F>='O\\'B' AND F<='P')");
    EXPECT_EQ(show("ADDWHERE", {Value(""), Value("A=1")}), "C:A=1");
    EXPECT_EQ(show("ADDWHERE", {Value("A=1"), Value("B=2")}), "C:A=1 AND B=2");
    EXPECT_EQ(show("ADDWHERE", {Value("A=1"), Value("B=2"), Value(" OR ")}), "C:A=1 OR B=2");
    EXPECT_EQ(show("KILLWHERE", {Value(" WHERE WHERE A=1 ")}), "C:A=1");
    // The new text goes in right after WHERE as it stands, so the caller must end it with AND when
    // a condition follows.
    EXPECT_EQ(show("SQLSETWHERE", {Value("SELECT * FROM T WHERE A=1"), Value("B=2 AND ")}),
              "C:SELECT * FROM T WHERE B=2 AND A=1");
    EXPECT_EQ(show("SQLSETWHERE", {Value("SELECT * FROM T"), Value("B=2")}), "C:SELECT * FROM T WHERE B=2");
    EXPECT_EQ(show("BUILDCONCAT", {Value("A,B")}), "C: CONCAT(A,B)");
    EXPECT_EQ(show("BUILDCONCAT", {Value("A")}), "C:A");
    // Commas and plus signs both separate fields, and the order word DESC is dropped.
    EXPECT_EQ(show("ONLYFIELDS", {Value("FECHA DESC, NUMERO+ SERIE")}), "C:FECHA,NUMERO,SERIE");
    EXPECT_EQ(show("CTOKENWHERE", {Value("CLI_COD"), Value("001")}), "C:CLI_COD='001'");
    // The text is split at the comma: 0017 is cut to the three characters of CLI_COD, and 5 goes
    // unquoted because CLI_SAL is numeric.
    EXPECT_EQ(show("CTOKENWHERE", {Value("CLI_COD+CLI_SAL"), Value("0017,5"), Value("CLI")}),
              "C:CLI_COD='001' AND CLI_SAL=5");
}

// A DBF file of customers: code, name, balance and a field the table lacks.
void writeCustomers(const std::filesystem::path& path,
                    std::initializer_list<std::tuple<const char*, const char*, double>> rows) {
    namespace rdd = xbase::rdd;
    // OTRO has no column in CLI, so the copies have to leave it out.
    rdd::DbfTable::create(path, {{"CLI_COD", 'C', 3, 0}, {"CLI_NOM", 'C', 30, 0}, {"CLI_SAL", 'N', 10, 2},
                                 {"OTRO", 'C', 5, 0}});
    auto t = rdd::DbfTable::open(path, {.shared = false, .readOnly = false});
    for (const auto& [code, name, balance] : rows) {
        const std::uint32_t n = t->appendRecord(std::chrono::milliseconds(0));
        // encodeField fills this text in memory; the values reach the table when writeRecord
        // stores the whole record under the number that appendRecord gave.
        std::string record = t->blankRecord();
        rdd::encodeField(t->fields()[0], rdd::FieldValue::text(code), record, nullptr, t->name());
        rdd::encodeField(t->fields()[1], rdd::FieldValue::text(name), record, nullptr, t->name());
        rdd::encodeField(t->fields()[2], rdd::FieldValue::number(balance), record, nullptr, t->name());
        rdd::encodeField(t->fields()[3], rdd::FieldValue::text("x"), record, nullptr, t->name());
        t->writeRecord(n, record);
    }
    t->commit();
}

TEST_F(OneRow, DbfFilesCopiedIntoTables) {
    test_support::WorkFolder folder("zxdbfcopy");
    // 001 is in CLI and 009 is not, which takes the copy through both its ways. The quote in
    // D'Nueve checks escaping, and the file's lower case name is asked for in upper case.
    writeCustomers(folder.path() / "clientes.dbf", {{"001", "Nuevo Alfa", 1.5}, {"009", "D'Nueve", 9}});
    // Keyed: the row found is updated, the one missing inserted.
    EXPECT_EQ(show("UPDATETABLE", {Value("CLI"), Value("CLIENTES.DBF"), Value("CLI_COD"), Value(), Value(),
                                   Value(), Value(true)}),
              "L:.T.");
    // 002 and 007 are absent from the file and keep their values: a keyed copy does not delete.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(CLI_COD, ':', CLI_NOM, ':', CLI_SAL) ORDER BY CLI_COD) FROM CLI"),
              "001:Nuevo Alfa:1.50,002:Beta:20.50,007:O'Brien:70.00,009:D'Nueve:9.00");
    const std::string trace = test_support::slurp(folder.path() / "TRAZASQL" / "CLI.TXT");
    EXPECT_NE(trace.find(" Actualizar CLI_COD='001'"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Insert CLI_COD='009'"), std::string::npos) << trace;
    EXPECT_EQ(show("UPDATETABLE", {Value("CLI"), Value("NOHAY.DBF"), Value("CLI_COD")}), "L:.F.");

    // Appending a key that is there already refuses the whole copy.
    writeCustomers(folder.path() / "otros.dbf", {{"010", "Diez", 10}, {"002", "Repetido", 2}});
    EXPECT_EQ(show("IMPORTDBF", {Value("CLI"), Value("OTROS")}), "L:.F.");
    EXPECT_NE(lastBox().find("Duplicate entry"), std::string::npos) << lastBox();
    // 010 comes first in the file and would go in by itself; the count of 0 shows that it was
    // undone when 002 was refused.
    EXPECT_EQ(value("SELECT COUNT(*) FROM CLI WHERE CLI_COD='010'"), "0");
    // With a key field the same file is accepted: 002 is updated instead of inserted again, and
    // 010 is added.
    EXPECT_EQ(show("DBFTOSQL", {Value("OTROS.DBF"), Value("CLI"), Value("CLI_COD")}), "L:.T.");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CLI_NOM ORDER BY CLI_COD) FROM CLI WHERE CLI_COD IN ('002','010')"),
              "Repetido,Diez");
}

TEST_F(OneRow, TablesOnTheirDataSource) {
    EXPECT_EQ(show("DBISTABLE", {Value(), Value("CLI")}), "L:.T.");
    EXPECT_EQ(show("DBISTABLE", {Value(db.name()), Value("NUM")}), "L:.T.");
    EXPECT_EQ(show("DBISTABLE", {Value(db.name()), Value("NOHAY")}), "L:.F.");
    // A table name that is not text answers false and raises no error.
    EXPECT_EQ(show("DBISTABLE", {Value(), Value::integer(5)}), "L:.F.");
    // Made as MyISAM on purpose: BUILDINTREF has to change the engine to InnoDB, which foreign
    // keys need.
    sql("CREATE TABLE MYI (A INT) ENGINE=MyISAM");
    rt.addTable("MYI", db.name());
    EXPECT_EQ(show("BUILDINTREF", {Value("MYI")}), "L:.T.");
    EXPECT_EQ(value("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='MYI'"),
              "InnoDB");
}

}  // namespace
}  // namespace zx::table::testing
