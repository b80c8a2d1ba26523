// The record form over tables on the test server: binding, loading and
// moving in key order, counting, the edge conditions, numbering, the
// uniqueness check, deleting, and the save with its memo row and audit in
// one transaction.
#include "database_form_fixture.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "grid/grid_library.h"
#include "grid/list_window.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"

namespace zx::forms::test {
namespace {

// Exercises one form, held in the script variable oArt, over small tables and then checks the
// stored rows with SQL. SetUp makes and registers the tables and writes the scripts; a test then
// calls openForm, picks a mode with Load (0 to view, 1 to include, 3 to modify), changes fields
// and saves or deletes. The scripts leave their traces in oZx:cAudit, which grows through the
// whole test, and refusals appear as boxes in the prompter. Several tests also ask on the form's
// own connection whether a transaction was left open.
constexpr std::string_view kAudit = R"(FUNCTION Main(cCode, cTable, cKey, oForm)
oZx:cAudit := oZx:cAudit + cCode + ":" + cTable + ":" + AllTrim(cKey) + ";"
RETURN .T.
)";

// Main does nothing, so a form can carry this script without side effects. VETA answers .F. and
// stops a save once its name is put in cPreSave.
constexpr std::string_view kHooks = R"(FUNCTION Main()
RETURN NIL
FUNCTION VETA(oF)
RETURN .F.
)";

// Gives each test the same four tables and two scripts; tests needing more tables create and
// register them before opening the form.
class FormModesTest : public DatabaseFormTest {
protected:
    FormModesTest() : DatabaseFormTest("zxmodes") {}

    void SetUp() override {
        // The base comes first, since the settings, the SQL and the scripts below need its VM,
        // database and working folder.
        DatabaseFormTest::SetUp();
        set("cAudit", Value(""));
        set("cIdMemo", Value("EMP01"));
        set("cPathLbx", Value("FORMS\\"));
        // Created before ARTICULOS, whose foreign key refers to it. InnoDB is what gives these
        // tables foreign keys, transactions and row locks.
        sql("CREATE TABLE GRUPOS (GRU_CODIGO VARCHAR(4) PRIMARY KEY) ENGINE=InnoDB");
        sql("INSERT INTO GRUPOS VALUES ('A'),('B')");
        sql("CREATE TABLE ARTICULOS (ART_CODIGO INT PRIMARY KEY, ART_NOMBRE VARCHAR(10), ART_GRUPO VARCHAR(4),"
            " ART_MEMO INT DEFAULT 0, FOREIGN KEY (ART_GRUPO) REFERENCES GRUPOS(GRU_CODIGO)) ENGINE=InnoDB");
        // Keys 9, 10 and 11 tell numeric order from text order, in which "10" would come before
        // "9".
        sql("INSERT INTO ARTICULOS VALUES (9,'Nueve','A',0),(10,'Diez','A',0),(11,'Once','B',0)");
        // The number is not AUTO_INCREMENT, so the program has to supply it with each memo.
        sql("CREATE TABLE ZXMEMO (MEM_NUMERO INT PRIMARY KEY, MEM_ID VARCHAR(20), MEM_DESCRI VARCHAR(100),"
            " MEM_MEMO TEXT) ENGINE=InnoDB");
        sql("CREATE TABLE CLAVES (CLA_TIPO VARCHAR(2), CLA_NUMERO VARCHAR(6), CLA_NOMBRE VARCHAR(20),"
            " PRIMARY KEY (CLA_TIPO, CLA_NUMERO)) ENGINE=InnoDB");
        // Inserted out of key order on purpose of the lookup tests: the highest key, B with
        // 000007, is not the last row, and the lowest number, 000002, is not under the lowest
        // type.
        sql("INSERT INTO CLAVES VALUES ('A','000005','x'),('B','000002','y'),('B','000007','z'),('B','000003','w')");
        // The form finds its tables through the dictionary, so a table has to be entered here
        // before a form opens on it.
        for (const char* t : {"ARTICULOS", "ZXMEMO", "CLAVES", "GRUPOS"})
            db::DataDictionary::of(*vm).addTable("0100", t, database.name());
        // Saves and deletes call this program by its name, and kAudit adds one entry per call,
        // such as "DINC:ARTICULOS:12;".
        writeScript("AUDITORIA", kAudit);
        writeScript("ARTHOOKS", kHooks);
    }
    // A browsing form over a table, without a window.
    void openForm(std::string_view table) {
        // The square brackets delimit a string in the script language, so the SQL may hold both
        // kinds of quotes but no closing bracket. Either a SELECT or a bare table name will do. A
        // second call replaces oArt with a new form.
        run({"oArt := ZXEDIT():New('Articulos', , 'oArt')", "oArt:nMode := 1", "oArt:SetScript('ARTHOOKS')",
             "oArt:SetTable([" + std::string(table) + "], .F.)"});
    }
    long long num(std::string_view e) { return static_cast<long long>(eval(e).num()); }
    // The link dictionary with one row {master, fields, dependent, fields, update}.
    void links(std::string_view rows) {
        // The table is made on the first call only, so further calls would add rows. The argument
        // is the text of an SQL tuple with five values; the columns not named keep their defaults,
        // so LNK_DELETE stays 0 and LNK_RUN stays 1.
        sql("CREATE TABLE IF NOT EXISTS ZXLINK (LNK_TABLES CHAR(40), LNK_FIELDS CHAR(100), LNK_TABLED CHAR(40),"
            " LNK_FIELDD CHAR(100), LNK_SETS CHAR(200) DEFAULT '', LNK_SETD CHAR(200) DEFAULT '',"
            " LNK_UPDATE TINYINT(1) DEFAULT 0, LNK_DELETE TINYINT(1) DEFAULT 0, LNK_RUN TINYINT(1) DEFAULT 1)"
            " ENGINE=InnoDB");
        sql("INSERT INTO ZXLINK (LNK_TABLES, LNK_FIELDS, LNK_TABLED, LNK_FIELDD, LNK_UPDATE) VALUES " + std::string(rows));
        db::DataDictionary::of(*vm).addTable("0100", "ZXLINK", database.name());
    }
    // Statements the server received on the form's connection so far.
    long long questions() {
        // SESSION_STATUS counts per connection, so the cursor is opened on the form's own oDb. The
        // look itself is counted too, and callers have to subtract its cost.
        const Value c = eval("OPENTABLE(\"SELECT VARIABLE_VALUE AS N FROM information_schema.SESSION_STATUS\" + "
                             "\" WHERE VARIABLE_NAME='QUESTIONS'\", , oArt:oDb)");
        // Stays -1 when no cursor could be opened, which a caller can tell from a real count.
        long long n = -1;
        if (c.isObject()) {
            const Value v = vm->send(c, "FieldGet", {Value(1)});
            // The server's variable value may arrive as a number or as text; both end as an
            // integer.
            n = v.isNumber() ? static_cast<long long>(v.num()) : std::atoll(std::string(v.text()).c_str());
            vm->send(c, "End");
        }
        return n;
    }
    // Whether the form's own connection has a transaction open.
    bool formInTransaction() {
        // The variable belongs to the session that reads it, so it must be asked on oArt:oDb;
        // another connection would answer for itself.
        const Value c = eval("OPENTABLE('SELECT @@in_transaction AS T', , oArt:oDb)");
        const bool open = c.isObject() && vm->send(c, "FieldGet", {Value(1)}).num() != 0;
        if (c.isObject()) vm->send(c, "End");
        return open;
    }
};

