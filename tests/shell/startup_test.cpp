// The main program's start in an installation folder: the demo installation
// started headless against empty databases of the test server (the product
// scripts create and seed them, the markers appear, the steps run in order,
// the first application runs once, and a later start creates nothing), the
// start without connection definitions, and a program named on the command
// line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QMenuBar>
#include <QTimer>

#include "../kit/qt_app.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "db/mysql_catalog.h"
#include "db/program_handles.h"
#include "kit/scripted_prompter.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/menu_qt.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "program_start.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "shell/startup.h"
#include "support/demo_installation.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/vm.h"

namespace zx::shell {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

// A script that notes its name in TEMP\orden.txt and answers .T.
std::string noting(std::string_view name, std::string_view extra = {}) {
    return "FUNCTION Main()\r\n   MEMOWRIT(\"TEMP\\orden.txt\", MEMOREAD(\"TEMP\\orden.txt\") + \"" + std::string(name) +
           "\" + CHR(10))\r\n" + std::string(extra) + "RETURN .T.\r\n";
}

// One start of the program in the installation folder, the frame ended as
// soon as it is ready.
struct Start {
    int code = -1;
    bool frameReady = false;
    std::size_t dictionaryTables = 0;
    int menuBuilds = -1;  // times the frame's menu bar was built, once it was ready
    long long statements = 0;  // the server's count of statements of the program's sessions
    bool handOverBar = false;   // the button bar shows the hand cursor
    std::vector<std::string> menuBar;  // the frame's menu bar entries, without their "&"
    std::string windowMain;     // lWndMain after the frame lost the focus, then after it got it
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
};

Start runStart(const fs::path& folder, std::string program = {}) {
    Start out;
    kit::test::qtApp();
    kit::ScopedPrompter scope(out.prompts);
    xbase::Vm vm;
    programs::ProgramRuntime runtime(vm);
    programs::MainOptions options;
    options.programFile = folder / "zxkvtv60_hrb";
    options.program = std::move(program);
    options.frameReady = [&out](xbase::Vm& vm) {
        out.frameReady = true;
        out.dictionaryTables = db::DataDictionary::of(vm).tableNames(false).size();
        db::mysqlHandles(vm).forEachConnection([&out](db::MysqlConnection& c) {
            const auto n = db::listFirstColumn(c, "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                                  "WHERE VARIABLE_NAME='QUESTIONS'");
            // The question asking is counted too.
            if (n && !n->empty()) out.statements += std::atoll(n->front().c_str()) - 1;
        });
        const kit::ZxSettings zx(vm);
        if (kit::Window* bar = kit::peerOf(zx.get("oBar")); bar != nullptr && bar->widget() != nullptr)
            out.handOverBar = bar->widget()->cursor().shape() == Qt::PointingHandCursor;
        // The frame's focus handlers: losing the focus leaves lWndMain alone.
        vm.evalMacro("VP('lWndMain', .F.)");
        vm.evalMacro("EVAL(oZx:oFrameZx:bLostFocus)");
        out.windowMain = vm.evalMacro("VP('lWndMain')").logical() ? "T" : "F";
        vm.evalMacro("EVAL(oZx:oFrameZx:bGotFocus)");
        out.windowMain += vm.evalMacro("VP('lWndMain')").logical() ? "T" : "F";
        QTimer::singleShot(0, [&vm, &out] {
            const Value frame = kit::ZxSettings(vm).get("oFrameZx");
            if (auto* framed = dynamic_cast<kit::FramedWindow*>(kit::peerOf(frame)))
                if (framed->menuBar() != nullptr)
                    for (QAction* a : framed->menuBar()->actions())
                        out.menuBar.push_back(platform::utf8ToCp1252(QString(a->text()).remove('&').toStdString()));
            if (auto* framed = dynamic_cast<kit::FramedWindow*>(kit::peerOf(frame)))
                if (auto* bar = dynamic_cast<kit::MenuBarWidget*>(framed->menuBar())) out.menuBuilds = bar->buildCount();
            if (frame.isObject()) vm.send(frame, "End");
        });
    };
    out.code = programs::runMainProgram(vm, options);
    db::closeAllConnections(vm);
    kit::resetKitState(vm);
    return out;
}

// The demo installation copied into a work folder, naming the test
// server's databases.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::copyDemoInstallation(work.path());
        test_support::pointDemoInstallation(work.path(), cfgName(), dataName());
        const auto& env = test::MariadbEnv::get();
        ::setenv("ZX_MYSQL_HOST", env.host.c_str(), 1);
        ::setenv("ZX_MYSQL_PORT", std::to_string(env.port).c_str(), 1);
        ::setenv("ZX_MYSQL_USER", env.user.c_str(), 1);
        ::setenv("ZX_MYSQL_PASSWORD", env.password.c_str(), 1);
        ::setenv("ZX_DEMO_HEADLESS", "1", 1);
        // The hooks note when they run.
        // ZXINI also notes whether the start dialog is shown, and its status text.
        work.write("SCRIPT/ZXINI.SCR",
                   noting("ZXINI", "   MEMOWRIT(\"TEMP\\estado.txt\", IIF(oZx:oDlgIni:IsVisible(), \"visible:\", "
                                   "\"oculto:\") + oZx:oSay:GetText())\r\n"));
        work.write("SCRIPT/GETUSUARIO_AUTO.SCR", noting("LOGIN", "   oZx:cUsuario := \"01\"\r\n"));
        work.write("SCRIPT/ZXINIEMP.SCR", noting("ZXINIEMP"));
        work.write("SCRIPT/APLICA01.SCR", noting("APLICA01", "   BUILDMENU(oZx:oFrameZx, \"01\")\r\n"));
        work.write("SCRIPT/MYSQLRESTORECONFIG.SCR", noting("RESTORE", "   RETURN EJECUTAR(\"DEMOCONFIG\")\r\n"));
        work.write("SCRIPT/DSNCHECKTABLE.SCR",
                   "FUNCTION DsnCheckTable(cDsn)\r\n   MEMOWRIT(\"TEMP\\orden.txt\", MEMOREAD(\"TEMP\\orden.txt\") + "
                   "\"CHECK \" + cDsn + CHR(10))\r\nRETURN .T.\r\n");
        compileSetVar();
    }

