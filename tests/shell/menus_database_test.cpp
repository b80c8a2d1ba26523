// Menus and the button bar read from the configuration database of the
// test server: the menu lists, their hot keys, blocks and audit codes, the
// frame's menu bar, the user's buttons with and without a button map, and
// the actions run through the script runner.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program_vm.h"
#include "common/hooks_runner.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/connection_rows.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "shared/program_setup.h"
#include "shell/allowed_hours.h"
#include "shell/entry_blocks.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/array.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

#include <QMenuBar>

namespace zx::shell {
namespace {

using xbase::Value;

// Builds menus and button bars from rows in a test database and checks the lists, the blocks
// inside them and the widgets made from them. SetUp connects, fills the settings, opens the
// configuration connection and seeds menu entries, buttons, users and a button map; the tests then
// call LEERMENU, CARGABOTBAR, BUILDMENU and ZXBOTBAR through the VM. The lists are parallel
// columns whose conditions and actions are blocks, so their results follow the settings at the
// time they are evaluated, not at the time the list was read. Hook calls and prompts are recorded
// for comparison.
class MenusDatabaseTest : public ::testing::Test, protected test::ProgramVm {
protected:
    void SetUp() override {
        ASSERT_TRUE(connectNative(dbs.config().name()));
        set("cDsnConfig", Value(dbs.config().name()));
        std::ofstream(work.path() / "ODBC.INI") << "[" << dbs.config().name() << "]\r\nTYPE=MYSQL\r\n";
        set("cFileOdbc", Value("ODBC.INI"));
        set("cFileMnu", Value("OPEN"));
        set("cUsuario", Value("00"));
        set("cEmpresa", Value("ACME"));
        set("cZxSys", Value("Zentrix"));
        set("cPathBmp", Value("BITMAPS\\"));
        set("aHorario", Value::newArray());
        set("aMapaMnu", Value::newArray());
        // Opened after cDsnConfig and the ODBC file are in place. The session mode set below
        // applies to this connection alone, not to the one that admin uses.
        config = db::openConnection(vm, ".");
        ASSERT_TRUE(config.isObject());
        // The server refuses a SELECT * ... GROUP BY that picks no row.
        sql("SET SESSION sql_mode=CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')");
        seed();
    }
    void TearDown() override { closeProgram(); }

    // The test source is UTF-8 while the program works in code page 1252, so macro text is
    // converted on the way in, and column and boxes convert back on the way out.
    Value eval(std::string_view utf8) { return vm.evalMacro(platform::utf8ToCp1252(utf8)); }
    void sql(std::string_view text) {
        // A failed ASSERT leaves only this helper; the calling function goes on after it.
        ASSERT_TRUE(db::protocolOf(config)->execute(vm, config, text, "", Value())) << text;
    }
    void admin(std::string_view utf8) {
        zx::test::execSql(dbs.connection(), "USE `" + dbs.config().name() + "`");
        zx::test::execSql(dbs.connection(), platform::utf8ToCp1252(utf8));
    }
    void writeScript(const std::string& name, const std::string& body) {
        std::filesystem::create_directories(work.path() / "SCRIPT");
        // Binary mode keeps the \r\n of the script body as written on every platform, and the
        // unnamed stream is closed before the function returns.
        std::ofstream(work.path() / "SCRIPT" / (name + ".SCR"), std::ios::binary) << body;
    }

