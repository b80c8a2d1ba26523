// List definitions found with their fallbacks, and the list window over
// seeded rows, on the fixture's server with every area registered.
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;
namespace fs = std::filesystem;


TEST_F(ListTest, GetLbxReadsTheCurrentDefinition) {
    // TITLE appears twice and the first one counts. The note after // is cut off but the blank
    // before it stays, so the title is "Lista " with a trailing blank. The closing line break adds
    // no seventh line.
    vm.call("INIGETLBX", {Value("TITLE:=Lista // nota\r\nN:=12\r\nL1:=.t.\r\nL2:=.T.x\r\nL3:=T\r\nTITLE:=Otra\r\n")});
    // lF has to exist before @lF can pass it by reference; GETLBX reports in it whether the key
    // was found.
    vm.memvars().declarePublic(*vm.symbol("LF"), Value(false));
    struct Case {
        const char* expr;
        const char* shown;
    };
    // The rows run in order, and each lF row reads what the call before it left. A missing key
    // gives NIL, or an empty text when the second argument is .T.; a missing number gives 0, and a
    // missing logical takes the fifth argument. A logical is true when its text begins with .T. in
    // any case, so ".T.x" is true and "T" is false.
    const Case cases[] = {
        {"GETLBX('title', , 'C', @lF)", "C:Lista "}, {"lF", "L:.T."},
        {"GETLBX('nada', , 'C', @lF)", "U"},     {"lF", "L:.F."},
        {"GETLBX('nada', .T., 'C')", "C:"},          {"GETLBX('N', , 'N')", "N:12"},
        {"GETLBX('NADA', , 'N')", "N:0"},            {"GETLBX('L1', , 'L')", "L:.T."},
        {"GETLBX('L2', , 'L')", "L:.T."},            {"GETLBX('L3', , 'L')", "L:.F."},
        {"GETLBX('NADA', , 'L', , .T.)", "L:.T."},   {"GETLBX('')", "C:"},
        {"LEN(LBXGETLINES())", "N:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(show(vm.evalMacro(c.expr)), c.shown);
    }
}

TEST_F(ListTest, MissingDefinitionsFallBackInOrder) {
    // In its folder.
    writeFile(work.path() / "FORMS" / "CLIENTES.LBX", "TABLE:=ZXCLI\n");
    // The name is given in lower case without folder or extension and still finds
    // FORMS\CLIENTES.LBX. No hook ran, so nothing was asked for from elsewhere.
    EXPECT_EQ(loadListDefinition(vm, "clientes").text, "TABLE:=ZXCLI\n");
    EXPECT_TRUE(hooks.empty());

    // A copy in the source folder comes before any download.
    writeFile(work.path() / "FUENTE" / "FORMS" / "COPIA.LBX", "TABLE:=ZXCOPIA\n");
    set("cFileSource", Value("FUENTE"));
    const LoadedList copied = loadListDefinition(vm, "COPIA");
    EXPECT_EQ(copied.text, "TABLE:=ZXCOPIA\n");
    // The copy is also put in FORMS, where the next load finds it first.
    EXPECT_TRUE(fs::exists(work.path() / "FORMS" / "COPIA.LBX"));
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0], "ZXSCRIMPORT|FORMS\\COPIA.lbx");
    set("cFileSource", Value(""));

    // Nothing anywhere: the shipped fallback, rebuilt from the stored files.
    prompts->clear();
    // The stored text holds a backslash and an n as two characters; rebuilding the file turns them
    // into a real line break, as the expected text below shows.
    storeFile("LBXNOEXISTE.LBX", "TABLE:=ZXFILES\\nTITLE:=No existe");
    const LoadedList fallback = loadListDefinition(vm, "NINGUNA");
    EXPECT_EQ(fallback.file, "FORMS\\LBXNOEXISTE.LBX");
    EXPECT_EQ(fallback.text, "TABLE:=ZXFILES\nTITLE:=No existe");
    // Stops here when no box was shown, since the next line reads the first one.
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes()[0].find("Archivo FORMS\\NINGUNA.lbx no Existe"), std::string::npos) << boxes()[0];

    // BUILDLBX of a stored definition; nothing stored answers false.
    storeFile("VENTAS.LBX", "TABLE:=ZXVEN");
    // Answering true goes with a file written to FORMS, which the next line reads back.
    EXPECT_EQ(show(vm.call("BUILDLBX", {Value("FORMS\\VENTAS.LBX")})), "L:.T.");
    EXPECT_EQ(zx::test_support::slurp(work.path() / "FORMS" / "VENTAS.LBX"), "TABLE:=ZXVEN");
    EXPECT_EQ(show(vm.call("BUILDLBX", {Value("FORMS\\OTRA.LBX")})), "L:.F.");
}