    std::string cfgName() const { return dbs.config().name(); }
    std::string dataName() const { return dbs.company().name(); }

    // ZXSETVAR runs only compiled, as an installation ships it.
    void compileSetVar() {
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        script::ScriptProgram prog(vm, "ZXSETVAR");
        ASSERT_TRUE(prog.compile(test_support::slurp(work / "SCRIPT" / "ZXSETVAR.SCR"))) << prog.getError();
        fs::create_directories(work / "DARURAV");
        ASSERT_TRUE(prog.save((work / "DARURAV" / "ZXSETVAR.KWS").string()));
    }

    long long count(const std::string& database, const std::string& sql) {
        auto m = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, database);
        if (mysql_query(m.get(), sql.c_str()) != 0) return -1;
        MYSQL_RES* r = mysql_store_result(m.get());
        MYSQL_ROW row = r != nullptr ? mysql_fetch_row(r) : nullptr;
        const long long n = row != nullptr && row[0] != nullptr ? std::atoll(row[0]) : -1;
        if (r != nullptr) mysql_free_result(r);
        return n;
    }
    long long tables(const std::string& database) {
        return count(database, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + database + "'");
    }

    test::ZentrixDatabases dbs{false};
    test_support::TempFolder work{"zxstart"};
};

// The statements a later start of the demo sends on its open sessions (the
// menu lists are read again while the demo's macro list is empty).
constexpr long long kLaterStartStatements = 41;