TEST_F(FormModesTest, LoadsAndMovesInKeyOrderAndCounts) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    EXPECT_EQ(num("oArt:ART_CODIGO"), 9);
    // Text comes padded to the column's width: "Nueve" and five blanks fill VARCHAR(10). The
    // member with the trailing underscore holds the same loaded value.
    EXPECT_EQ(text("oArt:ART_NOMBRE"), "Nueve     ");
    EXPECT_EQ(text("oArt:ART_NOMBRE_"), "Nueve     ");
    run({"oArt:Load(0)", "oArt:RECCOUNT(.T.)"});
    // The form was opened on key 9 alone, yet the count covers the three rows of the table.
    EXPECT_EQ(num("oArt:nRecCount"), 3);
    EXPECT_EQ(num("oArt:nRecno"), 1);
    EXPECT_TRUE(eval("oArt:lBof").logical());
    const int expected[] = {10, 11};
    for (int key : expected) {
        // GotoSkip moves the table's cursor; Load then brings that row into the form, and its
        // second argument shifts nRecno. Two steps from 1 end at 3, where lEof becomes true
        // because the count is also 3.
        run({"oArt:oTable:GotoSkip(+1, NIL, oArt:cScope)", "oArt:Load(0, 1)"});
        EXPECT_EQ(num("oArt:ART_CODIGO"), key);
    }
    EXPECT_EQ(num("oArt:nRecno"), 3);
    EXPECT_TRUE(eval("oArt:lEof").logical());
    // One step back takes nRecno from 3 to 2.
    run({"oArt:oTable:GotoSkip(-1, NIL, oArt:cScope)", "oArt:Load(0, -1)"});
    EXPECT_EQ(num("oArt:ART_CODIGO"), 10);
    EXPECT_EQ(num("oArt:nRecno"), 2);
    // The condition covers the rows up to the current one. With key 10 these are 9 and 10, two
    // rows, which agrees with nRecno being 2.
    EXPECT_EQ(text("oArt:cActual"), "(ART_CODIGO)<=(10)");
}

TEST_F(FormModesTest, WhereMaxOnACompositeKeyAndFind) {
    openForm("CLAVES");
    // The key's columns are decided from left to right: the highest type is B, and the highest
    // number within B is 000007.
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO')"), " WHERE CLA_TIPO='B' AND CLA_NUMERO='000007'");
    // With .F. the lowest key is sought. Type A wins first, giving 000005, although B holds the
    // smaller number 000002.
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO', , .F.)"), " WHERE CLA_TIPO='A' AND CLA_NUMERO='000005'");
    // No row lies in this scope, so the result is empty text and not a condition with empty
    // values.
    run({"oArt:cScope := \"CLA_TIPO='Z'\""});
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO')"), "");
    // The scope is emptied again before the search mode starts. Find sets nOption to 4, and
    // cancelling it returns the form to viewing, 0.
    run({"oArt:cScope := ''", "oArt:Find()"});
    EXPECT_EQ(num("oArt:nOption"), 4);
    run({"oArt:CancelFind()"});
    EXPECT_EQ(num("oArt:nOption"), 0);
}

