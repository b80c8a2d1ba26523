// A record form over a table of the demo's clients on the test server: the
// cursor opened by OPENTABLE, the bar in browsing mode with the record
// counter, a message bar, and a picture of it kept in docs/record-form.png
// when ZX_FORM_PICTURE names the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPixmap>

#include "common/common_functions.h"
#include "common/value_list.h"
#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "forms/forms_library.h"
#include "forms/record_form.h"
#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/qt_app.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "support/mariadb_env.h"
#include "support/native_access.h"
#include "support/temp_folder.h"
#include "table/table_library.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace zx::forms::test {
namespace {

using xbase::Value;

// Sends the statement with its length, so the text may hold any byte. On failure ASSERT_EQ leaves
// only this function, not its caller, and adds the server's message. The caller keeps ownership of
// the connection.
void exec(MYSQL* c, const std::string& sql) {
    ASSERT_EQ(mysql_real_query(c, sql.data(), static_cast<unsigned long>(sql.size())), 0) << mysql_error(c);
}

// Gives each test its own virtual machine and a CLIENTES table with the codes '000001' to
// '000004'. Members are destroyed in reverse order, so the machine goes before the work folder and
// the database object. prompts has to stand before scope, which is initialised from it.
class DemoFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test::qtApp();
        kit::registerKitClasses(vm.registry());
        common::registerCommonFunctions(vm.registry());
        db::registerDbLibrary(vm.registry());
        table::registerTableLibrary(vm.registry());
        script::registerScriptEngine(vm.registry());
        registerFormsFunctions(vm.registry());
        // The settings class declares no members of its own and leaves access to them to its error
        // handler, so set() can store names such as cPathEdt without listing them here.
        vm.registry().defineClass("TDEMOSETTINGS").onError(&xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TDEMOSETTINGS"));
        zx::test::setNativeAccess(vm, db);
        set("cPathEdt", Value("FORMS\\"));
        set("cPathBmp", Value("BITMAPS\\"));
        set("nGris", Value(12632256));
        vm.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
        db::DataDictionary::of(vm).addTable("0100", "CLIENTES", db.name());
        auto c = db.connect();
        exec(c.get(),
             "CREATE TABLE CLIENTES (CLI_CODIGO VARCHAR(6) PRIMARY KEY, CLI_NOMBRE VARCHAR(40), "
             "CLI_CIUDAD VARCHAR(30), CLI_SALDO DECIMAL(12,2))");
        // The accents are converted to code page 1252, the one the scripts work in; checks on
        // names convert back with cp1252ToUtf8.
        exec(c.get(), platform::utf8ToCp1252(
                          "INSERT INTO CLIENTES VALUES ('000001','Ferretería La Llave','Valencia',1250.50),"
                          "('000002','Papelería Central','Maracay',310.00),"
                          "('000003','Distribuidora Andina','Mérida',0),"
                          "('000004','Comercial Oriente','Barcelona',8725.10)"));
        std::filesystem::create_directories(work.path() / "FORMS");
        std::filesystem::create_directories(work.path() / "TEMP");
        // The bitmaps are optional: without the variable nothing is copied, and the overload
        // taking ec reports a copy error there instead of throwing, so the tests can run without
        // pictures.
        if (const char* src = std::getenv("ZX_SOURCE_DIR")) {
            std::error_code ec;
            std::filesystem::copy(std::filesystem::path(src) / "demo" / "BITMAPS", work.path() / "BITMAPS",
                                  std::filesystem::copy_options::recursive, ec);
        }
    }
    void TearDown() override {
        // Windows go first, while the cursors their forms may use are still open, then the tables,
        // then the connection they were read from.
        kit::resetKitState(vm);
        vm.call("CLOSEALLTABLE");
        vm.call("MYSQLCLOSEDATABASE");
    }
    void set(std::string_view m, const Value& v) { kit::ZxSettings(vm).set(m, v); }
    // Scripts are written here in UTF-8, so 'Código' is recoded before it is evaluated. Variables
    // assigned in one call can be used in the next.
    Value run(std::string_view s) { return vm.evalMacro(platform::utf8ToCp1252(s)); }