TEST_F(StartupTest, FirstStartCreatesTheDatabasesAndLaterStartsCreateNothing) {
    ASSERT_EQ(tables(cfgName()), 0);
    // The message bar's scripts run once the frame has its wallpaper: oBmp
    // is then the picture (the start dialog's own picture comes later).
    work.write("SCRIPT/ZXITEM2.SCR", "FUNCTION ZxItem2()\r\n   MEMOWRIT(\"TEMP\\obmp.txt\", VALTYPE(oZx:oBmp) + "
                                     "IIF(VALTYPE(oZx:oBmp) == \"O\", oZx:oBmp:cBmpFile, \"\"))\r\nRETURN 0\r\n");
    // A session of another user, which a restart of the server would cut.
    auto other = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket);
    {
        test_support::CurrentFolder here(work.path());
        const Start first = runStart(work.path());
        EXPECT_EQ(first.code, 0) << first.prompts->transcriptText();
        EXPECT_TRUE(first.frameReady);
        EXPECT_GT(first.dictionaryTables, 40u);
    }
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "orden.txt"), "RESTORE\nZXINI\nLOGIN\nZXINIEMP\nAPLICA01\n");
    // The steps run with the start dialog shown, its status text up to date.
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "estado.txt"), "visible:Cargando, Por Favor Espere");
    EXPECT_GT(tables(cfgName()), 20);
    EXPECT_GT(tables(dataName()), 20);
    EXPECT_EQ(count(cfgName(), "SELECT COUNT(*) FROM ZXMENU"), 5);
    EXPECT_EQ(count(cfgName(), "SELECT COUNT(*) FROM ZXTABLAS WHERE TAB_NOMBRE='NMTRABAJADOR'"), 1);
    EXPECT_TRUE(fs::exists(work / (cfgName() + ".chk")));
    EXPECT_NE(test_support::slurp(work / (cfgName() + ".chk")).find("Revisado "), std::string::npos);
    // The MySQL set-up saved the installation's server settings, the user's own.
    EXPECT_TRUE(fs::exists(work / "MYSQL.CHK"));
    EXPECT_EQ(fs::status(work / "MYSQL.MEM").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The server is never restarted: the other session is still there.
    EXPECT_FALSE(fs::exists(work / "shutdown.bat"));
    EXPECT_EQ(mysql_query(other.get(), "SELECT 1"), 0) << mysql_error(other.get());
    if (MYSQL_RES* r = mysql_store_result(other.get())) mysql_free_result(r);

    const long long dictionaryRows = count(cfgName(), "SELECT COUNT(*) FROM ZXCAMPOS");
    fs::remove(work / "TEMP" / "orden.txt");
    {
        test_support::CurrentFolder here(work.path());
        const Start later = runStart(work.path());
        EXPECT_EQ(later.code, 0) << later.prompts->transcriptText();
        EXPECT_TRUE(later.frameReady);
        // The frame's bar is built for the exit-only menu and once more for
        // the whole menu, however many changes came in between.
        EXPECT_EQ(later.menuBuilds, 2);
        // The bar's buttons show the hand.
        EXPECT_TRUE(later.handOverBar);
        EXPECT_EQ(later.windowMain, "FT");
        EXPECT_EQ(later.menuBar.front(), "Macros");
        // What does not change is asked once: a later start sends few statements.
        EXPECT_GT(later.statements, 0);
        EXPECT_LE(later.statements, kLaterStartStatements);
    }
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "orden.txt"), "ZXINI\nLOGIN\nZXINIEMP\nAPLICA01\n");
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "obmp.txt"), "Omural\\zx1024x1280.bmp");
    EXPECT_EQ(count(cfgName(), "SELECT COUNT(*) FROM ZXMENU"), 5);
    EXPECT_EQ(count(cfgName(), "SELECT COUNT(*) FROM ZXCAMPOS"), dictionaryRows);

    // Asked to check the databases (CHKBD): the company database's tables
    // are checked once by its name before the main step (the configuration
    // is not a company database), and its marker written.
    const fs::path dataMarker = work / (platform::cp1252Upper(dataName()) + ".chk");
    EXPECT_FALSE(fs::exists(dataMarker));
    fs::remove(work / "TEMP" / "orden.txt");
    work.write("ZENTRIX.INI", test_support::slurp(work / "ZENTRIX.INI") + "\r\nCHKBD=S\r\n");
    {
        test_support::CurrentFolder here(work.path());
        const Start checked = runStart(work.path());
        EXPECT_EQ(checked.code, 0) << checked.prompts->transcriptText();
        EXPECT_TRUE(checked.frameReady);
    }
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "orden.txt"),
              "CHECK " + platform::cp1252Upper(dataName()) + "\nZXINI\nLOGIN\nZXINIEMP\nAPLICA01\n");
    EXPECT_TRUE(fs::exists(dataMarker));
}