TEST_F(FormModesTest, IncrementalAndUniqueness) {
    sql("CREATE TABLE VACIA (VAC_CODIGO VARCHAR(6) PRIMARY KEY, VAC_NOMBRE VARCHAR(10)) ENGINE=InnoDB");
    db::DataDictionary::of(*vm).addTable("0100", "VACIA", database.name());
    openForm("VACIA");
    // A form opened on an empty table goes straight to including.
    EXPECT_EQ(num("oArt:nOption"), 1);
    // With no row to count from, numbering starts at 1, filled with zeros to the six characters of
    // the column.
    EXPECT_EQ(text("oArt:Incremental('VAC_CODIGO', .T.)"), "000001");
    // The field is remembered as a numbered one.
    EXPECT_EQ(num("Len(oArt:aIncremental)"), 1);
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(3)"});
    // While modifying, the record's own key 10 does not count as a duplicate of itself.
    EXPECT_TRUE(eval("oArt:ValUnique()").logical());
    run({"oArt:ART_CODIGO := 11"});
    prompts->clear();
    // Key 11 belongs to another row, so the check refuses it and shows one box.
    EXPECT_FALSE(eval("oArt:ValUnique()").logical());
    EXPECT_EQ(countShown("ya existe"), 1);
    // Without arguments the key column is numbered: the highest stored key is 11, so the next is
    // 12.
    EXPECT_EQ(num("oArt:Incremental()"), 12);
}

// A uniqueness statement the server refuses is shown and the key counts as
// taken; Incremental numbers from the script's own statement; LockTable
// holds the record for other sessions until UnLockTable.
TEST_F(FormModesTest, UniquenessStatementNumberingStatementAndTheTableHold) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(3)"});
    prompts->clear();
    // NOEXISTE is not a column, so the server rejects the statement. The answer is false, as for a
    // key already taken, and the box tells the two cases apart.
    EXPECT_FALSE(eval("oArt:ValUnique(10, 'ART_CODIGO', , 'NOEXISTE = 1')").logical());
    EXPECT_EQ(countShown("Expresión Incorrecta ::VALUNIQUE()"), 1);
    // The script's statement finds 10, the highest key below 11, and gives 10 + 1 = 11. The same
    // call without a statement goes by the whole table and gives 12.
    EXPECT_EQ(num("oArt:Incremental('ART_CODIGO', .F., 'SELECT ART_CODIGO FROM ARTICULOS WHERE ART_CODIGO < 11"
                  " ORDER BY ART_CODIGO DESC LIMIT 1')"),
              11);
    EXPECT_EQ(num("oArt:Incremental('ART_CODIGO', .F.)"), 12);
    run({"oArt:LockTable()"});
    EXPECT_TRUE(eval("oArt:lLock").logical());
    // NOWAIT makes a locked row an immediate error; a plain FOR UPDATE would wait for the lock
    // timeout.
    const std::string probe = "SELECT ART_CODIGO FROM ARTICULOS WHERE ART_CODIGO=10 FOR UPDATE NOWAIT";
    // Sent on the test's own connection, because a session is not blocked by locks it holds
    // itself. A nonzero result means the row is held.
    EXPECT_NE(mysql_real_query(own.get(), probe.data(), static_cast<unsigned long>(probe.size())), 0);
    run({"oArt:UnLockTable()"});
    EXPECT_FALSE(eval("oArt:lLock").logical());
    ASSERT_EQ(mysql_real_query(own.get(), probe.data(), static_cast<unsigned long>(probe.size())), 0)
        << mysql_error(own.get());
    // The rows of a successful SELECT must be taken and freed before the connection accepts
    // another statement.
    if (MYSQL_RES* r = mysql_store_result(own.get())) mysql_free_result(r);
}

TEST_F(FormModesTest, DeletingTheOnlyRecordStartsAnInclude) {
    // Leaves key 10 as the only row, so the delete below empties the table.
    sql("DELETE FROM ARTICULOS WHERE ART_CODIGO<>10");
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(0)"});
    EXPECT_TRUE(eval("oArt:DelRecord()").logical());
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARTICULOS"), "0");
    // With nothing left to show, the form turns to including, as it does when opened on an empty
    // table.
    EXPECT_EQ(num("oArt:nOption"), 1);
    EXPECT_NE(text("oZx:cAudit").find("DELI:ARTICULOS:10;"), std::string::npos) << text("oZx:cAudit");
}