    void seed() {
        // Nine rows, each with a purpose. F 010 and F 020 share the code CLI, so one must be
        // dropped; F 030 has a false condition, no audit and kind 4; F 040 is kind 2 and opens a
        // pop-up; F 050 has a placeholder in its title and a condition that cannot compile. The A
        // rows give module 01 two applications and module 02 one.
        admin(
            "INSERT INTO ZXMENU (MNU_MODULO, MNU_VERTIC, MNU_HORIZO, MNU_CODIGO, MNU_TITULO, MNU_ACCION,"
            " MNU_CONDIC, MNU_AYUDA, MNU_AUDITA, MNU_BMP, MNU_TIPO) VALUES"
            " ('01','F','010','CLI','Clientes','EJECUTAR(\"PRUEBA\", \"clientes\")','','Ayuda de clientes','S',"
            "  ' cli.bmp ',0),"
            " ('01','F','020','CLI','Clientes otra vez','EJECUTAR(\"PRUEBA\", \"otra\")','','','S','',0),"
            " ('01','F','030','CLA','Clasificación','EJECUTAR(\"PRUEBA\", \"clasifica\")','.F.','','N','',4),"
            " ('01','F','040','MAS','Más opciones','','','','S','',2),"
            " ('01','F','050','SUB','Sub {oZx:cEmpresa}','EJECUTAR(\"PRUEBA\", \"sub\")','ESTO NO (COMPILA',"
            "  '','S','',0),"
            " ('02','F','010','PRO','Proveedores','','','','S','',0),"
            " ('01','A','010','VEN','Ventas','EJECUTAR(\"PRUEBA\", \"ventas\")','','Ventas.chm','S','',0),"
            " ('01','A','020','VE2','Ventas bis','','','','S','',0),"
            " ('02','A','005','VND','Vendedores','','oZx:cUsuario == \"00\"','Vend.chm','S','',0)");
        // Button 0003 is the inactive one and should not show up in any list. BOT_APLICA is 00 for
        // a common button and otherwise the module it belongs to.
        admin(
            "INSERT INTO ZXBOTBAR (BOT_CODIGO, BOT_BMP, BOT_ACCION, BOT_CONDIC, BOT_TITULO, BOT_TOLTIP, BOT_APLICA,"
            " BOT_ACTIVO) VALUES"
            " ('0001','c:/zx/bitmaps/nuevo.bmp','EJECUTAR(\"PRUEBA\", \"boton\")','','Nuevo','Nuevo registro','00',1),"
            " ('0002','abrir.bmp','','','Abrir {oZx:cEmpresa}','Abrir','01',1),"
            " ('0003','x.bmp','','.F.','Apagado','Inactivo','00',0),"
            " ('0004','y.bmp','','','Compras','Compras','02',1)");
        // User 00 has no map, 07 has M1 with buttons, and 08 has M9, for which no button is
        // stored. O'Brien is the name of user 09, not a user number.
        admin(
            "INSERT INTO ZXUSUARIOS (OPE_NUMERO, OPE_NOMBRE, OPE_MAPBAR) VALUES ('00','Gerente',''),"
            " ('07','Ana','M1'), ('08','Luis','M9'), ('09','O''Brien','M1')");
        admin("INSERT INTO ZXMAPBARCPO (MBC_CODMAP, MBC_CODBAR) VALUES ('M1','0002'), ('M1','0003'), ('M1','0004')");
    }

    // Column `column` of a list of parallel columns, each value shown.
    std::vector<std::string> column(const Value& list, int column) {
        std::vector<std::string> out;
        // Positions count from 1, as in the xBase code: a list of 13 columns is read with 1 to 13.
        for (const Value& v : list.array().at(static_cast<std::size_t>(column)).array().items()) {
            if (v.isText())
                out.push_back(platform::cp1252ToUtf8(v.text()));
            else if (v.isNumber())
                out.push_back(std::to_string(v.int64()));
            else if (v.isLogical())
                out.push_back(v.logical() ? ".T." : ".F.");
            else if (v.isBlock())
                out.push_back(shown(vm.eval(v)));
            else
                out.push_back("NIL");
        }
        return out;
    }
    static std::string shown(const Value& v) {
        if (v.isLogical()) return v.logical() ? ".T." : ".F.";
        if (v.isNil()) return "NIL";
        // Keeps a block that returns something other than a logical or NIL visible as a mismatch
        // in the comparison.
        return "?";
    }
    std::string boxes() const { return platform::cp1252ToUtf8(prompts->transcriptText()); }

    test_support::WorkFolder work{"zxmenus"};