// Box 121 and the end, without a main window: no definitions at all, and a
// file with only the configuration's (the company database is missing).
TEST_F(StartupTest, WithoutTwoDefinitionsTheBoxShowsAndTheProgramEnds) {
    for (const std::string& file : {std::string(), "[" + cfgName() + "]\r\nTYPE=MYSQL\r\nDATABASE=" + cfgName() + "\r\n"}) {
        SCOPED_TRACE(file);
        work.write("ZX/ODBC.INI", file);
        test_support::CurrentFolder here(work.path());
        const Start start = runStart(work.path());
        EXPECT_EQ(start.code, 1);
        EXPECT_FALSE(start.frameReady);
        EXPECT_NE(platform::cp1252ToUtf8(start.prompts->transcriptText()).find("No hay Definición de Dsn en ODBC.INI"),
                  std::string::npos)
            << start.prompts->transcriptText();
        EXPECT_NE(platform::cp1252ToUtf8(start.prompts->transcriptText()).find("Zentrix Gestión Comercial"),
                  std::string::npos);
    }
    EXPECT_EQ(tables(cfgName()), 0);
}

// A program named on the command line runs before the frame; the program
// then ends without a main window, its exit code telling how it went.
TEST_F(StartupTest, CommandLineScriptRunsAndTheProgramEnds) {
    work.write("SCRIPT/PRUEBA.SCR", "FUNCTION Main()\r\n   MEMOWRIT(\"TEMP\\prueba.txt\", oZx:cDsnData + \"|\" + "
                                    "oZx:cZxSys)\r\nRETURN NIL\r\n");
    work.write("SCRIPT/FALLA.SCR", "FUNCTION Main()\r\n   LOCAL x := 1\r\nRETURN x + \"a\"\r\n");
    const struct {
        const char* program;
        int code;
    } cases[] = {{"PRUEBA.SCR", 0}, {"prueba.scr", 0}, {"NOESTA.SCR", 1}, {"FALLA.SCR", 1}, {"NOESTA", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        fs::remove(work / "TEMP" / "prueba.txt");
        test_support::CurrentFolder here(work.path());
        const Start start = runStart(work.path(), c.program);
        EXPECT_EQ(start.code, c.code) << start.prompts->transcriptText();
        EXPECT_FALSE(start.frameReady);
    }
    {
        test_support::CurrentFolder here(work.path());
        runStart(work.path(), "PRUEBA.SCR");
    }
    // Run after the settings and the definitions, before step 12.
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "prueba.txt"), dataName() + "|Zentrix");
    EXPECT_EQ(tables(cfgName()), 0);
}