TEST_F(FormModesTest, SaveIncludeKeepsNumberingAndRepeatedFields) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=11");
    run({"oArt:Load(1)", "oArt:ART_CODIGO := oArt:Incremental()", "oArt:RepeatGet('ART_GRUPO')",
         "oArt:ART_GRUPO := 'B'", "oArt:ART_NOMBRE := 'Un nombre demasiado largo'"});
    // The highest key is 11, so the include is offered 12.
    EXPECT_EQ(num("oArt:ART_CODIGO"), 12);
    ASSERT_TRUE(eval("oArt:Save()").logical()) << (boxes().empty() ? "" : boxes().back());
    // Ten characters fit the column: "Un nombre " with its blank. The stored name reads back
    // without that blank.
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=12"), "Un nombre");
    // After the save the form is already in the next include: the number has moved from 12 to 13,
    // and ART_GRUPO keeps "B" because RepeatGet named it.
    EXPECT_EQ(num("oArt:nOption"), 1);
    EXPECT_EQ(num("oArt:ART_CODIGO"), 13);
    EXPECT_EQ(text("AllTrim(oArt:ART_GRUPO)"), "B");
    EXPECT_NE(text("oZx:cAudit").find("DINC:ARTICULOS:12;"), std::string::npos) << text("oZx:cAudit");
    // Another station takes the next number meanwhile: the form renumbers.
    sql("INSERT INTO ARTICULOS VALUES (13,'Ajeno','A',0)");
    run({"oArt:ART_NOMBRE := 'Mio'"});
    // The form still offers 13, which is now taken, so the save has to move on to 14 and leave the
    // other row as it is.
    ASSERT_TRUE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=13"), "Ajeno");
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=14"), "Mio");
}

TEST_F(FormModesTest, VetoesAndFailuresLeaveNothingWritten) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    // The pre-save hook vetoes: nothing is sent.
    run({"oArt:Load(3)", "oArt:ART_NOMBRE := 'Cambiado'", "oArt:cPreSave := 'VETA'"});
    // Two looks in a row measure what one look costs. If that is c and the save sends n
    // statements, the third look reads before + c + n, so a difference of exactly c proves that n
    // is 0.
    const long long first = questions();
    const long long before = questions();  // one look costs before - first
    ASSERT_GT(first, 0);
    EXPECT_FALSE(eval("oArt:Save()").logical());
    EXPECT_EQ(questions() - before, before - first);
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=9"), "Nueve");
    // The memo row is written first, then the row is refused by its
    // reference: neither stays, and no transaction is left open.
    run({"oArt:cPreSave := ''", "oArt:Load(1)", "oArt:ART_CODIGO := 20", "oArt:ART_GRUPO := 'ZZ'",
         "oArt:SetMemo('ART_MEMO')", "oArt:aMemo[8] := 'Texto largo'"});
    prompts->clear();
    // Group "ZZ" is not in GRUPOS, so the foreign key refuses the row after the memo was already
    // written.
    EXPECT_FALSE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARTICULOS WHERE ART_CODIGO=20"), "0");
    // An empty memo table shows that the memo was rolled back together with the row.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), "0");
    EXPECT_EQ(countShown("Registro no pudo almacenado"), 1);
    // The server's own message is kept in the settings, apart from the box the user sees.
    EXPECT_NE(text("oZx:cSqlErr").find("foreign key"), std::string::npos) << text("oZx:cSqlErr");
    EXPECT_EQ(num("oArt:nOption"), 1);
    // The same include with a sound reference: memo and row together.
    run({"oArt:ART_GRUPO := 'A'", "oArt:aMemo[8] := 'Texto largo'"});
    ASSERT_TRUE(eval("oArt:Save()").logical());
    // The memo gets number 1: the refused save used none up.
    EXPECT_EQ(one("SELECT ART_MEMO FROM ARTICULOS WHERE ART_CODIGO=20"), "1");
    EXPECT_EQ(one("SELECT MEM_MEMO FROM ZXMEMO WHERE MEM_NUMERO=1"), "Texto largo");
    // The identifier comes from cIdMemo, which SetUp set.
    EXPECT_EQ(one("SELECT MEM_ID FROM ZXMEMO WHERE MEM_NUMERO=1"), "EMP01");
    // Reads the memo back through the program's own function as well, not only with SQL.
    EXPECT_EQ(text("ZXMEMOREAD(1, , , .T.)"), "Texto largo");
}