    zx::test::ZentrixDatabases dbs;
    Value config;
    // The hooks the menus run, recorded (none of them is a script here);
    // EJECUTAR in the entries' actions runs the test's own scripts.
    std::vector<std::string> hooks;
    Value scriptRows;  // what ZXMENULOAD answers (nothing when NIL)
    // Declared after hooks and scriptRows, so it is destroyed before the members its lambda uses.
    common::ScopedHookRunner runner{[this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        std::string line(program);
        // Arguments are joined with colons, so ZXMENULOAD called with "01" and "F" is recorded as
        // "ZXMENULOAD:01:F"; an argument that is not text becomes a question mark.
        for (const Value& a : args) line += ":" + (a.isText() ? std::string(a.text()) : std::string("?"));
        // The compressor of compiled scripts is the script engine's own business.
        if (program != "KWSTOKWSX") hooks.push_back(line);
        if (program == "ZXMENULOAD" && scriptRows.isArray()) return common::HookResult{true, scriptRows};
        return common::HookResult{};
    }};
};

TEST_F(MenusDatabaseTest, MenuListsFromTheTableWithExplicitRowsPerGroup) {
    // What the old statement did is refused by the server in this mode.
    EXPECT_FALSE(db::selectRows(vm, config,
                                "SELECT * FROM ZXMENU WHERE MNU_MODULO='01' AND MNU_VERTIC='F'"
                                " GROUP BY MNU_CODIGO ORDER BY MNU_HORIZO")
                     .has_value());

    const Value files = eval("LEERMENU('01', 'F')");
    ASSERT_TRUE(files.isArray());
    ASSERT_EQ(files.array().size(), 13u);
    // Four of the five F rows of module 01 remain, since the second CLI row is dropped. Clientes
    // takes C, so Clasificación moves on to L, and {oZx:cEmpresa} has been replaced by ACME.
    EXPECT_EQ(column(files, 1),
              (std::vector<std::string>{"&Clientes", "c&Lasificación", "&Más opciones", "&Sub ACME"}));
    // The audit code is module, vertical letter and horizontal position: 01, F and 010 give
    // 01F010. An entry whose MNU_AUDITA is N gets an empty code.
    EXPECT_EQ(column(files, 8), (std::vector<std::string>{"01F010", "", "01F040", "01F050"}));
    EXPECT_EQ(column(files, 9), (std::vector<std::string>{"01", "01", "01", "01"}));
    EXPECT_EQ(column(files, 6), (std::vector<std::string>{"Ayuda de clientes", "", "", ""}));
    // The stored picture name has blanks on both sides and is trimmed in the list.
    EXPECT_EQ(column(files, 12), (std::vector<std::string>{"cli.bmp", "", "", ""}));
    EXPECT_EQ(column(files, 13), (std::vector<std::string>{"0", "4", "2", "0"}));
    EXPECT_EQ(column(files, 7), (std::vector<std::string>{".T.", ".T.", ".T.", ".T."}));
    EXPECT_EQ(column(files, 4), (std::vector<std::string>{".T.", ".T.", ".T.", ".T."}));
    // The condition that does not compile disables its entry; so does the menu map.
    EXPECT_EQ(column(files, 11), (std::vector<std::string>{".T.", ".F.", ".T.", ".F."}));
    set("aMapaMnu", eval("{'01F010'}"));
    // The list was not read again; its condition blocks consult aMapaMnu when evaluated, so the
    // first entry turns off as soon as its code is in the map.
    EXPECT_EQ(column(files, 11), (std::vector<std::string>{".F.", ".F.", ".T.", ".F."}));

    // One application entry per module, the first by position.
    set("aMapaMnu", Value::newArray());
    const Value apps = eval("LEERMENU('00', 'A')");
    // Module 01 keeps A 010 and drops A 020. Module 02 comes second although its position 005 is
    // lower, because position only decides within a module.
    EXPECT_EQ(column(apps, 1), (std::vector<std::string>{"&Ventas", "v&Endedores"}));
    EXPECT_EQ(column(apps, 9), (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(column(apps, 11), (std::vector<std::string>{".T.", ".T."}));
    // Reading the application entries also collects their help files in oZx:aFileChm, one for each
    // of the two modules.
    EXPECT_EQ(eval("LEN(oZx:aFileChm)").int64(), 2);
    EXPECT_EQ(platform::cp1252ToUtf8(eval("oZx:aFileChm[2][2]").text()), "Vend.chm");

    // Values from outside reach the statement as literals.
    EXPECT_EQ(column(eval("LEERMENU(\"01' OR '1'='1\", 'F')"), 1), std::vector<std::string>{});
    EXPECT_EQ(column(eval("LEERMENU('03', 'F')"), 1), std::vector<std::string>{});
    EXPECT_TRUE(prompts->transcript().empty()) << boxes();
}

// Without the menu file opened, the script ZXMENULOAD may give the rows (in
// the table's column order); when it gives none the table serves.
TEST_F(MenusDatabaseTest, RowsGivenByTheMenuScript) {
    set("cFileMnu", Value(""));
    // Eleven values in the order of the columns named in seed. The audit flag is N, which is why
    // the code in column 8 is empty below.
    scriptRows = eval("{{'01', 'F', '070', 'SCR', 'Desde guión', '', '', 'Ayuda', 'N', '', 0}}");
    const Value given = eval("LEERMENU('01', 'F')");
    EXPECT_EQ(column(given, 1), (std::vector<std::string>{"&Desde guión"}));
    EXPECT_EQ(column(given, 8), (std::vector<std::string>{""}));
    EXPECT_EQ(hooks, (std::vector<std::string>{"ZXMENULOAD:01:F"}));

    // With NIL the hook reports no script, and the four entries of the table come back.
    scriptRows = Value();
    EXPECT_EQ(column(eval("LEERMENU('01', 'F')"), 1).size(), 4u);
    EXPECT_TRUE(prompts->transcript().empty()) << boxes();
}

TEST_F(MenusDatabaseTest, EntriesRunThroughTheScriptRunnerAndAreAudited) {
    // The script adds its argument to cProbado, so the setting ends up as the ordered list of the
    // actions that really ran.
    writeScript("PRUEBA",
                "FUNCTION Main(c)\r\noZx:cProbado := IIF(EMPTY(oZx:cProbado), '', oZx:cProbado + ',') + c\r\n"
                "RETURN .T.\r\n");
    set("cProbado", Value(""));
    const Value files = eval("LEERMENU('01', 'F')");
    // Column 3 holds the action blocks. Entry 2 is Clasificación, whose condition is false: that
    // condition governs the display, and evaluating the block directly still runs the action.
    const auto& actions = files.array().at(3).array();
    EXPECT_TRUE(vm.eval(actions.at(1)).logical());
    vm.eval(actions.at(2));
    EXPECT_EQ(std::string(eval("oZx:cProbado").text()), "clientes,clasifica");
    // The entry whose audit flag is "N" hands no code to the record of its use.
    EXPECT_EQ(hooks, (std::vector<std::string>{"AUDITARMNU:01F010", "AUDITARMNU:"}));

    // Outside the allowed hours the action does not run, whatever the menu showed.
    hooks.clear();
    set("aHorario", eval("{'08:00', '12:00', '01:00', '05:00', .T.}"));
    // 19:45 becomes 07:45 in the afternoon half, past the limit of 05:00. The action blocks were
    // made before the hours were set, so the check has to happen when they run.
    setShellClock(vm, [] { return ClockReading{2, 19, 45}; });
    EXPECT_FALSE(vm.eval(actions.at(1)).logical());
    EXPECT_EQ(std::string(eval("oZx:cProbado").text()), "clientes,clasifica");
    // The attempt is recorded even though it was refused; cProbado above shows that the script did
    // not run.
    EXPECT_EQ(hooks, (std::vector<std::string>{"AUDITARMNU:01F010"}));
    EXPECT_NE(boxes().find("Horario No Permitido 07:45"), std::string::npos) << boxes();
    EXPECT_FALSE(eval("oZx:lHorario").logical());
}

TEST_F(MenusDatabaseTest, ButtonPicturesHaveTheirPlaceholdersUndone) {
    // A backslash stored as its placeholder separates the folder; a quote's
    // placeholder is a quote of the file name.
    admin("UPDATE ZXBOTBAR SET BOT_BMP=CONCAT('otros', CHAR(28), 'o', CHAR(29), 'k.bmp') WHERE BOT_CODIGO='0001'");
    set("cUsuario", Value("00"));
    set("cBotBar", Value("ZXBOTBAR"));
    const Value list = eval("CARGABOTBAR()");
    // Undone, the stored name reads otros\o'k.bmp. The folder before the backslash is dropped and
    // cPathBmp is put in front, which leaves BITMAPS\o'k.bmp.
    EXPECT_EQ(column(list, 2),
              (std::vector<std::string>{"BITMAPS\\o'k.bmp", "BITMAPS\\abrir.bmp", "BITMAPS\\y.bmp"}));
}

TEST_F(MenusDatabaseTest, WithTheScreenTraceAMenuConditionShowsItselfFirst) {
    set("cFileToScr", Value("TRAZA.TXT"));
    const Value files = eval("LEERMENU('01', 'F')");
    // Reading the menu may already have recorded hooks; the comparison below is about the
    // evaluation of one condition.
    hooks.clear();
    EXPECT_TRUE(vm.eval(files.array().at(11).array().at(1)).logical());
    EXPECT_EQ(hooks, (std::vector<std::string>{"FILETOSCRSAY:MENU CONDICION:01F010"}));
    // With cFileToScr set, the trace call goes first in the condition text. As .AND. stops at the
    // first false operand, it would not be reached reliably from a later place. The map check is
    // added in both forms.
    EXPECT_EQ(menuConditionText(vm, ".T.", "01F010"),
              "SAYMENUCONDIC(\"01F010\") .AND. .T. .AND. ISMAPAMNU(\"01F010\")");
    set("cFileToScr", Value(""));
    EXPECT_EQ(menuConditionText(vm, ".T.", "01F010"), ".T. .AND. ISMAPAMNU(\"01F010\")");
}

TEST_F(MenusDatabaseTest, ButtonListsWithAndWithoutAMap) {
    struct MapCase {
        const char* user;
        const char* table;  // cBotBar
        std::vector<std::string> titles;
    };
    // The second table holds two of the four buttons, so a list read from the wrong table would
    // show a different set of titles.
    admin("CREATE TABLE ZXBOTBAR2 LIKE ZXBOTBAR");
    admin("INSERT INTO ZXBOTBAR2 SELECT * FROM ZXBOTBAR WHERE BOT_CODIGO IN ('0001','0004')");
    // For user 07 the map M1 names 0002, 0003 and 0004. 0003 is inactive, which leaves two titles
    // from ZXBOTBAR and just Compras from ZXBOTBAR2, where 0002 does not exist.
    const MapCase cases[] = {
        {"00", "ZXBOTBAR", {"Nuevo", "Abrir ACME", "Compras"}},       // no map: every active button in code order
        {"07", "ZXBOTBAR", {"Abrir ACME", "Compras"}},                // the map's active buttons
        {"08", "ZXBOTBAR", {"Nuevo", "Abrir ACME", "Compras"}},       // a map without buttons
        {"O'Brien", "ZXBOTBAR", {"Nuevo", "Abrir ACME", "Compras"}},  // no such user
        {"00", "ZXBOTBAR2", {"Nuevo", "Compras"}},                    // the table of the settings, not a fixed one
        {"07", "ZXBOTBAR2", {"Compras"}},
        {"00", "ZXBOTBAR; DROP TABLE ZXMENU", {}},  // a name that is not one reads nothing
    };
    for (const auto& c : cases) {
        set("cUsuario", Value(c.user));
        set("cBotBar", Value(c.table));
        const Value list = eval("CARGABOTBAR()");
        ASSERT_TRUE(list.isArray()) << c.user;
        // The seven columns are present even when no button was read, so callers can index them
        // without checking first.
        ASSERT_EQ(list.array().size(), 7u);
        EXPECT_EQ(column(list, 3), c.titles) << c.user << " " << c.table;
    }
    // The nine seeded menu rows are still there after the case whose table name carried a second
    // statement.
    EXPECT_EQ(
        std::stoi(zx::test::queryValue(dbs.connection(), "SELECT COUNT(*) FROM `" + dbs.config().name() + "`.ZXMENU")),
        9);

    set("cUsuario", Value("00"));
    set("cBotBar", Value("ZXBOTBAR"));
    const Value list = eval("CARGABOTBAR()");
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"00", "01", "02"}));
    // The folder stored with the first button is replaced by cPathBmp, while plain names just get
    // it in front.
    EXPECT_EQ(column(list, 2),
              (std::vector<std::string>{"BITMAPS\\nuevo.bmp", "BITMAPS\\abrir.bmp", "BITMAPS\\y.bmp"}));
    EXPECT_EQ(column(list, 5), (std::vector<std::string>{"Nuevo registro", "Abrir", "Compras"}));
    EXPECT_EQ(column(list, 7), (std::vector<std::string>{".T.", ".T.", ".T."}));