// The date pattern: ZENTRIX.INI's SQLDATE, else the connection file's,
// else AAAA-MM-DD; upper case. Read before a command-line program runs.
TEST_F(StartupTest, SqlDateFromTheIniThenTheConnectionFile) {
    work.write("SCRIPT/FECHA.SCR", "FUNCTION Main()\r\n   MEMOWRIT(\"TEMP\\fecha.txt\", oZx:cSqlDate)\r\nRETURN NIL\r\n");
    const std::string ini = test_support::slurp(work / "ZENTRIX.INI"), odbc = test_support::slurp(work / "ZX" / "ODBC.INI");
    ASSERT_EQ(ini.find("SQLDATE"), std::string::npos);
    const struct {
        const char* iniKey;
        const char* odbcKey;
        const char* expected;
    } cases[] = {
        {"", "SQLDATE=dd-mm-aaaa\r\n", "DD-MM-AAAA"},
        {"SQLDATE=MM/DD/AAAA\r\n", "SQLDATE=DD-MM-AAAA\r\n", "MM/DD/AAAA"},
        {"SQLDATE=\r\n", "SQLDATE=DD.MM.AAAA\r\n", "DD.MM.AAAA"},
        {"", "", "AAAA-MM-DD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.iniKey) + "|" + c.odbcKey);
        work.write("ZENTRIX.INI", ini + "\r\n" + c.iniKey);
        std::string file = odbc;
        file.insert(file.find("TYPE=MYSQL\r\n") + 12, c.odbcKey);
        work.write("ZX/ODBC.INI", file);
        fs::remove(work / "TEMP" / "fecha.txt");
        test_support::CurrentFolder here(work.path());
        const Start start = runStart(work.path(), "FECHA.SCR");
        EXPECT_EQ(start.code, 0) << start.prompts->transcriptText();
        EXPECT_EQ(test_support::slurp(work / "TEMP" / "fecha.txt"), c.expected);
    }
}

// The start's steps are there for scripts by their names; a script's own
// function of such a name comes first inside that script, and the start
// that is running is not started again.
TEST_F(StartupTest, StartStepsForScriptsAndTheScriptsOwnMain) {
    work.write("SCRIPT/NOMBRES.SCR",
               "FUNCTION Nombres()\r\n"
               "   LOCAL cTipos := \"\"\r\n"
               "   AEVAL({\"MAIN\", \"ZXWININI\", \"ZXRUNINI\", \"DIALOGINI\", \"ZXINI\", \"ZXMAIN\", \"WAITRUN\"}, "
               "{|c| cTipos += TYPE(\"IIF(.F., \" + c + \"(), 0)\")})\r\n"
               "   MEMOWRIT(\"TEMP\\nombres.txt\", cTipos + \"|\" + Main(\"a\") + \"|\" + STR(WAITRUN(\"true\"), 1) + "
               "STR(WAITRUN(\"false\"), 1) + STR(WAITRUN(\"\"), 2) + \"|\" + VALTYPE(ZXRUNINI(\"NOESTA\")) + \"|\" + "
               "VALTYPE(EJECUTAR(\"OTRO\")))\r\n"
               "RETURN NIL\r\n"
               "FUNCTION Main(c)\r\n"
               "RETURN \"propia \" + c\r\n");
    // A script without a Main of its own reaches the program's: the start
    // runs already, so it answers .T. and starts nothing.
    work.write("SCRIPT/OTRO.SCR", "FUNCTION Otro()\r\n   MEMOWRIT(\"TEMP\\otro.txt\", VALTYPE(Main()) + "
                                  "IIF(Main(), \"si\", \"no\"))\r\nRETURN .T.\r\n");
    {
        test_support::CurrentFolder here(work.path());
        const Start start = runStart(work.path(), "NOMBRES.SCR");
        EXPECT_EQ(start.code, 0) << start.prompts->transcriptText();
        EXPECT_FALSE(start.frameReady);
    }
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "nombres.txt"), "NNNNNNN|propia a|01-1|U|L");
    EXPECT_EQ(test_support::slurp(work / "TEMP" / "otro.txt"), "Lsi");
    EXPECT_EQ(tables(cfgName()), 0);
}

// MENUXP=N: the plain menu bar, the product's pop-ups in their order.
TEST_F(StartupTest, PlainMenuWhenTheMenuLookIsOff) {
    work.write("ZENTRIX.INI", test_support::slurp(work / "ZENTRIX.INI") + "\r\nMENUXP=N\r\n");
    work.write("SCRIPT/APLICA01.SCR", noting("APLICA01", "   BUILDMENU(oZx:oFrameZx, \"01\")\r\n"));
    test_support::CurrentFolder here(work.path());
    const Start start = runStart(work.path());
    EXPECT_EQ(start.code, 0) << start.prompts->transcriptText();
    ASSERT_TRUE(start.frameReady);
    EXPECT_EQ(start.menuBar, (std::vector<std::string>{"Edici\xF3n", "Macros ", "Aplicaciones", "Ficheros ",
                                                       "Transacciones ", "Informes ", "Procesos", "Otros", "Ventana",
                                                       "Cerrar"}));
}

TEST(Wallpaper, ScreenSizeFirstThenTheDefault) {
    test_support::TempFolder dir("zxmural");
    test_support::CurrentFolder here(dir.path());
    EXPECT_EQ(wallpaperFile(1024, 768), "mural\\zx1024x1280.bmp");
    dir.write("mural/zx768x1024.bmp", "BM");
    EXPECT_EQ(wallpaperFile(1024, 768), "mural\\zx768x1024.bmp");
}

}  // namespace
}  // namespace zx::shell