TEST_F(FormModesTest, KeepFlagOnAKeyWithAnApostrophe) {
    sql("CREATE TABLE NOMBRES (NOM_CLAVE VARCHAR(10) PRIMARY KEY, NOM_TEXTO VARCHAR(10)) ENGINE=InnoDB");
    // Two apostrophes inside an SQL string stand for one, so the stored key is O'Neil.
    sql("INSERT INTO NOMBRES VALUES ('O''Neil','uno'),('Otro','dos')");
    db::DataDictionary::of(*vm).addTable("0100", "NOMBRES", database.name());
    openForm("SELECT * FROM NOMBRES WHERE NOM_CLAVE='O''Neil'");
    run({"oArt:Load(3)", "oArt:NOM_TEXTO := 'tres'"});
    // With .T. the form stays on the same record in modify mode after saving; the include tests
    // above call Save without it.
    ASSERT_TRUE(eval("oArt:Save(.T.)").logical());
    EXPECT_EQ(num("oArt:nOption"), 3);
    // The condition for the next save is rebuilt from the key, with its apostrophe escaped by a
    // backslash. Left bare, it would end the SQL string early.
    EXPECT_NE(text("oArt:cWhere").find("O\\'Neil"), std::string::npos) << text("oArt:cWhere");
    run({"oArt:NOM_TEXTO := 'cuatro'"});
    // This second save relies on the rebuilt condition. The checks below show that it reached
    // O'Neil's row and left the other one alone.
    ASSERT_TRUE(eval("oArt:Save(.T.)").logical());
    EXPECT_EQ(one("SELECT NOM_TEXTO FROM NOMBRES WHERE NOM_CLAVE='O''Neil'"), "cuatro");
    EXPECT_EQ(one("SELECT NOM_TEXTO FROM NOMBRES WHERE NOM_CLAVE='Otro'"), "dos");
    // The audit program receives the key as stored, without the SQL escape.
    EXPECT_NE(text("oZx:cAudit").find("DMOD:NOMBRES:O'Neil;"), std::string::npos) << text("oZx:cAudit");
}

TEST_F(FormModesTest, ARequiredReferenceFromTheLinkDictionaryVetoes) {
    // Declares that ART_GRUPO in ARTICULOS refers to GRU_CODIGO in GRUPOS. It is entered before
    // the form opens.
    links("('GRUPOS', 'GRU_CODIGO', 'ARTICULOS', 'ART_GRUPO', 1)");
    // Stands in for the message program. It records the first missing reference as master table
    // and dependent field, which gives "REF:GRUPOS.ART_GRUPO;" here.
    writeScript("ZXMSGINTREF", "FUNCTION Main(aList, oForm)\r\noZx:cAudit := oZx:cAudit + 'REF:' + aList[1][1] + "
                               "'.' + aList[1][2] + ';'\r\nRETURN .T.\r\n");
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    // The record loaded has group A, which exists, so no reference is missing.
    EXPECT_EQ(num("Len(oArt:ChkIntRef())"), 0);
    run({"oArt:Load(1)", "oArt:ART_CODIGO := 30", "oArt:ART_NOMBRE := 'Sin grupo'", "oArt:SetMemo('ART_MEMO')",
         "oArt:aMemo[8] := 'Nota'"});
    prompts->clear();
    EXPECT_FALSE(eval("oArt:Save()").logical());
    EXPECT_NE(text("oZx:cAudit").find("REF:GRUPOS.ART_GRUPO;"), std::string::npos) << text("oZx:cAudit");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARTICULOS WHERE ART_CODIGO=30"), "0");
    // The veto must leave no memo behind either, and no transaction open on the form's connection.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), "0");
    EXPECT_FALSE(formInTransaction());
    // The general box for a row that could not be stored does not appear: this refusal is told
    // through ZXMSGINTREF.
    EXPECT_EQ(countShown("Registro no pudo almacenado"), 0);
    // The form stays including with its values; with the reference it saves.
    EXPECT_EQ(num("oArt:nOption"), 1);
    run({"oArt:ART_GRUPO := 'B'"});
    ASSERT_TRUE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT ART_GRUPO FROM ARTICULOS WHERE ART_CODIGO=30"), "B");
    EXPECT_FALSE(formInTransaction());
}

TEST_F(FormModesTest, AChangedKeyReachesTheRowsReferringToIt) {
    // Neither table declares a foreign key, so the server cascades nothing; a changed PRO_FAMILIA
    // can only come from the program's handling of the link.
    sql("CREATE TABLE FAMILIAS (FAM_CODIGO VARCHAR(4) PRIMARY KEY, FAM_NOMBRE VARCHAR(10)) ENGINE=InnoDB");
    sql("CREATE TABLE PRODUCTOS (PRO_CODIGO INT PRIMARY KEY, PRO_FAMILIA VARCHAR(4)) ENGINE=InnoDB");
    sql("INSERT INTO FAMILIAS VALUES ('F1','Una'),('F2','Otra')");
    sql("INSERT INTO PRODUCTOS VALUES (1,'F1'),(2,'F1'),(3,'F2')");
    for (const char* t : {"FAMILIAS", "PRODUCTOS"}) db::DataDictionary::of(*vm).addTable("0100", t, database.name());
    // The final 1 is LNK_UPDATE, which marks the link for carrying key changes over to the
    // dependent rows.
    links("('FAMILIAS', 'FAM_CODIGO', 'PRODUCTOS', 'PRO_FAMILIA', 1)");
    run({"SETFIELDS('FAMILIAS', 'PRODUCTOS', 'FAM_CODIGO', 'PRO_FAMILIA', .F.)"});
    openForm("SELECT * FROM FAMILIAS WHERE FAM_CODIGO='F1'");
    run({"oArt:Load(3)"});
    // Loading for modification creates the object that checks the links.
    EXPECT_EQ(text("oArt:oIntRef:ClassName()"), "TINTREF");
    run({"oArt:FAM_CODIGO := 'F9'"});
    ASSERT_TRUE(eval("oArt:Save()").logical()) << (boxes().empty() ? "" : boxes().back());
    EXPECT_EQ(one("SELECT GROUP_CONCAT(FAM_CODIGO ORDER BY FAM_CODIGO) FROM FAMILIAS"), "F2,F9");
    // Products 1 and 2 followed the key from F1 to F9. Product 3 belonged to F2 and must not move.
    EXPECT_EQ(one("SELECT GROUP_CONCAT(PRO_CODIGO ORDER BY PRO_CODIGO) FROM PRODUCTOS WHERE PRO_FAMILIA='F9'"), "1,2");
    EXPECT_EQ(one("SELECT PRO_FAMILIA FROM PRODUCTOS WHERE PRO_CODIGO=3"), "F2");
    EXPECT_FALSE(formInTransaction());
    // While including there is no checker.
    run({"oArt:Load(1)"});
    EXPECT_TRUE(eval("oArt:oIntRef == NIL").logical());
}