    zx::test::TestDatabase db{"zxform"};
    zx::test_support::WorkFolder work{"zx_form_demo"};
    xbase::Vm vm;
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    kit::ScopedPrompter scope{prompts};
};

TEST_F(DemoFormTest, RecordFormOverTheDemoClients) {
    run("oWndMain := TMdiFrame():New(0, 0, 560, 860, 'Zentrix - Demo', , , , , , , , , , , , , , , .T.)");
    kit::setMainWindow(vm, kit::Window::of(run("oWndMain")));
    run("oWndMain:Activate()");
    run("oCli := ZXEDIT():New('Clientes', 'CLIENTES.EDT', 'oCli')");
    run("oCli:nMode := 1");
    run("oCli:cTable := 'CLIENTES'");
    run("oCli:oTable := OPENTABLE('SELECT * FROM CLIENTES ORDER BY CLI_CODIGO')");
    ASSERT_TRUE(run("oCli:oTable").isObject());
    EXPECT_EQ(run("oCli:oTable:RecCount()").num(), 4);
    // The cursor was put straight into oTable, so the form's place in it is set by hand: record 1
    // of 4, at the beginning.
    run("oCli:nRecno := 1");
    run("oCli:nRecCount := oCli:oTable:RecCount()");
    run("oCli:lBof := .T.");
    run("oCli:CreateWindow(, 5, 5, 300, 640)");
    run("oCli:SetMsgItem('Clientes', 120)");
    run("oCli:SetMsgItem(oCli:oTable:CLI_CIUDAD, 120)");
    // The edit fields are bound to these copies, not to the cursor, so an edit changes a variable
    // and leaves the row alone.
    run("cCod := oCli:oTable:CLI_CODIGO");
    run("cNom := oCli:oTable:CLI_NOMBRE");
    run("cCiu := oCli:oTable:CLI_CIUDAD");
    run("nSal := oCli:oTable:CLI_SALDO");
    // Each edit field's block serves both ways: called without a value it returns the variable,
    // called with one it assigns it.
    const char* controls[] = {
        "TSay():New(70, 20, {|| 'Código'}, oCli:oDlg, , , , , , .T., , , 90, 20)",
        "TGet():New(68, 120, {|u| IIF(u == NIL, cCod, cCod := u)}, oCli:oDlg, 80, 22, , , , , , , , .T.)",
        "TSay():New(100, 20, {|| 'Nombre'}, oCli:oDlg, , , , , , .T., , , 90, 20)",
        "TGet():New(98, 120, {|u| IIF(u == NIL, cNom, cNom := u)}, oCli:oDlg, 300, 22, , , , , , , , .T.)",
        "TSay():New(130, 20, {|| 'Ciudad'}, oCli:oDlg, , , , , , .T., , , 90, 20)",
        "TGet():New(128, 120, {|u| IIF(u == NIL, cCiu, cCiu := u)}, oCli:oDlg, 200, 22, , , , , , , , .T.)",
        "TSay():New(160, 20, {|| 'Saldo'}, oCli:oDlg, , , , , , .T., , , 90, 20)",
        "TGet():New(158, 120, {|u| IIF(u == NIL, nSal, nSal := u)}, oCli:oDlg, 120, 22, '999,999.99', , , , , , , .T.)",
    };
    for (const char* c : controls) run(c);
    run("oCli:Activate()");
    kit::DialogDriver::settle();
    // The bar in idle mode: the browsing buttons, TOP greyed at the first row.
    EXPECT_TRUE(run("oCli:oBar").isObject());
    EXPECT_TRUE(run("oCli:oWnd:oMsgBar").isObject());
    EXPECT_EQ(platform::cp1252ToUtf8(run("AllTrim(oCli:oTable:CLI_NOMBRE)").text()), "Ferretería La Llave");
    kit::Window* bar = kit::Window::of(run("oCli:oBar"));
    ASSERT_NE(bar, nullptr);
    if (const char* picture = std::getenv("ZX_FORM_PICTURE")) {
        kit::Window* frame = kit::Window::of(run("oWndMain"));
        ASSERT_NE(frame, nullptr);
        // Width comes first here, so 860 by 560 is the size the frame was created with. Events are
        // settled again before the grab, to let the resize take effect in the picture.
        frame->widget()->resize(860, 560);
        kit::DialogDriver::settle();
        EXPECT_TRUE(frame->widget()->grab().save(QString::fromLocal8Bit(picture), "PNG"));
    }
    // A lookup cursor bound to a form field, again after the value changed.
    run("oCli:CODIGO := '000002'");
    // The cursor lands in oCli:oCliente, filled with the rows whose CLI_CODIGO equals the form's
    // CODIGO; '000002' is one client.
    run("oCli:ViewTable('CLIENTES', 'CLI_NOMBRE', 'CLI_CODIGO', 'CODIGO', 'Cliente', 'oCliente')");
    EXPECT_EQ(run("oCli:oCliente:RecCount()").num(), 1);
    EXPECT_EQ(platform::cp1252ToUtf8(run("AllTrim(oCli:oCliente:CLI_NOMBRE)").text()), "Papelería Central");
    run("oCli:CODIGO := \"x' OR '1'='1\"");
    // BuildLink runs the stored lookup again with the form's present value, so ViewTable need not
    // be called twice. The quotes in that value are matched as text, and no client has such a
    // code.
    run("oCli:BuildLink()");
    EXPECT_EQ(run("oCli:oCliente:RecCount()").num(), 0);
    // A table name that is no plain SQL name is refused; nothing is read.
    prompts->clear();
    run("oCli:ViewTable('CLIENTES; DROP TABLE CLIENTES', '*', 'CLI_CODIGO', 'CODIGO')");
    // The refused call adds no link, so only the one for oCliente remains. The transcript was
    // cleared beforehand, so its single entry belongs to this call.
    EXPECT_EQ(run("Len(oCli:aTableLink)").num(), 1);
    EXPECT_EQ(prompts->transcript().size(), 1u);
    // Each pair is a field and its value, and the pairs are joined by AND. The quote in O'Neil
    // comes out as O\'Neil, which keeps it inside the SQL string.
    const std::string where(run("BUILDWHERE({{'CLI_CODIGO', \"O'Neil\"}, {'CLI_SALDO', 5}})").text());
    EXPECT_NE(where.find("CLI_CODIGO="), std::string::npos);
    EXPECT_NE(where.find("O\\'Neil"), std::string::npos) << where;
    EXPECT_NE(where.find(" AND CLI_SALDO"), std::string::npos) << where;
    run("oCli:Close()");
    EXPECT_TRUE(run("oCli:lSalir").logical());
}