    writeScript("PRUEBA", "FUNCTION Main(c)\r\noZx:cProbado := c\r\nRETURN .T.\r\n");
    // Column 4 holds the action blocks; the first one runs EJECUTAR with "boton", which the script
    // stores in cProbado.
    EXPECT_TRUE(vm.eval(list.array().at(4).array().at(1)).logical());
    EXPECT_EQ(std::string(eval("oZx:cProbado").text()), "boton");
    EXPECT_EQ(std::string(eval("VP('cBOTBAR')").text()), "00");
    EXPECT_TRUE(prompts->transcript().empty()) << boxes();
}

TEST_F(MenusDatabaseTest, FrameMenuBarAndButtonBar) {
    const Value frame = eval("TMdiFrame():New(0, 0, 400, 600, 'Zentrix',,,,,,,,,,,,,,, .T.)");
    ASSERT_TRUE(frame.isObject());
    const Value menu = vm.call("BUILDMENU", {frame, Value("01")});
    ASSERT_TRUE(menu.isObject());
    std::vector<std::string> top;
    std::vector<bool> active;
    for (const Value& item : vm.send(menu, "aItems").array().items()) {
        top.push_back(platform::cp1252ToUtf8(vm.send(item, "cPrompt").text()));
        active.push_back(vm.send(item, "lActive").logical());
    }
    EXPECT_EQ(top, (std::vector<std::string>{"M&acros", "A&plicaciones", "F&icheros", "T&ransacciones", "Consultas",
                                             "I&nformes", "P&rocesos", "O&tros", "Ventana", "Ayuda", "S&alir"}));
    // The bar keeps all eleven titles and switches off those that have nothing to open. Module 01
    // has seeded rows for applications and files, so these two are on, while the transactions,
    // queries, reports, processes and others are off.
    EXPECT_EQ(active, (std::vector<bool>{false, true, true, false, false, false, false, false, true, true, true}));

    // The files pop-up: a separator after the kind-4 entry, the kind-2 entry's pop-up holding the rest.
    const Value files = vm.send(vm.send(menu, "aItems").array().at(3), "oMenu");
    std::vector<std::string> entries;
    for (const Value& item : vm.send(files, "aItems").array().items())
        entries.push_back(
            vm.send(item, "lSeparator").logical() ? "-" : platform::cp1252ToUtf8(vm.send(item, "cPrompt").text()));
    EXPECT_EQ(entries, (std::vector<std::string>{"&Clientes", "c&Lasificación", "-", "&Más opciones"}));
    // The separator counts as an item, which puts Más opciones at position 4. Its kind 2 moves the
    // entry that follows, Sub ACME, into its own pop-up.
    const Value more = vm.send(vm.send(files, "aItems").array().at(4), "oMenu");
    ASSERT_TRUE(more.isObject());
    EXPECT_EQ(vm.send(more, "nCount").int64(), 1);
    EXPECT_EQ(vm.send(vm.send(more, "aItems").array().at(1), "cPrompt").text(), "&Sub ACME");
    EXPECT_EQ(std::string(eval("oZx:cModulo").text()), "01");

    // The cast gives null if the frame has no native window of this class, so it is checked before
    // menuBar is called.
    auto* framed = dynamic_cast<kit::FramedWindow*>(kit::peerOf(frame));
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(framed->menuBar(), nullptr);
    // The frame must hold the very menu object that BUILDMENU returned, not an equal one.
    EXPECT_EQ(vm.send(frame, "oMenu").identity(), menu.identity());

    // The button bar: the buttons of the module and the common ones.
    const Value realBar = vm.send(vm.call("TBAR"), "New", {frame, Value(36), Value(36)});
    vm.call("ZXBOTBAR", {realBar, Value("01"), vm.call("CARGABOTBAR"), Value(36), Value(36)});
    // Button 0001 is common and 0002 belongs to module 01; 0004 belongs to module 02 and stays off
    // the bar.
    EXPECT_EQ(vm.send(realBar, "nBtnCount").int64(), 2);

    // Outside the allowed hours: every pop-up off, and only the exit button.
    set("aHorario", eval("{'08:00', '12:00', '01:00', '05:00', .T.}"));
    setShellClock(vm, [] { return ClockReading{2, 21, 0}; });
    const Value closed = vm.call("BUILDMENU", {frame, Value("01")});
    std::vector<bool> closedActive;
    for (const Value& item : vm.send(closed, "aItems").array().items())
        closedActive.push_back(vm.send(item, "lActive").logical());
    // Even applications and files, which do have entries, are off now. Ventana, Ayuda and Salir
    // stay on so that the user can still leave.
    EXPECT_EQ(closedActive,
              (std::vector<bool>{false, false, false, false, false, false, false, false, true, true, true}));
    const Value exitBar = vm.send(vm.call("TBAR"), "New", {frame, Value(36), Value(36)});
    vm.call("ZXBOTBAR", {exitBar, Value("01"), vm.call("CARGABOTBAR"), Value(36), Value(36)});
    // The same button list gave two buttons on the earlier bar. A fresh bar is used because the
    // count would otherwise include those.
    EXPECT_EQ(vm.send(exitBar, "nBtnCount").int64(), 1);
    EXPECT_TRUE(prompts->transcript().empty()) << boxes();
    EXPECT_NE(vm.send(frame, "End").isNil(), true);
}

}  // namespace
}  // namespace zx::shell