// The form's own delete holds the links as the list's does: a row another
// table refers to stays, the refusal goes through DELETEMSG, and no
// transaction is left open; a row nothing refers to goes.
TEST_F(FormModesTest, DeletingARowOthersReferToIsRefused) {
    // Again without a foreign key, so a refused delete comes from the link dictionary and not from
    // the server.
    sql("CREATE TABLE FAMILIAS (FAM_CODIGO VARCHAR(4) PRIMARY KEY, FAM_NOMBRE VARCHAR(10)) ENGINE=InnoDB");
    sql("CREATE TABLE PRODUCTOS (PRO_CODIGO INT PRIMARY KEY, PRO_FAMILIA VARCHAR(4)) ENGINE=InnoDB");
    sql("INSERT INTO FAMILIAS VALUES ('F1','Una'),('F2','Otra')");
    sql("INSERT INTO PRODUCTOS VALUES (1,'F1'),(2,'F1')");
    for (const char* t : {"FAMILIAS", "PRODUCTOS"}) db::DataDictionary::of(*vm).addTable("0100", t, database.name());
    links("('FAMILIAS', 'FAM_CODIGO', 'PRODUCTOS', 'PRO_FAMILIA', 1)");
    // Records the key, the table and the first table that refers to it, so the refusal can be read
    // from cAudit.
    writeScript("DELETEMSG", "FUNCTION Main(cKey, xNil, cTable, aTables)\r\noZx:cAudit := oZx:cAudit + 'NO:' + "
                             "AllTrim(cKey) + ':' + cTable + ':' + aTables[1] + ';'\r\nRETURN .T.\r\n");
    openForm("SELECT * FROM FAMILIAS WHERE FAM_CODIGO='F1'");
    run({"oArt:Load(0)"});
    prompts->clear();
    EXPECT_FALSE(eval("oArt:DelRecord()").logical());
    EXPECT_NE(text("oZx:cAudit").find("NO:F1:FAMILIAS:PRODUCTOS;"), std::string::npos) << text("oZx:cAudit");
    // A refused delete must not leave a delete entry in the audit.
    EXPECT_EQ(text("oZx:cAudit").find("DELI:"), std::string::npos) << text("oZx:cAudit");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(FAM_CODIGO ORDER BY FAM_CODIGO) FROM FAMILIAS"), "F1,F2");
    EXPECT_EQ(one("SELECT COUNT(*) FROM PRODUCTOS WHERE PRO_FAMILIA='F1'"), "2");
    EXPECT_FALSE(formInTransaction());
    // The form still shows the record it could not delete.
    EXPECT_EQ(text("AllTrim(oArt:FAM_CODIGO)"), "F1");
    // The next record, which nothing refers to, is deleted.
    run({"oArt:oTable:cSql := \"SELECT * FROM FAMILIAS WHERE FAM_CODIGO='F2'\"", "oArt:oTable:Reload()", "oArt:Load(0)"});
    // An assertion, since deleting makes sense only once the form really stands on F2.
    ASSERT_EQ(text("AllTrim(oArt:FAM_CODIGO)"), "F2");
    EXPECT_TRUE(eval("oArt:DelRecord()").logical());
    EXPECT_EQ(one("SELECT GROUP_CONCAT(FAM_CODIGO) FROM FAMILIAS"), "F1");
    EXPECT_NE(text("oZx:cAudit").find("DELI:FAMILIAS:F2;"), std::string::npos) << text("oZx:cAudit");
    EXPECT_FALSE(formInTransaction());
}

