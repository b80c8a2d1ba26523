// The record form over tables on the test server: binding, loading and
// moving in key order, counting, the edge conditions, numbering, the
// uniqueness check, deleting, and the save with its memo row and audit in
// one transaction.
#include "record_form_fixture.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"

namespace zx::forms::test {
namespace {

constexpr std::string_view kAudit = R"(FUNCTION Main(cCode, cTable, cKey, oForm)
oZx:cAudit := oZx:cAudit + cCode + ":" + cTable + ":" + AllTrim(cKey) + ";"
RETURN .T.
)";

constexpr std::string_view kHooks = R"(FUNCTION Main()
RETURN NIL
FUNCTION VETA(oF)
RETURN .F.
)";

class FormModesTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        db::registerDbLibrary(vm->registry());
        table::registerTableLibrary(vm->registry());
        const auto& env = database.env();
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        set("cIp", Value(env.host));
        set("nPort", Value::integer(env.port));
        set("cLogin", Value(env.user));
        set("cPass", Value(env.password));
        set("cDsnData", Value(database.name()));
        set("cDsnConfig", Value(database.name()));
        set("cDsnDicc", Value(database.name()));
        set("aLogico", Value::newArray(0));
        set("cAudit", Value(""));
        set("cIdMemo", Value("EMP01"));
        vm->call("ADD_DSN", {Value(database.name()), Value(""), Value(""), Value("MYSQL")});
        own = database.connect();
        sql("CREATE TABLE GRUPOS (GRU_CODIGO VARCHAR(4) PRIMARY KEY) ENGINE=InnoDB");
        sql("INSERT INTO GRUPOS VALUES ('A'),('B')");
        sql("CREATE TABLE ARTICULOS (ART_CODIGO INT PRIMARY KEY, ART_NOMBRE VARCHAR(10), ART_GRUPO VARCHAR(4),"
            " ART_MEMO INT DEFAULT 0, FOREIGN KEY (ART_GRUPO) REFERENCES GRUPOS(GRU_CODIGO)) ENGINE=InnoDB");
        sql("INSERT INTO ARTICULOS VALUES (9,'Nueve','A',0),(10,'Diez','A',0),(11,'Once','B',0)");
        sql("CREATE TABLE ZXMEMO (MEM_NUMERO INT PRIMARY KEY, MEM_ID VARCHAR(20), MEM_DESCRI VARCHAR(100),"
            " MEM_MEMO TEXT) ENGINE=InnoDB");
        sql("CREATE TABLE CLAVES (CLA_TIPO VARCHAR(2), CLA_NUMERO VARCHAR(6), CLA_NOMBRE VARCHAR(20),"
            " PRIMARY KEY (CLA_TIPO, CLA_NUMERO)) ENGINE=InnoDB");
        sql("INSERT INTO CLAVES VALUES ('A','000005','x'),('B','000002','y'),('B','000007','z'),('B','000003','w')");
        for (const char* t : {"ARTICULOS", "ZXMEMO", "CLAVES", "GRUPOS"})
            db::DataDictionary::of(*vm).addTable("0100", t, database.name());
        writeScript("AUDITORIA", kAudit);
        writeScript("ARTHOOKS", kHooks);
    }
    void TearDown() override {
        vm->call("CLOSEALLTABLE");
        vm->call("MYSQLCLOSEDATABASE");
        RecordFormTest::TearDown();
    }
    void set(std::string_view m, const Value& v) { kit::ZxSettings(*vm).set(m, v); }
    void sql(const std::string& s) {
        ASSERT_EQ(mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())), 0) << mysql_error(own.get());
    }
    std::string one(const std::string& s) {
        if (mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())) != 0) return "<error>";
        MYSQL_RES* r = mysql_store_result(own.get());
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        std::string out = row && row[0] ? row[0] : "<null>";
        if (r) mysql_free_result(r);
        return out;
    }
    // A browsing form over a table, without a window.
    void openForm(std::string_view table) {
        run({"oArt := ZXEDIT():New('Articulos', , 'oArt')", "oArt:nMode := 1", "oArt:SetScript('ARTHOOKS')",
             "oArt:SetTable([" + std::string(table) + "], .F.)"});
    }
    long long num(std::string_view e) { return static_cast<long long>(eval(e).num()); }

    zx::test::TestDatabase database{"zxmodes"};
    zx::test::MysqlHandle own;
};

