// CHECKTABLE on the company database of the schema description: the
// statements it sends (read back from the statement trace) and what the
// table looks like afterwards; ISFIELD, INCREMENTAL and the temporary
// tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_test_support.h"
#include "support/temp_folder.h"

#include "db/data_dictionary.h"
#include "db/table_check.h"

namespace zx::db {
namespace {

using namespace zx::platform::literals;
using testing::DictionaryFixture;
using testing::render;
using xbase::Value;

// Runs the table check against real tables on the server and compares what the check reports, what
// the trace holds and what information_schema shows. The set-up describes ZZCHECK and ZZNOTA in
// the dictionary only; a test then creates the server's table in the shape it needs, or leaves it
// missing so that the check has to make it. The trace is cumulative, so sentAlters remembers how
// many statements it has handed out, and calling it once uses up what was sent so far.
class TableCheckTest : public DictionaryFixture {
protected:
    test_support::WorkFolder folder{"zx-checktable"};

    void SetUp() override {
        DictionaryFixture::SetUp();
        // ZZCHECK names its key in TAB_PRIMAR, while ZZNOTA leaves that empty and declares its key
        // in the CAM_EXTRA of its ID field.
        sql("INSERT INTO ZXTABLAS (TAB_NUMERO,TAB_NOMBRE,TAB_DSN,TAB_PRIMAR,TAB_DESCRI,TAB_VISTA) VALUES "
            "('0950','ZZCHECK','<','CODIGO','Prueba',0),('0951','ZZNOTA','<','','Notas',0)");
        // Type, length and decimals become the SQL type: N with 12 and 2 is expected as
        // NUMERIC(12,2), L as TINYINT(1). The doubled quotes are SQL escapes, so the stored extra
        // reads DEFAULT 'Sin nota' COMMENT 'Texto libre'.
        sql("INSERT INTO ZXCAMPOS (CAM_TABLE,CAM_NAME,CAM_TYPE,CAM_LEN,CAM_DEC,CAM_EXTRA,CAM_ORDEN) VALUES "
            "('ZZCHECK','CODIGO','C',6,0,'PRIMARY KEY',1),('ZZCHECK','NOMBRE','C',40,0,'',2),"
            "('ZZCHECK','IMPORTE','N',12,2,'',3),('ZZCHECK','ACTIVO','L',1,0,'',4),"
            "('ZZNOTA','ID','I',11,0,'NOT NULL AUTO_INCREMENT PRIMARY KEY',1),"
            "('ZZNOTA','NOTA','C',20,0,'DEFAULT ''Sin nota'' COMMENT ''Texto libre''',2)");
        set("lTracerSql", Value(true));
        set("lLoadTablas", Value(false));
    }