TEST_F(DemoFormTest, FieldGridOverTheDemoClients) {
    auto c = db.connect();
    exec(c.get(), "CREATE TABLE ZXFILES (FIL_NUMMAI INT NOT NULL DEFAULT 0, FIL_PAGE INT NOT NULL DEFAULT 0, "
                  "FIL_FILE CHAR(60) NOT NULL DEFAULT '', FIL_TEXTO LONGTEXT NULL, "
                  "PRIMARY KEY (FIL_NUMMAI, FIL_PAGE, FIL_FILE))");
    // A line of the stored list describes one grid row in tab-separated columns: field name first,
    // acceptance condition sixth, the expression that reshapes the value seventh, picture tenth.
    // Empty columns still need their tabs, or the later ones shift.
    exec(c.get(),
         platform::utf8ToCp1252("INSERT INTO ZXFILES (FIL_FILE, FIL_TEXTO) VALUES ('CLIENTES.SCG', '"
                                "CLI_CODIGO\tCódigo\tGET\t\t\tLEN(ALLTRIM(CLI_CODIGO))=6\t\t\tT\t\n"
                                "CLI_NOMBRE\tNombre\tGET\t\t\t\tALLTRIM(UPPER(CLI_NOMBRE))\t\tT\t\n"
                                "CLI_CIUDAD\tCiudad\tGET\t\t\t\t\t\tT\t\n"
                                "CLI_SALDO\tSaldo\tGET\t\t\t\t\t\tT\t999,999.99\n')"));
    run("oWndMain := TMdiFrame():New(0, 0, 560, 860, 'Zentrix - Demo', , , , , , , , , , , , , , , .T.)");
    kit::setMainWindow(vm, kit::Window::of(run("oWndMain")));
    run("oWndMain:Activate()");
    run("oCli := ZXEDIT():New('Clientes', 'CLIENTES', 'oCli')");
    run("oCli:cTable := 'CLIENTES'");
    run("oCli:oTable := OPENTABLE('SELECT * FROM CLIENTES ORDER BY CLI_CODIGO')");
    // The grid takes its values from members of the form, so the first row's fields are copied
    // there before the grid is made.
    for (const char* f : {"CLI_CODIGO", "CLI_NOMBRE", "CLI_CIUDAD", "CLI_SALDO"})
        run(std::string("oCli:") + f + " := oCli:oTable:" + f);
    run("oCli:CreateWindow(, 5, 5, 300, 640)");
    run("oG := oCli:ScrollGet()");
    ASSERT_TRUE(run("oG").isObject());
    EXPECT_EQ(run("LEN(oG:aData)").num(), 4);
    // Row 2 is CLI_NOMBRE, whose expression ALLTRIM(UPPER(CLI_NOMBRE)) turns the stored name into
    // capitals, accented letter included.
    EXPECT_EQ(platform::cp1252ToUtf8(run("oG:aView[2][3]").text()), "FERRETERÍA LA LLAVE");
    // The value column through its picture; the grid sized and coloured
    // as a form's script does.
    EXPECT_EQ(run("ALLTRIM(EVAL(oG:oBrw:aCols[2]:bStrData))").text(), "000001");
    run("oG:oBrw:Move(10, 10, 600, 160)");
    // 150 + 200 + 230 is 580, which fits the width of 600 just given to the browse.
    run("oG:SetColSize(150, 200, 230)");
    run("oG:SetColor(16777215, 0, , 15790320)");
    run("oCli:Activate()");
    kit::DialogDriver::settle();
    if (const char* picture = std::getenv("ZX_FIELD_GRID_PICTURE")) {
        kit::Window* frame = kit::Window::of(run("oWndMain"));
        ASSERT_NE(frame, nullptr);
        frame->widget()->resize(860, 560);
        kit::DialogDriver::settle();
        EXPECT_TRUE(frame->widget()->grab().save(QString::fromLocal8Bit(picture), "PNG"));
    }
    run("oCli:Close()");
}