TEST_F(FormModesTest, LoadsAndMovesInKeyOrderAndCounts) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    EXPECT_EQ(num("oArt:ART_CODIGO"), 9);
    EXPECT_EQ(text("oArt:ART_NOMBRE"), "Nueve     ");
    EXPECT_EQ(text("oArt:ART_NOMBRE_"), "Nueve     ");
    run({"oArt:Load(0)", "oArt:RECCOUNT(.T.)"});
    EXPECT_EQ(num("oArt:nRecCount"), 3);
    EXPECT_EQ(num("oArt:nRecno"), 1);
    EXPECT_TRUE(eval("oArt:lBof").logical());
    const int expected[] = {10, 11};
    for (int key : expected) {
        run({"oArt:oTable:GotoSkip(+1, NIL, oArt:cScope)", "oArt:Load(0, 1)"});
        EXPECT_EQ(num("oArt:ART_CODIGO"), key);
    }
    EXPECT_EQ(num("oArt:nRecno"), 3);
    EXPECT_TRUE(eval("oArt:lEof").logical());
    run({"oArt:oTable:GotoSkip(-1, NIL, oArt:cScope)", "oArt:Load(0, -1)"});
    EXPECT_EQ(num("oArt:ART_CODIGO"), 10);
    EXPECT_EQ(num("oArt:nRecno"), 2);
    EXPECT_EQ(text("oArt:cActual"), "(ART_CODIGO)<=(10)");
}

TEST_F(FormModesTest, WhereMaxOnACompositeKeyAndFind) {
    openForm("CLAVES");
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO')"), " WHERE CLA_TIPO='B' AND CLA_NUMERO='000007'");
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO', , .F.)"), " WHERE CLA_TIPO='A' AND CLA_NUMERO='000005'");
    run({"oArt:cScope := \"CLA_TIPO='Z'\""});
    EXPECT_EQ(text("oArt:GetWhereMax('CLA_TIPO,CLA_NUMERO')"), "");
    run({"oArt:cScope := ''", "oArt:Find()"});
    EXPECT_EQ(num("oArt:nOption"), 4);
    run({"oArt:CancelFind()"});
    EXPECT_EQ(num("oArt:nOption"), 0);
}

TEST_F(FormModesTest, IncrementalAndUniqueness) {
    sql("CREATE TABLE VACIA (VAC_CODIGO VARCHAR(6) PRIMARY KEY, VAC_NOMBRE VARCHAR(10)) ENGINE=InnoDB");
    db::DataDictionary::of(*vm).addTable("0100", "VACIA", database.name());
    openForm("VACIA");
    EXPECT_EQ(num("oArt:nOption"), 1);
    EXPECT_EQ(text("oArt:Incremental('VAC_CODIGO', .T.)"), "000001");
    EXPECT_EQ(num("Len(oArt:aIncremental)"), 1);
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(3)"});
    EXPECT_TRUE(eval("oArt:ValUnique()").logical());
    run({"oArt:ART_CODIGO := 11"});
    prompts->clear();
    EXPECT_FALSE(eval("oArt:ValUnique()").logical());
    EXPECT_EQ(countShown("ya existe"), 1);
    EXPECT_EQ(num("oArt:Incremental()"), 12);
}

TEST_F(FormModesTest, DeletingTheOnlyRecordStartsAnInclude) {
    sql("DELETE FROM ARTICULOS WHERE ART_CODIGO<>10");
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=10");
    run({"oArt:Load(0)"});
    EXPECT_TRUE(eval("oArt:DelRecord()").logical());
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARTICULOS"), "0");
    EXPECT_EQ(num("oArt:nOption"), 1);
    EXPECT_NE(text("oZx:cAudit").find("DELI:ARTICULOS:10;"), std::string::npos) << text("oZx:cAudit");
}