TEST_F(FormModesTest, AfterLoadHookLevelsAndCancelAgainstTheCopy) {
    // Replaces the script SetUp wrote under this name, before openForm attaches it to the form.
    writeScript("ARTHOOKS", "FUNCTION Main()\r\nRETURN NIL\r\nFUNCTION AFTERLOAD(oF)\r\n"
                            "oZx:nAfter := oZx:nAfter + 1\r\nRETURN NIL\r\n");
    // Returns pairs of field and level and counts its own calls, so the test can see whether the
    // list is kept.
    writeScript("ZXGETLEVELTABLE", "FUNCTION Main(cTable)\r\noZx:nLevels := oZx:nLevels + 1\r\n"
                                   "RETURN {{'ART_NOMBRE', '2'}, {'ART_GRUPO', '1'}}\r\n");
    set("nAfter", Value(0));
    set("nLevels", Value(0));
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(0)", "oArt:Load(3)"});
    // One call for each Load. Opening the form with SetTable also shows a record but does not run
    // the hook.
    EXPECT_EQ(num("oZx:nAfter"), 2);
    // Levels from the table's level script, asked once.
    EXPECT_EQ(text("oArt:Level('ART_NOMBRE')"), "2");
    // A field missing from the list has an empty level.
    EXPECT_EQ(text("oArt:Level('ART_CODIGO')"), "");
    run({"oArt:SetLevel('ART_NOMBRE', '5')"});
    // A level set by the script replaces the one from the list, and the field's name is matched
    // without regard to case.
    EXPECT_EQ(text("oArt:Level('art_nombre')"), "5");
    // Three lookups and one change later, the level script has still run only once.
    EXPECT_EQ(num("oZx:nLevels"), 1);
    // Unchanged: the cancel needs no question.
    prompts->clear();
    EXPECT_TRUE(eval("oArt:Cancel(.T.)").logical());
    EXPECT_FALSE(eval("oArt:lChange").logical());
    EXPECT_EQ(boxes().size(), 0u);
    // Changed: the user is asked, and "no" keeps the edit.
    run({"oArt:lCancel := .F.", "oArt:Load(3)", "oArt:ART_NOMBRE := 'Otro'"});
    // A refused cancel returns false, and the form stays in modify mode with the edit in place.
    EXPECT_FALSE(eval("oArt:Cancel(.T.)").logical());
    EXPECT_TRUE(eval("oArt:lChange").logical());
    EXPECT_EQ(countShown("Desea Cancelar"), 1);
    EXPECT_EQ(num("oArt:nOption"), 3);
    // A script without the after-load hook: nothing shown, nothing vetoed.
    writeScript("SINHOOK", "FUNCTION Main()\r\nRETURN NIL\r\n");
    run({"oArt:SetScript('SINHOOK')", "oArt:lCancel := .T.", "oArt:Cancel(.F.)"});
    prompts->clear();
    EXPECT_TRUE(eval("oArt:Load(0)").logical());
    EXPECT_EQ(countShown("no existe"), 0);
}

TEST_F(FormModesTest, FindChecksEachControlThroughTheFindScript) {
    // Answers .T. for the name and the text 'no' for any other field, to cover both a logical and
    // a non-logical result.
    writeScript("ARTFIND", "FUNCTION Main(oForm, oGet, cField)\r\noZx:cAudit := oZx:cAudit + 'F:' + cField + ';'\r\n"
                           "RETURN IIF(cField == 'ART_NOMBRE', .T., 'no')\r\n");
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    run({"cNom := 'Nueve'", "cGru := 'A'", "oDlg := TDialog():New(0, 0, 299, 499, 'Buscar', , , , , , , , , .T.)",
         "oArt:oART_NOMBRE := TGet():New(10, 10, {|u| IIF(u == NIL, cNom, cNom := u)}, oDlg, 100, 22, , , , , , , , .T.)",
         "oArt:oART_GRUPO := TComboBox():New(40, 10, {|u| IIF(u == NIL, cGru, cGru := u)}, {'A', 'B'}, 100, 100, oDlg, , ,"
         " , , , .T.)",
         "oDlg:Activate(, , , , , .F.)", "oArt:cFind := 'ARTFIND'", "oArt:Find()"});
    EXPECT_EQ(num("oArt:nOption"), 4);
    // Both controls given to the form as members were taken up for the search.
    EXPECT_EQ(num("Len(oArt:aFind)"), 2);
    // Entering the search blanks the controls through their blocks, so cNom no longer holds
    // "Nueve".
    EXPECT_EQ(text("AllTrim(cNom)"), "");
    // The combo box offers an extra empty item, selected: "any".
    EXPECT_EQ(num("Len(oArt:oART_GRUPO:aItems)"), 3);
    EXPECT_EQ(text("oArt:oART_GRUPO:aItems[3]"), "");
    EXPECT_EQ(num("oArt:oART_GRUPO:nAt"), 3);
    // Each control asks the find script; a result that is not logical refuses.
    EXPECT_TRUE(eval("Eval(oArt:oART_NOMBRE:bWhen)").logical());
    EXPECT_TRUE(eval("Eval(oArt:oART_NOMBRE:bValid, oArt:oART_NOMBRE)").logical());
    EXPECT_FALSE(eval("Eval(oArt:oART_GRUPO:bValid, oArt:oART_GRUPO)").logical());
    // Three blocks were evaluated but two entries were written: only the validations call the find
    // script, not bWhen.
    EXPECT_EQ(text("oZx:cAudit"), "F:ART_NOMBRE;F:ART_GRUPO;");
    // Cancelled: the controls get their checks and items back, the record returns.
    run({"oArt:CancelFind()"});
    // The added empty item is gone again, leaving A and B.
    EXPECT_EQ(num("Len(oArt:oART_GRUPO:aItems)"), 2);
    // The control was created without a validation, so getting its own back means NIL.
    EXPECT_TRUE(eval("oArt:oART_NOMBRE:bValid == NIL").logical());
    EXPECT_EQ(num("oArt:nOption"), 0);
    EXPECT_EQ(num("Len(oArt:aFind)"), 0);
    EXPECT_EQ(num("oArt:ART_CODIGO"), 9);
}