    // The ALTER TABLE statements the connection sent since the last call.
    std::vector<std::string> sentAlters() {
        const std::string trace = test_support::slurp(folder.path() / "TEMP" / "TRAZASQL.TXT");
        std::vector<std::string> out;
        std::size_t at = 0;
        // The line break is part of the search, so the words ALTER TABLE inside another
        // statement's line are not counted.
        while ((at = trace.find("\r\nALTER TABLE", at)) != std::string::npos) {
            // Starting two characters on skips the line break just matched; otherwise the end
            // would be found at the start and the text would be empty.
            const std::size_t end = trace.find("\r\n", at + 2);
            out.push_back(trace.substr(at + 2, end - at - 2));
            // The position stays on the closing line break, because that same break may open the
            // next ALTER TABLE. When no break follows, it becomes npos and the next search ends
            // the loop.
            at = end;
        }
        // With 2 statements handed out before and 3 in the trace now, only the third is returned.
        // This relies on the trace growing and never being cut between calls.
        std::vector<std::string> fresh(out.begin() + static_cast<std::ptrdiff_t>(seen_), out.end());
        seen_ = out.size();
        return fresh;
    }
    // Returns the server's own spelling of the column type. MAX yields one row even when no column
    // matches, so a missing column or table reads as "-" instead of giving an empty result.
    std::string column(std::string_view table, std::string_view name) {
        return value("SELECT IFNULL(MAX(COLUMN_TYPE),'-') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                     company() + "' AND TABLE_NAME='" + std::string(table) + "' AND COLUMN_NAME='" +
                     std::string(name) + "'");
    }
    // Calls checkTable directly rather than through CHECKTABLE, whose return value would not show
    // the statements sent or whether the table was created.
    TableCheckResult check(std::string_view table) {
        TableCheckRequest r;
        r.table = Value(table);
        return checkTable(rt.vm, r);
    }

private:
    std::size_t seen_ = 0;
};

// One starting shape of ZZCHECK and the outcome expected. The sent list is compared in order with
// both the result and the trace; a type of "-" means the column must be absent.
struct CheckCase {
    const char* what;
    const char* create;  // the table on the server before the check
    std::vector<std::string> sent;
    const char* column;  // a column and its type afterwards
    const char* type;
};

TEST_F(TableCheckTest, SendsOnlyWhatTheDictionaryAsksAndNothingTheSecondTime) {
    // Changes are expected in field order, NOMBRE before IMPORTE, and the server reports
    // NUMERIC(12,2) as decimal(12,2). In the case keyed by ID, CODIGO stays missing: its
    // definition carries PRIMARY KEY, and a table can have only one.
    const std::vector<CheckCase> cases = {
        {"a table that matches", "CODIGO CHAR(6) PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), ACTIVO TINYINT(1)",
         {}, "ACTIVO", "tinyint(1)"},
        {"a missing column is added", "CODIGO CHAR(6) PRIMARY KEY, IMPORTE DECIMAL(12,2), ACTIVO TINYINT(1)",
         {"ALTER TABLE ZZCHECK ADD NOMBRE CHAR(40)"}, "NOMBRE", "char(40)"},
        {"a length is changed", "CODIGO CHAR(6) PRIMARY KEY, NOMBRE CHAR(30), IMPORTE DECIMAL(10,2), ACTIVO TINYINT(1)",
         {"ALTER TABLE ZZCHECK CHANGE NOMBRE NOMBRE CHAR(40)", "ALTER TABLE ZZCHECK CHANGE IMPORTE IMPORTE NUMERIC(12,2)"},
         "IMPORTE", "decimal(12,2)"},
        {"a column the dictionary lacks stays",
         "CODIGO CHAR(6) PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), ACTIVO TINYINT(1), OTRA INT", {}, "OTRA",
         "int(11)"},
        {"a logical stored as a number becomes TINYINT(1)",
         "CODIGO CHAR(6) PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), ACTIVO NUMERIC(1)",
         {"ALTER TABLE ZZCHECK CHANGE ACTIVO ACTIVO TINYINT(1)"}, "ACTIVO", "tinyint(1)"},
        {"an existing primary key is not added again",
         "ID INT PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), ACTIVO TINYINT(1)", {}, "CODIGO", "-"},
        {"a table without a primary key gets it",
         "NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), ACTIVO TINYINT(1)",
         {"ALTER TABLE ZZCHECK ADD CODIGO CHAR(6) PRIMARY KEY"}, "CODIGO", "char(6)"},
    };
    for (const CheckCase& c : cases) {
        companySql("DROP TABLE IF EXISTS ZZCHECK");
        companySql("CREATE TABLE ZZCHECK (" + std::string(c.create) + ")");
        // The lower-case name must still find the dictionary's ZZCHECK, and the statements carry
        // the upper-case name.
        const TableCheckResult result = check("zzcheck");
        EXPECT_TRUE(result.known) << c.what;
        EXPECT_EQ(result.statements, c.sent) << c.what;
        // This also moves the count forward, so the same call after the second check sees only
        // what that check sent.
        EXPECT_EQ(sentAlters(), c.sent) << c.what;
        EXPECT_TRUE(result.failed.empty()) << c.what;
        EXPECT_EQ(column("ZZCHECK", c.column), c.type) << c.what;
        // Checked again: the table is in line now and nothing is sent.
        EXPECT_EQ(check("ZZCHECK").statements, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(sentAlters(), std::vector<std::string>{}) << c.what;
    }
    EXPECT_TRUE(rt.boxes().empty()) << rt.boxTexts().front();
}

TEST_F(TableCheckTest, EveryTableMadeFromTheSchemaIsInLine) {
    std::size_t checked = 0;
    for (const DictionaryEntry& e : DataDictionary::of(rt.vm).tables()) {
        // The ZZ entries exist only in the dictionary at this point, and checking them would
        // create their tables.
        if (e.name.starts_with("ZZ")) continue;
        const TableCheckResult r = check(e.name);
        EXPECT_TRUE(r.known) << e.name;
        EXPECT_FALSE(r.created) << e.name;
        EXPECT_EQ(r.statements, std::vector<std::string>{}) << e.name;
        ++checked;
    }
    // Without a lower bound the test would pass on an empty dictionary, having checked nothing.
    EXPECT_GT(checked, 60u);
    EXPECT_EQ(sentAlters(), std::vector<std::string>{});
    EXPECT_TRUE(rt.boxes().empty()) << rt.boxTexts().front();
}

TEST_F(TableCheckTest, KeepsTheCaseOfQuotedTextsAndLeavesNotes) {
    companySql("CREATE TABLE ZZNOTA (ID INT(11) NOT NULL AUTO_INCREMENT PRIMARY KEY)");
    const TableCheckResult result = check("ZZNOTA");
    const std::vector<std::string> sent{"ALTER TABLE ZZNOTA ADD NOTA CHAR(20) DEFAULT 'Sin nota' COMMENT 'Texto libre'"};
    EXPECT_EQ(result.statements, sent);
    EXPECT_EQ(sentAlters(), sent);
    EXPECT_EQ(value("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" + company() +
                    "' AND TABLE_NAME='ZZNOTA' AND COLUMN_NAME='NOTA'"),
              "Texto libre");
    // The file holds the bare statement, with no line end after it.
    EXPECT_EQ(test_support::slurp(folder.path() / "TEMP" / "ALTERTABLE_ZZNOTA.SQL"), sent[0]);
    EXPECT_NE(render(get("cMemoSql")).find(sent[0]), std::string::npos);
    EXPECT_EQ(render(get("cSql")), "C\t" + sent[0]);
    // The auto-increment key is in line already: nothing more.
    EXPECT_EQ(check("ZZNOTA").statements, std::vector<std::string>{});
}

TEST_F(TableCheckTest, CreatesAMissingTableAndRefusesUnknownOnes) {
    // A missing table is made whole from the dictionary, so created is set and no ALTER TABLE is
    // listed.
    const TableCheckResult made = check("ZZCHECK");
    EXPECT_TRUE(made.created);
    EXPECT_EQ(made.statements, std::vector<std::string>{});
    EXPECT_EQ(column("ZZCHECK", "ACTIVO"), "tinyint(1)");
    EXPECT_EQ(column("ZZCHECK", "CODIGO"), "char(6)");

    EXPECT_EQ(render(rt.call("CHECKTABLE", {Value("NOHAY")})), "L\t.F.");
    // An assertion that stops the test, since the next line indexes the first box.
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxTexts()[0].find("[NOHAY]  No está Registrada en el Diccionario [Checktable()]"), std::string::npos)
        << rt.boxTexts()[0];
    // A name beginning with VIEW_ is accepted although the set-up registers no such table. The
    // next call passes ZZCHECK's number instead of its name.
    EXPECT_EQ(render(rt.call("CHECKTABLE", {Value("VIEW_CUALQUIERA")})), "L\t.T.");
    EXPECT_EQ(render(rt.call("CHECKTABLE", {Value("0950")})), "U\tNIL");
    // The flag is back as it was.
    EXPECT_EQ(render(get("lOpenTableChk")), "U\tNIL");
}

TEST_F(TableCheckTest, FieldsNextValuesAndTemporaryTables) {
    // CODIGO is 4 wide here against 6 in the dictionary, so the padding below shows that the width
    // comes from the server's column.
    companySql("CREATE TABLE ZZCHECK (CODIGO CHAR(4) PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2), "
               "ACTIVO TINYINT(1), ALTA DATE, NUM INT)");
    // A lower-case beginning of the name is enough to find NOMBRE.
    EXPECT_TRUE(rt.call("ISFIELD", {Value("ZZCHECK"), Value("nomb")}).logical());
    EXPECT_FALSE(rt.call("ISFIELD", {Value("ZZCHECK"), Value("APELLIDO")}).logical());
    EXPECT_FALSE(rt.call("ISFIELD", {Value("NOHAY"), Value("X")}).logical());

    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO")})), "C\t0001");
    companySql("INSERT INTO ZZCHECK VALUES ('0005','a',1,1,'2024-02-28',7),('0009','b',2,0,'2024-03-01',41)");
    // The highest key, 0009, plus one, is filled with zeros to the width of 4; passing false fills
    // with blanks instead.
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO")})), "C\t0010");
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO"), Value(false)})), "C\t  10");
    // The next value follows the column's type: 41 gives the number 42, and 2024-03-01 gives the
    // following day. Text without digits, the "b" of NOMBRE, comes back without being advanced.
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("NUM")})), "N\t42");
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("ALTA")})), "D\t20240302");
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("NOMBRE")})), "C\tb                                       ");
    // Two stations asking before either saves get the same value: the key
    // refuses the second row, and that station asks again.
    const Value first = rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO")});
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO")})), render(first));
    companySql("INSERT INTO ZZCHECK (CODIGO) VALUES ('0010')");
    EXPECT_THROW(companySql("INSERT INTO ZZCHECK (CODIGO) VALUES ('0010')"), std::runtime_error);
    EXPECT_EQ(render(rt.call("INCREMENTAL", {Value("ZZCHECK"), Value("CODIGO")})), "C\t0011");

    EXPECT_EQ(render(rt.call("SQLCREATEMPO", {Value("tmpcheck"), Value("ZZCHECK")})), "C\tTMPCHECK");
    EXPECT_EQ(render(rt.call("GETDSN", {Value("TMPCHECK")})), "C\t" + platform::cp1252Upper(company()));
    set("lTracerSql", Value(true));
    // The name is already registered, so it is returned again without a second CREATE, which the
    // trace below confirms.
    EXPECT_EQ(render(rt.call("SQLCREATEMPO", {Value("TMPCHECK"), Value("ZZCHECK")})), "C\tTMPCHECK");
    EXPECT_TRUE(rt.call("SQLDROPTEMPO", {Value("TMPCHECK")}).logical());
    // The first drop removed the registration, so a repeat answers false. ZZCHECK is refused too,
    // as it is not a temporary table.
    EXPECT_FALSE(rt.call("SQLDROPTEMPO", {Value("TMPCHECK")}).logical());
    EXPECT_FALSE(rt.call("SQLDROPTEMPO", {Value("ZZCHECK")}).logical());
    const std::string trace = test_support::slurp(folder.path() / "TEMP" / "TRAZASQL.TXT");
    EXPECT_EQ(trace.find("CREATE TEMPORARY TABLE IF NOT EXISTS TMPCHECK SELECT * FROM ZZCHECK  WHERE 1=0"),
              trace.rfind("CREATE TEMPORARY TABLE"));  // sent once
    // A statement the server refuses is sent once and registers nothing.
    EXPECT_EQ(render(rt.call("SQLCREATEMPO", {Value("TMPMALA"), Value("NOHAY")})), "C\t");
    // Read again because the earlier copy was taken before the refused statement was sent.
    const std::string after = test_support::slurp(folder.path() / "TEMP" / "TRAZASQL.TXT");
    const std::string refused = "CREATE TEMPORARY TABLE IF NOT EXISTS TMPMALA SELECT * FROM NOHAY";
    EXPECT_NE(after.find(refused), std::string::npos);
    EXPECT_EQ(after.find(refused), after.rfind(refused));
    EXPECT_FALSE(DataDictionary::of(rt.vm).find("TMPMALA").has_value());

    EXPECT_TRUE(rt.call("SQLZAP", {Value("ZZCHECK")}).logical());
    // The count succeeds, so SQLZAP emptied the table and left it in place.
    EXPECT_EQ(value("SELECT COUNT(*) FROM `" + company() + "`.ZZCHECK"), "0");
    EXPECT_FALSE(rt.call("SQLZAP", {Value("NOHAY")}).logical());
}

}  // namespace
}  // namespace zx::db