// After a save the grid's open edit ends and the grid shows its first row.
TEST_F(DemoFormTest, ASaveEndsTheGridEditOnItsFirstRow) {
    auto c = db.connect();
    exec(c.get(), "CREATE TABLE ZXFILES (FIL_FILE CHAR(60) NOT NULL PRIMARY KEY, FIL_TEXTO LONGTEXT NULL)");
    exec(c.get(), "INSERT INTO ZXFILES VALUES ('CLIENTES.SCG', '"
                  "CLI_NOMBRE\tNombre\tGET\t\t\t\t\t\tT\t\n"
                  "CLI_CIUDAD\tCiudad\tGET\t\t\t\t\t\tT\t\n"
                  "CLI_SALDO\tSaldo\tGET\t\t\t\t\t\tT\t999,999.99\n')");
    run("oWndMain := TMdiFrame():New(0, 0, 560, 860, 'Zentrix - Demo', , , , , , , , , , , , , , , .T.)");
    kit::setMainWindow(vm, kit::Window::of(run("oWndMain")));
    run("oWndMain:Activate()");
    run("oCli := ZXEDIT():New('Clientes', 'CLIENTES', 'oCli')");
    run("oCli:nMode := 1");
    run("oCli:SetTable(\"SELECT * FROM CLIENTES WHERE CLI_CODIGO='000002'\", .F.)");
    run("oCli:CreateWindow(, 5, 5, 300, 640)");
    run("oG := oCli:ScrollGet()");
    ASSERT_TRUE(run("oG").isObject());
    run("oCli:aScrollGets := {oG}");
    run("oCli:Activate()");
    // Form and grid are both put in mode 3, the one used here to change an existing record.
    run("oCli:Load(3)");
    run("oG:SetEdit(.T., 3)");
    // Row 2 is chosen so that the return to row 1 can be seen. The two ASSERTs below make sure an
    // editor was open there first; otherwise the checks after the save would prove nothing.
    run("oG:oBrw:nArrayAt := 2");
    run("oG:oBrw:aCols[2]:Edit()");
    kit::DialogDriver::settle();
    ASSERT_EQ(run("oG:oBrw:nArrayAt").num(), 2);
    ASSERT_TRUE(run("oG:oBrw:aCols[2]:oEditGet").isObject());
    // The new value goes straight to the form, not through the open editor, so the save has
    // something to write while the edit is still pending.
    run("oCli:CLI_CIUDAD := 'Caracas'");
    prompts->clear();
    ASSERT_TRUE(run("oCli:Save()").logical()) << prompts->transcriptText();
    EXPECT_EQ(zx::test::queryValue(c.get(), "SELECT CLI_CIUDAD FROM CLIENTES WHERE CLI_CODIGO='000002'"), "Caracas");
    EXPECT_TRUE(run("oG:oBrw:aCols[2]:oEditGet").isNil());
    EXPECT_EQ(run("oG:oBrw:nArrayAt").num(), 1);
    EXPECT_EQ(run("oG:nAt").num(), 1);
    run("oCli:Close()");
}