TEST_F(FormModesTest, SaveIncludeKeepsNumberingAndRepeatedFields) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=11");
    run({"oArt:Load(1)", "oArt:ART_CODIGO := oArt:Incremental()", "oArt:RepeatGet('ART_GRUPO')",
         "oArt:ART_GRUPO := 'B'", "oArt:ART_NOMBRE := 'Un nombre demasiado largo'"});
    EXPECT_EQ(num("oArt:ART_CODIGO"), 12);
    ASSERT_TRUE(eval("oArt:Save()").logical()) << (boxes().empty() ? "" : boxes().back());
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=12"), "Un nombre");
    EXPECT_EQ(num("oArt:nOption"), 1);
    EXPECT_EQ(num("oArt:ART_CODIGO"), 13);
    EXPECT_EQ(text("AllTrim(oArt:ART_GRUPO)"), "B");
    EXPECT_NE(text("oZx:cAudit").find("DINC:ARTICULOS:12;"), std::string::npos) << text("oZx:cAudit");
    // Another station takes the next number meanwhile: the form renumbers.
    sql("INSERT INTO ARTICULOS VALUES (13,'Ajeno','A',0)");
    run({"oArt:ART_NOMBRE := 'Mio'"});
    ASSERT_TRUE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=13"), "Ajeno");
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=14"), "Mio");
}

TEST_F(FormModesTest, VetoesAndFailuresLeaveNothingWritten) {
    openForm("SELECT * FROM ARTICULOS WHERE ART_CODIGO=9");
    // The pre-save hook vetoes: nothing is sent.
    run({"oArt:Load(3)", "oArt:ART_NOMBRE := 'Cambiado'", "oArt:cPreSave := 'VETA'"});
    EXPECT_FALSE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT ART_NOMBRE FROM ARTICULOS WHERE ART_CODIGO=9"), "Nueve");
    // The memo row is written first, then the row is refused by its
    // reference: neither stays, and no transaction is left open.
    run({"oArt:cPreSave := ''", "oArt:Load(1)", "oArt:ART_CODIGO := 20", "oArt:ART_GRUPO := 'ZZ'",
         "oArt:SetMemo('ART_MEMO')", "oArt:aMemo[8] := 'Texto largo'"});
    prompts->clear();
    EXPECT_FALSE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARTICULOS WHERE ART_CODIGO=20"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ZXMEMO"), "0");
    EXPECT_EQ(countShown("Registro no pudo almacenado"), 1);
    EXPECT_NE(text("oZx:cSqlErr").find("foreign key"), std::string::npos) << text("oZx:cSqlErr");
    EXPECT_EQ(num("oArt:nOption"), 1);
    // The same include with a sound reference: memo and row together.
    run({"oArt:ART_GRUPO := 'A'", "oArt:aMemo[8] := 'Texto largo'"});
    ASSERT_TRUE(eval("oArt:Save()").logical());
    EXPECT_EQ(one("SELECT ART_MEMO FROM ARTICULOS WHERE ART_CODIGO=20"), "1");
    EXPECT_EQ(one("SELECT MEM_MEMO FROM ZXMEMO WHERE MEM_NUMERO=1"), "Texto largo");
    EXPECT_EQ(one("SELECT MEM_ID FROM ZXMEMO WHERE MEM_NUMERO=1"), "EMP01");
    EXPECT_EQ(text("ZXMEMOREAD(1, , , .T.)"), "Texto largo");
}

TEST_F(FormModesTest, KeepFlagOnAKeyWithAnApostrophe) {
    sql("CREATE TABLE NOMBRES (NOM_CLAVE VARCHAR(10) PRIMARY KEY, NOM_TEXTO VARCHAR(10)) ENGINE=InnoDB");
    sql("INSERT INTO NOMBRES VALUES ('O''Neil','uno'),('Otro','dos')");
    db::DataDictionary::of(*vm).addTable("0100", "NOMBRES", database.name());
    openForm("SELECT * FROM NOMBRES WHERE NOM_CLAVE='O''Neil'");
    run({"oArt:Load(3)", "oArt:NOM_TEXTO := 'tres'"});
    ASSERT_TRUE(eval("oArt:Save(.T.)").logical());
    EXPECT_EQ(num("oArt:nOption"), 3);
    EXPECT_NE(text("oArt:cWhere").find("O\\'Neil"), std::string::npos) << text("oArt:cWhere");
    run({"oArt:NOM_TEXTO := 'cuatro'"});
    ASSERT_TRUE(eval("oArt:Save(.T.)").logical());
    EXPECT_EQ(one("SELECT NOM_TEXTO FROM NOMBRES WHERE NOM_CLAVE='O''Neil'"), "cuatro");
    EXPECT_EQ(one("SELECT NOM_TEXTO FROM NOMBRES WHERE NOM_CLAVE='Otro'"), "dos");
    EXPECT_NE(text("oZx:cAudit").find("DMOD:NOMBRES:O'Neil;"), std::string::npos) << text("oZx:cAudit");
}

}  // namespace
}  // namespace zx::forms::test