TEST_F(ListTest, DefinitionsComeOnlyFromTheInstallation) {
    // The file really exists out there, so the absolute path is refused for where it lies and not
    // because nothing is found.
    zx::test_support::TempFolder outside{"zx_lbx_out"};
    writeFile(outside.path() / "X.LBX", "TABLE:=ZXCLI\n");
    for (const std::string& name : {platform::pathToText(outside.path() / "X.LBX"), std::string("..\\..\\X.LBX")}) {
        SCOPED_TRACE(name);
        // A refused name gives an empty path, and BUILDLBX answers false for it.
        EXPECT_EQ(listFilePath(vm, name), "");
        EXPECT_EQ(show(vm.call("BUILDLBX", {Value(name)})), "L:.F.");
    }
}

// The COLnn numbers count the fields of SELECT from 1, and a semicolon in a header starts a new
// line. The text is UTF-8 here and has to be converted to code page 1252 before it is written as a
// definition.
const char* kClientes =
    "TITLE:=Clientes\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO, CLI_ZONA\n"
    "ORDER BY:=CLI_CODIGO\n"
    "DELETECOL:=CLI_ZONA\n"
    "COL01_HEADER:=Código\n"
    "COL02_HEADER:=Nombre;Cliente\n"
    "COL03_PICTURE:=999,999.99\n"
    "COL03_WIDTH:=90\n";

// One window is carried through the whole test, so the steps depend on each other: a search starts
// from the row and the order that the step before it left.
TEST_F(ListTest, ListOpensOrdersFindsAndCloses) {
    writeFile(work.path() / "FORMS" / "CLIENTES.LBX", platform::utf8ToCp1252(kClientes));
    const Value lbx = vm.evalMacro("TZxLbx():New('CLIENTES')");
    ASSERT_TRUE(lbx.isObject());
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    EXPECT_EQ(show(member(lbx, "ClassName")), "C:TZXLBX");
    // The statement sent has no marker any more; the run of blanks before ORDER BY comes from the
    // empty parts.
    EXPECT_EQ(show(member(lbx, "cSql")),
              "C:SELECT CLI_CODIGO, CLI_NOMBRE, CLI_SALDO, CLI_ZONA FROM ZXCLI      ORDER BY CLI_CODIGO ");
    EXPECT_EQ(show(member(lbx, "cOrder")), "C:CLI_CODIGO");

    // Columns from the fields and the COLnn keys; CLI_ZONA left out.
    kit::GridControl* g = kit::GridControl::of(member(lbx, "oBrw"));
    ASSERT_NE(g, nullptr);
    std::vector<std::string> headers;
    for (const Value& c : g->columns()) headers.push_back(platform::cp1252ToUtf8(c.object().slot(kit::slot::col::cHeader).text()));
    // Column 3 has no header key, so its field name stands in. The semicolon in the second header
    // has become a line break.
    EXPECT_EQ(headers, (std::vector<std::string>{"Código", "Nombre\r\nCliente", "CLI_SALDO"}));
    EXPECT_EQ(show(g->columns()[2].object().slot(kit::slot::col::nWidth)), "N:90");
    EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));
    // The picture 999,999.99 is ten characters wide, so 10.5 is padded with five blanks, and its
    // decimal point is shown as a comma.
    EXPECT_EQ(columnTexts(lbx, 3)[0], "     10,50");  // amounts shown the Spanish way

    // A picture of the window for the documentation, when asked for.
    if (const char* shot = std::getenv("ZX_LIST_SCREENSHOT")) {
        // Activate is called in this branch alone; the other steps work on a list that was not
        // activated.
        send(lbx, "Activate");
        if (kit::Window* w = kit::Window::of(member(lbx, "oWnd")); w != nullptr && w->widget() != nullptr) {
            w->widget()->resize(520, 220);
            w->widget()->grab().save(QString::fromLocal8Bit(shot));
        }
    }

    // Choosing the current order again reverses it.
    send(lbx, "SetOrder", {Value::integer(1)});
    // The definition already orders by CLI_CODIGO, so the first choice of column 1 counts as a
    // repeat and puts 0005 on top.
    EXPECT_EQ(columnTexts(lbx, 1).front(), "0005");
    send(lbx, "SetOrder", {Value::integer(1)});
    EXPECT_EQ(columnTexts(lbx, 1).front(), "0001");
    send(lbx, "SetOrder", {Value::integer(2)});
    EXPECT_EQ(show(member(lbx, "cOrder")), "C:CLI_NOMBRE");
    // Back to the code order before the searches begin.
    send(lbx, "SetOrder", {Value::integer(1)});

    // Find by name (a row beginning with it first, any case), then "+"
    // for the next rows beginning with or containing it.
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value("ana")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 2);  // Ana
    EXPECT_EQ(show(member(lbx, "uFind")), "C:ANA");
    // The + key goes on with the text last searched, as FindMas does: from Ana in row 2 to Anabel
    // in row 4.
    EXPECT_EQ(show(send(lbx, "RunKey", {Value::integer('+')})), "L:.T.");
    EXPECT_EQ(recno(lbx), 4);  // Anabel
    send(lbx, "DbSeek", {Value::integer(2), Value("mariana")});
    EXPECT_EQ(recno(lbx), 1);
    send(lbx, "FindMas");
    EXPECT_EQ(recno(lbx), 1);  // no other row holds MARIANA
    send(lbx, "DbSeek", {Value::integer(2), Value("anabel")});
    EXPECT_EQ(recno(lbx), 4);
    // False tells that no further row matched; the row found before stays current.
    EXPECT_EQ(show(send(lbx, "FindMas")), "L:.F.");
    EXPECT_EQ(recno(lbx), 4);  // after the last match nothing moves
    // A text shortened until something matches; a number by equality.
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value("carlitos")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 3);
    // Column 3 is CLI_SALDO: the number 7 has to equal the amount, with no shortening as for
    // texts.
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(3), Value::integer(7)})), "L:.T.");
    EXPECT_EQ(recno(lbx), 4);
    EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(1), Value("0005")})), "L:.T.");
    EXPECT_EQ(recno(lbx), 5);

    // The same statement brings back the open window.
    const Value again = vm.evalMacro("TZxLbx():New('CLIENTES')");
    // Comparing addresses shows that New handed back the very same object, not a second window
    // with equal contents.
    EXPECT_EQ(&again.object(), &lbx.object());
    EXPECT_EQ(openListWindows(vm).size(), 1u);
    EXPECT_EQ(show(vm.evalMacro("LEN(GETZXLBX())")), "N:1");
    // show() puts a type mark such as "N:" before the value; substr(2) cuts it off so that the
    // number can go into the call.
    EXPECT_EQ(&vm.evalMacro("GETZXLBX(" + show(member(lbx, "nNumLbx")).substr(2) + ")").object(), &lbx.object());

    // Close frees the cursor.
    const Value cursor = member(lbx, "oCursor");
    // Counted just before closing, so other cursors that are open do not matter: exactly one has
    // to go.
    const auto openBefore = table::tableState(vm).open.size();
    send(lbx, "Close");
    EXPECT_TRUE(member(lbx, "oCursor").isNil());
    EXPECT_EQ(table::tableState(vm).open.size(), openBefore - 1);
    EXPECT_TRUE(openListWindows(vm).empty());
    // A closed list still answers, with false, when a script refreshes it late.
    EXPECT_EQ(show(send(lbx, "Refresh")), "L:.F.");
}