// The stored list, the dictionary when there is none, and a refused value
// holding the form's save back, on the test server.
TEST_F(DemoFormTest, FieldGridListsDictionaryAndRefusedSave) {
    auto c = db.connect();
    exec(c.get(), "CREATE TABLE ZXFILES (FIL_FILE CHAR(60) NOT NULL PRIMARY KEY, FIL_TEXTO LONGTEXT NULL)");
    exec(c.get(), "CREATE TABLE ZXCAMPOS (CAM_TABLE CHAR(30), CAM_NAME CHAR(30), CAM_DESCRI CHAR(60), "
                  "CAM_TYPE CHAR(1), CAM_LEN INT)");
    exec(c.get(), "INSERT INTO ZXFILES VALUES ('CLIENTES.SCG', '"
                  "XCLI\tNo existe\tGET\t\t\t\t\t\tT\t\n"
                  "CLI_CODIGO\tCodigo\tGET\t\t\tLEN(ALLTRIM(CLI_CODIGO))=6\t\t\tT\t\n')");
    // Of these four rows the dictionary grid ends with two: OTRA is another table, and XCLI_CODIGO
    // is excluded by name. CLI_CODIGO is the tail of that excluded name, so it would be lost if a
    // partial match were enough.
    exec(c.get(), "INSERT INTO ZXCAMPOS VALUES ('CLIENTES', 'CLI_CODIGO', 'Codigo', 'C', 6),"
                  "('CLIENTES', 'XCLI_CODIGO', 'Otro', 'C', 6), ('CLIENTES', 'CLI_NOMBRE', 'Nombre', 'C', 40),"
                  "('OTRA', 'CLI_CIUDAD', 'Ciudad', 'C', 30)");
    run("oCli := ZXEDIT():New('Clientes', 'CLIENTES', 'oCli')");
    run("oCli:cTable := 'CLIENTES'");
    run("oCli:oTable := OPENTABLE('SELECT * FROM CLIENTES ORDER BY CLI_CODIGO')");
    for (const char* f : {"CLI_CODIGO", "CLI_NOMBRE", "CLI_CIUDAD", "CLI_SALDO"})
        run(std::string("oCli:") + f + " := oCli:oTable:" + f);
    // The stored list: the line naming no field of the form is reported.
    run("oG := SCROLLGET('CLIENTES', 'CLIENTES', '', , , oCli)");
    ASSERT_EQ(run("LEN(oG:aData)").num(), 1);
    EXPECT_EQ(run("oG:aMsgErr[1][1]").text(), "Campo XCLI no Existe en Tabla CLIENTES,XSCROLLGet:LoadValues");
    EXPECT_TRUE(run("oG:lFieldNotFound").logical());
    // No list at all: the dictionary's rows, excluded names compared whole.
    run("oD := SCROLLGET('CLIENTES', 'NOHAY', 'xcli_codigo', , , oCli)");
    // The exclusion was given in lower case and still matches XCLI_CODIGO.
    ASSERT_EQ(run("LEN(oD:aData)").num(), 2);
    EXPECT_EQ(run("oD:aData[1][1]").text(), "CLI_CODIGO");
    EXPECT_EQ(run("oD:aData[2][1]").text(), "CLI_NOMBRE");
    EXPECT_EQ(run("LEN(oD:aData[1])").num(), 11);
    // A refused value holds the save back and names the field.
    run("oCli:aScrollGets := {oG}");
    // nOption is set by hand because Load is not called here. The value '12' has 2 characters
    // where the stored condition wants 6, so PutData answers false.
    run("oCli:nOption := 3");
    EXPECT_FALSE(run("oG:PutData(2, '12', , 'CLI_CODIGO', 1)").logical());
    prompts->clear();
    // The refusal is not forgotten: the grid listed in aScrollGets makes Save answer false, and
    // the count of 0 below confirms that '12' was not written.
    EXPECT_FALSE(run("oCli:Save()").logical());
    EXPECT_NE(prompts->transcriptText().find("(CLI_CODIGO) no fue aceptado"), std::string::npos)
        << prompts->transcriptText();
    EXPECT_EQ(zx::test::queryValue(c.get(), "SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO='12'"), "0");
}