TEST_F(FormModesTest, ListOpensThePagedBrowseAndShowsTheKeyPicked) {
    // PRGBRW names the script that runs over the browse; it takes the place of the user's choice.
    write("FORMS/ART.BRW", "TABLE:=ARTICULOS\nORDER BY:=ART_CODIGO\nPRGBRW:=ARTPAG\nCOL01_HEADER:=Codigo\n"
                           "COL01_FIELD:=ART_CODIGO\n");
    // From the first key, 9, two rows down is 11, the key the form should then show.
    writeScript("ARTPAG", "FUNCTION Main(oBrw)\r\noBrw:Skip(2)\r\noBrw:Select()\r\nRETURN NIL\r\n");
    writeScript("ZXSAVEFIND", "FUNCTION Main(cTable, cField, uKey)\r\noZx:cAudit := oZx:cAudit + 'FIND:' + cTable + "
                              "':' + cField + ':' + LTrim(Str(uKey)) + ';'\r\nRETURN .T.\r\n");
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    run({"oArt:Load(0)"});
    prompts->clear();
    run({"oArt:List()"});
    // No list is named in cList yet, so the form only shows a box.
    EXPECT_EQ(countShown("Hay que Desarrollar List/Paginado"), 1);
    run({"oArt:cList := 'ART.BRW'", "oArt:List()"});
    EXPECT_EQ(num("oArt:ART_CODIGO"), 11);
    EXPECT_EQ(text("AllTrim(oArt:ART_NOMBRE)"), "Once");
    // The picked key is passed to ZXSAVEFIND once, with its table and field.
    EXPECT_EQ(text("oZx:cAudit"), "FIND:ARTICULOS:ART_CODIGO:11;");
    // No condition from the list may remain in the form after the pick.
    EXPECT_EQ(text("oArt:cListWhere"), "");
}

TEST_F(FormModesTest, ASingleOperationSaveRefreshesTheCallingList) {
    write("FORMS/ARTLST.LBX", "TABLE:=ARTICULOS\nORDER BY:=ART_CODIGO\n");
    run({"oLbx := TZxLbx():New('ARTLST')"});
    // Everything below needs a list that really opened, so the test stops here otherwise.
    ASSERT_EQ(text("ValType(oLbx:oWnd)"), "O");
    EXPECT_EQ(num("oLbx:oCursor:RecCount()"), 3);
    // The list's number is in oZx:nNumLbx only while the form is created, which ties the form to
    // that list. Clearing it afterwards keeps later forms from being tied to it as well. With
    // lAutoInclude off, one save ends the form.
    run({"oZx:nNumLbx := oLbx:nNumLbx", "oArt := ZXEDIT():New('Articulos', , 'oArt')", "oZx:nNumLbx := NIL",
         "oArt:SetScript('ARTHOOKS')", "oArt:SetTable('SELECT * FROM ARTICULOS WHERE ART_CODIGO=9', .F.)",
         "oArt:lAutoInclude := .F.", "oArt:Load(1)", "oArt:ART_CODIGO := 15", "oArt:ART_NOMBRE := 'Quince'",
         "oArt:ART_GRUPO := 'A'"});
    ASSERT_TRUE(eval("oArt:Save()").logical()) << (boxes().empty() ? "" : boxes().back());
    // The list shows the new row, on it; the single-operation form closed.
    EXPECT_EQ(num("oLbx:oCursor:RecCount()"), 4);
    // The list was not only read again but also placed on the new key 15.
    EXPECT_EQ(num("oLbx:oCursor:ART_CODIGO"), 15);
    EXPECT_TRUE(eval("oArt:lSalir").logical());
}

TEST_F(FormModesTest, LookupCursorsFollowTheRecordLoaded) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    // Opens a cursor on GRUPOS as the member oGRUPOS, looked up by the value of the form's
    // ART_GRUPO.
    run({"oArt:ViewTable('GRUPOS', 'GRU_CODIGO', 'GRU_CODIGO', 'ART_GRUPO')"});
    EXPECT_EQ(text("AllTrim(oArt:oGRUPOS:GRU_CODIGO)"), "A");
    // The last record, 11, has group B, while 9 had group A, so a cursor that did not follow the
    // load would still show A.
    run({"oArt:oTable:GotoMax(NIL, oArt:cScope)", "oArt:Load(0)"});
    EXPECT_EQ(num("oArt:ART_CODIGO"), 11);
    EXPECT_EQ(text("AllTrim(oArt:oGRUPOS:GRU_CODIGO)"), "B");
    // Loading another record moves the existing lookup and does not add a second one.
    EXPECT_EQ(num("Len(oArt:aTableLink)"), 1);
}

}  // namespace
}  // namespace zx::forms::test