TEST_F(ListTest, FaultsStopTheList) {
    struct Case {
        const char* what;
        const char* definition;
        const char* box;  // part of the box shown
    };
    const Case cases[] = {
        {"no table", "TITLE:=X\n", "Llamada ZXLBX"},
        {"a table that is no name", "TABLE:=ZXCLI; DROP TABLE ZXCLI\n", "Tabla no válida"},
        {"an order that is no list of names", "TABLE:=ZXCLI\nORDER BY:=1; DELETE FROM ZXCLI\n", "Campos no válidos"},
        {"an invalid statement", "TABLE:=ZXCLI\nWHERE:=NOEXISTE = 1\n", "Expresión SQL no Válido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->clear();
        // The same file is rewritten for each case, so New has to read the definition afresh every
        // time.
        writeFile(work.path() / "FORMS" / "MALA.LBX", platform::utf8ToCp1252(c.definition));
        const Value lbx = vm.evalMacro("TZxLbx():New('MALA')");
        EXPECT_EQ(show(member(lbx, "lSqlOk")), "L:.F.");
        // A fault may show more than one box, so the expected part is looked for in all of them
        // together.
        std::string all;
        for (const auto& b : boxes()) all += b + "\n";
        EXPECT_NE(all.find(c.box), std::string::npos) << all;
        send(lbx, "End");
    }
    auto raw = db.connect();
    // Asked over a connection of its own: the five rows are still there, so neither the DROP nor
    // the DELETE written into the definitions reached the table.
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM ZXCLI"), "5");
}

TEST_F(ListTest, InitialFilterReadsOneRowAndHoldsTheKeys) {
    writeFile(work.path() / "FORMS" / "INI.LBX", "TABLE:=ZXCLI\nORDER BY:=CLI_CODIGO\nINIFILTER:=.T.\n");
    const Value lbx = vm.evalMacro("TZxLbx():New('INI')");
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    // INIFILTER adds LIMIT 1 after the order, so the list opens on the first client by code
    // without reading the rest.
    EXPECT_EQ(show(member(lbx, "cSql")), "C:SELECT * FROM ZXCLI      ORDER BY CLI_CODIGO  LIMIT 1");
    EXPECT_EQ(table::cursorHandleOf(member(lbx, "oCursor"))->cursor.recCount(), 1);
    // 27 is Escape. A cursor that is still open afterwards shows that the key did not close the
    // list.
    send(lbx, "RunKey", {Value::integer(27)});
    EXPECT_FALSE(member(lbx, "oCursor").isNil());  // no key acts on the first row
}

}  // namespace
}  // namespace zx::grid