// A script-built form's lookup cursor, values escaped by the connection.
TEST_F(DemoFormTest, MdiFormLookupCursor) {
    run("oM := ZXMDI('Clientes', 'oMdiCli', 'CLI.EDT')");
    run("oM:CODIGO := '000003'");
    // Without a name for the cursor, the form stores it under O plus the table name, hence
    // OCLIENTES.
    run("oM:ViewTable('CLIENTES', 'CLI_NOMBRE', 'CLI_CODIGO', 'CODIGO')");
    ASSERT_TRUE(run("oM:OCLIENTES").isObject());
    EXPECT_EQ(platform::cp1252ToUtf8(run("AllTrim(oM:OCLIENTES:CLI_NOMBRE)").text()), "Distribuidora Andina");
    EXPECT_EQ(run("LEN(oM:aTableLink)").num(), 1);
    run("oM:CODIGO := \"x' OR '1'='1\"");
    run("oM:ViewTable('CLIENTES', '*', 'CLI_CODIGO', 'CODIGO', , 'oTodos')");
    // A lookup that finds no row still opens a cursor and counts as a link. That is why two are
    // listed at the end, while the call with an empty local field adds none.
    EXPECT_EQ(run("oM:oTodos:RecCount()").num(), 0);
    // Without a local field nothing is opened.
    EXPECT_TRUE(run("oM:ViewTable('CLIENTES', '*', 'CLI_CODIGO', '')").isNil());
    EXPECT_EQ(run("LEN(oM:aTableLink)").num(), 2);
}

}  // namespace
}  // namespace zx::forms::test
