// The table functions as scripts call them, through the runtime: fields by
// name and alias, orders from key texts, NETERR, SET DELETED, scans.
#include <gtest/gtest.h>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/runtime.h"

namespace zx::xbase {
namespace {

using rdd::test::TempFolder;

class SkinTest : public ::testing::Test {
protected:
    TempFolder dir;
    Vm vm;
    TableRuntime tables{vm};

    Value run(const std::string& text) { return vm.evalMacro(text); }
    std::string file(const std::string& name) { return "'" + (dir / name).string() + "'"; }

    void createClientes() {
        run("DBCREATE(" + file("clientes") +
            ", {{'NOMBRE','C',20,0},{'SALDO','N',10,2},{'ALTA','D',8,0},{'VIP','L',1,0},"
            "{'NOTAS','M',10,0}})");
    }
    void fillClientes() {
        const char* names[] = {"Pérez", "ana", "Zoe", "Beto", "Álvaro"};
        double saldo = 10;
        for (const char* n : names) {
            run("DBAPPEND()");
            run("FIELDPUT(1, '" + zx::platform::utf8ToCp1252(n) + "')");
            run("CLIENTES->SALDO := " + std::to_string(saldo));
            run("FIELD->VIP := " + std::string(saldo > 25 ? ".T." : ".F."));
            saldo += 10;
        }
    }
};

TEST_F(SkinTest, FieldsByNameAliasAndNumber) {
    createClientes();
    EXPECT_TRUE(run("DBUSEAREA(.T., 'DBFCDX', " + file("clientes") + ", 'CLI', .F., .F.)").logical());
    EXPECT_EQ(run("ALIAS()").text(), "CLI");
    EXPECT_EQ(run("RDDNAME()").text(), "DBFCDX");
    EXPECT_TRUE(run("EOF()").logical());
    run("DBAPPEND()");
    run("FIELDPUT(1, 'Ana')");
    run("CLI->SALDO := 3.14159");
    run("FIELD->ALTA := STOD('20240229')");
    run("CLI->NOTAS := 'una nota' + CHR(13) + CHR(10) + 'larga'");
    EXPECT_DOUBLE_EQ(run("SALDO").num(), 3.14);          // rounded to the field's decimals
    EXPECT_EQ(run("STR(SALDO)").text(), "      3.14");   // the field's width
    EXPECT_EQ(run("TRIM(NOMBRE)").text(), "Ana");
    EXPECT_EQ(run("DTOS(ALTA)").text(), "20240229");
    EXPECT_EQ(run("VALTYPE(NOTAS)").text(), "M");
    EXPECT_EQ(run("FIELDGET(5)").text(), "una nota\r\nlarga");
    EXPECT_EQ(run("FIELDPOS('saldo')").num(), 2);
    EXPECT_EQ(run("FIELDNAME(3)").text(), "ALTA");
    EXPECT_EQ(run("FCOUNT()").num(), 5);
    EXPECT_EQ(run("LEN(DBSTRUCT())").num(), 5);
    EXPECT_EQ(run("DBSTRUCT()[2][2] + STR(DBSTRUCT()[2][3], 3) + STR(DBSTRUCT()[2][4], 2)").text(),
              "N 10 2");
    EXPECT_EQ(run("RECNO()").num(), 1);
    EXPECT_EQ(run("RECCOUNT()").num(), 1);
    // A memory variable of another name is still a memory variable.
    run("M->XYZ := 5");
    EXPECT_EQ(run("XYZ + 1").num(), 6);
    // alias->(expression) evaluates in that area.
    run("DBSELECTAREA(0)");
    EXPECT_FALSE(run("USED()").logical());
    EXPECT_EQ(run("CLI->(RECNO())").num(), 1);
    EXPECT_EQ(run("CLI->(TRIM(NOMBRE))").text(), "Ana");
    EXPECT_EQ(run("SELECT('cli')").num(), 1);
    EXPECT_EQ(run("SELECT()").num(), 2);
    run("DBSELECTAREA('CLI')");
    run("DBCLOSEAREA()");
    EXPECT_FALSE(run("USED()").logical());
    // Reopened, the values are there.
    run("DBUSEAREA(.F., , " + file("clientes") + ")");
    EXPECT_EQ(run("ALIAS()").text(), "CLIENTES");
    EXPECT_DOUBLE_EQ(run("SALDO").num(), 3.14);
    EXPECT_EQ(run("CLIENTES->NOTAS").text(), "una nota\r\nlarga");
}

TEST_F(SkinTest, OrdersFromKeyTextsAndSeek) {
    createClientes();
    run("DBUSEAREA(.T., , " + file("clientes") + ", , .F.)");
    fillClientes();
    run("ORDCREATE(, 'NOMBRE', 'UPPER(NOMBRE)')");
    EXPECT_EQ(run("ORDNAME(1)").text(), "NOMBRE");
    EXPECT_EQ(run("INDEXKEY(0)").text(), "UPPER(NOMBRE)");
    EXPECT_EQ(run("INDEXORD()").num(), 1);
    EXPECT_EQ(run("ORDKEYCOUNT()").num(), 5);
    EXPECT_TRUE(run("DBSEEK('BE')").logical());
    EXPECT_EQ(run("TRIM(NOMBRE)").text(), "Beto");
    EXPECT_FALSE(run("DBSEEK('C')").logical());
    EXPECT_TRUE(run("EOF()").logical());
    EXPECT_FALSE(run("DBSEEK('C', .T.)").logical());
    EXPECT_EQ(run("TRIM(NOMBRE)").text(), std::string("P\xE9rez"));
    run("SET(9, .T.)");  // SOFTSEEK by default
    run("DBSEEK('Q')");
    EXPECT_EQ(run("TRIM(NOMBRE)").text(), "Zoe");
    run("SET(9, .F.)");
    // A FOR, descending order through ORDCONDSET.
    run("ORDCONDSET('VIP', {|| VIP}, , , , , , , , , .T.)");
    run("ORDCREATE(, 'VIPS', 'SALDO', {|| SALDO})");
    EXPECT_EQ(run("ORDFOR('VIPS')").text(), "VIP");
    EXPECT_EQ(run("ORDKEYCOUNT()").num(), 3);
    run("DBGOTOP()");
    EXPECT_DOUBLE_EQ(run("SALDO").num(), 50);
    EXPECT_EQ(run("ORDSETFOCUS('NOMBRE')").text(), "VIPS");
    EXPECT_EQ(run("ORDSETFOCUS(0)").text(), "NOMBRE");
    EXPECT_EQ(run("INDEXORD()").num(), 0);
    run("DBCLOSEAREA()");
    // The production index opens with the table; its key text is compiled
    // by the macro compiler.
    run("DBUSEAREA(.T., , " + file("clientes") + ")");
    EXPECT_EQ(run("ORDSETFOCUS('NOMBRE')").text(), "");
    EXPECT_TRUE(run("DBSEEK('ZO')").logical());
    run("DBAPPEND()");
    run("CLIENTES->NOMBRE := 'Carla'");
    EXPECT_TRUE(run("DBSEEK('CARLA')").logical());
    EXPECT_EQ(run("RECNO()").num(), 6);
    EXPECT_EQ(run("ORDKEYNO()").num(), 3);
}

TEST_F(SkinTest, RefusedOpeningSetsNetErr) {
    createClientes();
    run("DBUSEAREA(.T., , " + file("clientes") + ", 'UNO', .F.)");  // exclusive
    vm.setErrorBlock(vm.compileBlock("{|e| .F.}"));                 // take the default
    EXPECT_FALSE(run("DBUSEAREA(.T., , " + file("clientes") + ", 'DOS', .T.)").logical());
    EXPECT_TRUE(run("NETERR()").logical());
    EXPECT_FALSE(run("USED()").logical());
    EXPECT_EQ(run("SELECT('DOS')").num(), 0);
    // Without an error block the error reaches the caller with its codes.
    vm.setErrorBlock(Value());
    try {
        run("DBUSEAREA(.T., , " + file("clientes") + ", 'DOS', .T.)");
        FAIL() << "no error";
    } catch (const ErrorSignal& s) {
        ErrorView e(s.error());
        EXPECT_EQ(e.genCode(), 21);
        EXPECT_EQ(e.osCode(), 32);
        EXPECT_TRUE(e.canDefault());
        EXPECT_NE(e.fileName().find("clientes"), std::string_view::npos);
    }
    run("DBSELECTAREA('UNO')");
    run("DBCLOSEAREA()");
    EXPECT_TRUE(run("DBUSEAREA(.T., , " + file("clientes") + ", 'DOS', .T.)").logical());
    EXPECT_FALSE(run("NETERR()").logical());
}

TEST_F(SkinTest, LocksAndAppendLockInSharedUse) {
    createClientes();
    run("DBUSEAREA(.T., , " + file("clientes") + ", 'A', .T.)");
    run("DBAPPEND()");
    run("A->NOMBRE := 'uno'");
    run("DBUNLOCK()");
    run("DBUSEAREA(.T., , " + file("clientes") + ", 'B', .T.)");
    EXPECT_TRUE(run("A->(RLOCK())").logical());
    EXPECT_FALSE(run("B->(RLOCK())").logical());
    EXPECT_TRUE(run("A->(FLOCK())").logical());
    vm.setErrorBlock(vm.compileBlock("{|e| .F.}"));
    run("B->(DBAPPEND())");
    EXPECT_TRUE(run("NETERR()").logical());
    EXPECT_EQ(run("B->(RECCOUNT())").num(), 1);
    run("A->(DBUNLOCK())");
    run("B->(DBAPPEND())");
    EXPECT_FALSE(run("NETERR()").logical());
    EXPECT_EQ(run("B->(RECNO())").num(), 2);
    EXPECT_EQ(run("LEN(B->(DBRLOCKLIST()))").num(), 1);
    // Changing a record nobody locked is refused.
    run("A->(DBGOTO(1))");
    vm.setErrorBlock(Value());
    try {
        run("A->NOMBRE := 'dos'");
        FAIL() << "no error";
    } catch (const ErrorSignal& s) {
        EXPECT_EQ(ErrorView(s.error()).genCode(), 38);
    }
}

TEST_F(SkinTest, DeletedFilterLocateAndEval) {
    createClientes();
    run("DBUSEAREA(.T., , " + file("clientes") + ", , .F.)");
    fillClientes();
    run("DBGOTO(2), DBDELETE()");
    EXPECT_TRUE(run("DELETED()").logical());
    run("SET(11, .T.)");  // SET DELETED ON
    run("DBGOTOP()");
    EXPECT_EQ(run("RECNO()").num(), 1);
    run("DBSKIP()");
    EXPECT_EQ(run("RECNO()").num(), 3);
    run("SET(11, .F.)");
    run("M->TOTAL := 0");
    run("DBEVAL({|| M->TOTAL += SALDO}, {|| VIP})");
    EXPECT_DOUBLE_EQ(run("M->TOTAL").num(), 30 + 40 + 50);
    run("__DBLOCATE({|| SALDO > 15})");
    EXPECT_TRUE(run("FOUND()").logical());
    EXPECT_EQ(run("RECNO()").num(), 2);
    run("__DBCONTINUE()");
    EXPECT_EQ(run("RECNO()").num(), 3);
    run("DBSETFILTER({|| SALDO >= 40}, 'SALDO >= 40')");
    EXPECT_EQ(run("DBFILTER()").text(), "SALDO >= 40");
    run("DBGOTOP()");
    EXPECT_EQ(run("RECNO()").num(), 4);
    run("DBCLEARFILTER(), DBGOTOP()");
    EXPECT_EQ(run("RECNO()").num(), 1);
    run("__DBPACK()");
    EXPECT_EQ(run("RECCOUNT()").num(), 4);
    run("__DBZAP()");
    EXPECT_EQ(run("LASTREC()").num(), 0);
    run("DBCLOSEALL()");
    EXPECT_TRUE(run("EOF()").logical());
}

}  // namespace
}  // namespace zx::xbase
