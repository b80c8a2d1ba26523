#include <gtest/gtest.h>

#include "shell/installation.h"
#include "shell/settings_defaults.h"
#include "shell/startup_keys.h"
#include "shell_test_support.h"

namespace zx::shell {
namespace {

using testing::Case;
using testing::ScratchFolder;
using testing::ShellTest;
using xbase::Value;

std::tm moment() {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_sec = 30;
    return tm;
}

class SettingsStartTest : public ShellTest {
protected:
    ScratchFolder dir;
    std::filesystem::path program = dir.path() / "prog" / "zxkvtv60_hrb";

    SettingsStartTest() { std::filesystem::create_directories(program.parent_path()); }

    Value start() {
        SettingsStart s;
        s.programFile = program;
        s.installation = readInstallation(program.parent_path());
        s.now = moment();
        return createSettingsObject(vm, s);
    }
    std::string folder() const { return (dir.path() / "prog").string() + "\\"; }
};

TEST_F(SettingsStartTest, StartValuesAfterNew) {
    dir.write("prog/zentrix.ins",
              platform::utf8ToCp1252("ZXSYS=Zentrix\r\nCODAPL=ZXKVT\r\nAPLICA=Zentrix Gestión\r\n"
                                     "WWW=www.zentrix.example\r\nEMAIL=ventas@zentrix.example\r\nVERSION=6.0\r\n"
                                     "TYPE=KVT\r\n"));
    start();
    const Case cases[] = {
        {"oZx", "O:TPUBLIC"},
        {"oZx:lAutomatic", "L:.T."},
        {"oZx:lTracer", "L:.F."},
        {"oZx:nCount()", "N:0"},
        // script state and errors
        {"oZx:cScript", "C:"},
        {"oZx:cScrFunction", "U"},
        {"oZx:lLines", "L:.T."},
        {"oZx:cDaRuravAct", "C:15/03/2024 / 10:20:30"},
        {"oZx:lBotar", "L:.F."},
        {"oZx:cTitleAlert", "C: Precaución "},
        {"oZx:cTitleMsg", "C:Advertencia"},
        // connections and traces
        {"oZx:cFileOdbc", "C:ZX\\ODBC.INI"},
        {"oZx:cDsnConfig", "C:zxConfig32"},
        {"oZx:cRdd", "C:DBFCDX"},
        {"oZx:lCreaDsn", "L:.T."},
        {"oZx:lLogicField", "L:.T."},
        {"oZx:aMySql", "A:0"},
        {"oZx:lDateSrv", "L:.T."},
        {"oZx:cScrNoTracer", "C:ZXTRAZASQL,TTABLEINSERT,ZXERRSQLINSERT,SQLMSGERR,ZXFECHASRV"},
        {"oZx:lSqlSayErr", "L:.T."},
        // program, files and tables
        {"oZx:cLogoBmp", "C:BITMAPS\\LOGO.BMP"},
        {"oZx:cIdTras", "C:ZXWIN"},
        {"oZx:cWebcamDriver", "C:Microsoft WDM Image Capture (Win32)"},
        {"oZx:cZxAudita", "C:ZXAUDITORIA"},
        {"oZx:lExcluye", "L:.T."},
        // application, user, dates
        {"oZx:cEmpCod", "C:0000"},
        {"oZx:cEmpresa", "C:Morvalent"},
        {"oZx:cModulo", "C:01"},
        {"oZx:lAuditar", "L:.T."},
        {"oZx:lTemporal", "L:.T."},
        {"oZx:cUsuario", "C:00"},
        {"oZx:cUsNombre", "C:Gerente"},
        {"oZx:aMapaCampos", "N:0"},
        {"oZx:dFecha", "D:20240315"},
        {"oZx:dFchInicio", "D:20240101"},
        {"oZx:dFchCierre", "D:20241231"},
        {"oZx:cHora", "C:10:20:30"},
        {"oZx:nTimeIni", "N:37230"},
        {"EVAL(oZx:bFecha, '01/02/2024')", "D:20240201"},
        {"EVAL(oZx:bFecha, 5)", "N:5"},
        // windows, captions, menu look, colours
        {"EVAL(oZx:bKeyF10)", "L:.T."},
        {"LEN(oZx:aWndSizeMemo)", "N:2"},
        {"oZx:lLbxRun", "L:.T."},
        {"oZx:hDLLRtf", "N:0"},
        {"oZx:cInc", "C: Incluir "},
        {"oZx:cImp", "C: Imprimir "},
        {"oZx:cCercaDe", "C:Acerca de..."},
        {"oZx:cMsgEmail", "C:Contacte a www.zentrix.example"},
        {"oZx:nMenuHeight", "N:27"},
        {"oZx:nMenuItemClrPane", "N:15786465"},
        {"oZx:nMenuMainSelPane", "N:12644350"},
        {"oZx:aMenuHlp[1][2]", "C:capitulo1.chm"},
        {"oZx:nCrlFrame", "N:16777215"},
        {"oZx:nGris", "N:15724527"},
        {"oZx:nGris2", "N:16774636"},
        {"oZx:nSayClrPaneL", "N:16777215"},
        {"oZx:nSayClrtextL", "N:16711680"},
        // installation
        {"oZx:cZxSys", "C:Zentrix"},
        {"oZx:cCodApl", "C:ZXKVT"},
        {"oZx:cAplica", "C:Zentrix Gestión"},
        {"oZx:cEmail", "C:ventas@zentrix.example"},
        {"oZx:nVersion", "N:6.0"},
        {"oZx:cType", "C:KVT"},
        // machine
        {"EMPTY(oZx:cIpLocal)", "L:.F."},
        {"VALTYPE(oZx:cPcName)", "C:C"},
    };
    expectCases(cases);
    EXPECT_EQ(eval("oZx:cPath"), "C:" + folder());
    EXPECT_EQ(eval("oZx:cExe"), "C:" + program.string());
}

TEST_F(SettingsStartTest, WithoutAnInstallationFile) {
    start();
    const Case cases[] = {
        {"oZx:cZxSys", "C:DaRurav"},
        {"oZx:cCodApl", "C:"},
        {"oZx:cAplica", "C:"},
        {"oZx:cWww", "C:"},
        {"oZx:nVersion", "N:0"},
        {"oZx:cMsgEmail", "C:Contacte a "},
    };
    expectCases(cases);
}

TEST_F(SettingsStartTest, FrameColoursGivenBeforeAreKept) {
    const Value o = vm.evalMacro("TPublic():New(.T.)");
    vm.send(o, "_nGris", {Value::integer(1)});
    SettingsStart s;
    s.programFile = program;
    applySettingsDefaults(vm, o, s);
    EXPECT_EQ(vm.send(o, "nGris", {}).num(), 1);
    EXPECT_EQ(vm.send(o, "nGris2", {}).num(), 16774636);
}

TEST(Installation, TheDemoShipsOne) {
    const Installation ins = readInstallation(std::filesystem::path(ZX_SOURCE_DIR) / "demo");
    EXPECT_EQ(ins.systemName, "Zentrix");
    EXPECT_FALSE(ins.applicationCode.empty());
    EXPECT_FALSE(ins.applicationTitle.empty());
    EXPECT_GT(ins.version.num(), 0);
    EXPECT_FALSE(ins.edition.empty());
}

class StartupKeysTest : public SettingsStartTest {
protected:
    void read(std::string_view currentIni, std::string_view programIni) {
        dir.write("prog/zentrix.ins", "ZXSYS= Zentrix \r\nCODAPL=ZXKVT\r\n");
        std::filesystem::create_directories(dir.path() / "work");
        if (!currentIni.empty()) dir.write("work/ZENTRIX.INI", currentIni);
        if (!programIni.empty()) dir.write("prog/ZENTRIX.INI", programIni);
        const Value o = start();
        StartupFolders f;
        f.currentFolder = dir.path() / "work";
        readStartupKeys(vm, o, f);
    }
};

TEST_F(StartupKeysTest, KeysAndDefaults) {
    read("TRACERSQL=S\r\n"
         "TRACER=\r\n"
         "NATIVO=N\r\n"
         "LTABLELOWER=.t.\r\n"
         "SCRPATH=C:\\OTRO\\SCRIPT\\\r\n"
         "LANGUAGE=ENGLISH\r\n"
         "SQLDATE=dd/mm/aaaa\r\n"
         "DBENGINE=\r\n"
         "MYSQLVERSION=8.0\r\n"
         "HRBLOAD=SI\r\n"
         "CHKBD=T\r\n"
         "LSAYCHECTABLE=S\r\n",
         "DSNNAME=empresa1\r\nCDSNNAME=\r\nDDSNNAME=\r\n");
    const std::string path = folder();
    const Case cases[] = {
        {"oZx:lTracer", "L:.F."},      // the TRACERSQL line before it is not its line
        {"oZx:lTracerIni", "L:.F."},
        {"oZx:lTracerSql", "L:.T."},
        {"oZx:lNativo", "L:.F."},
        {"oZx:lTableLower", "L:.F."},  // only ".T." in upper case
        {"oZx:cPathScr", "C:C:\\OTRO\\SCRIPT\\"},
        {"oZx:cLanguage", "C:ENGLISH"},
        {"oZx:nLang", "N:1"},
        {"oZx:cSqlDate", "C:DD/MM/AAAA"},
        {"oZx:cDbEngine", "U"},
        {"oZx:cMySqlVersion", "C:8.0"},
        {"oZx:cMySqlService", "C:MYSQL"},
        {"oZx:lRunHrb", "L:.T."},
        {"oZx:cPathHrb", "C:modhrb\\"},
        {"oZx:lChekBD", "L:.T."},
        {"oZx:lMenuXP", "L:.T."},
        {"oZx:lBitmapShow", "L:.T."},
        {"oZx:lBtnOff", "L:.T."},
        {"oZx:lServerDown", "L:.T."},
        {"oZx:lMySqlError", "L:.F."},
        {"oZx:lChkIntRef", "L:.F."},
        {"oZx:lSayCheckTab", "L:.F."},
        {"oZx:cFileChm", "C:ZENTRIX.CHM"},
        {"oZx:cMenu", "C:ZXMENU"},
        {"oZx:cBotBar", "C:ZXBOTBAR"},
        {"oZx:cFileSource", "C:"},
        {"oZx:cFileToScr", "C:"},
        {"oZx:cPathData", "C:"},
        {"oZx:cMsgBar", "C:Zentrix [ZXKVT]"},
        {"oZx:cDsnData", "C:empresa1"},
        {"oZx:cDsnConfig", "C:"},      // replaces zxConfig32 even when empty
        {"oZx:cDsnDicc", "C:"},
    };
    expectCases(cases);
    EXPECT_EQ(eval("oZx:cPathExe"), "C:" + path);
    EXPECT_EQ(eval("oZx:cPathBmp"), "C:" + path + "\\BITMAPS\\");
    EXPECT_EQ(eval("oZx:cPathKws"), "C:" + path + "\\DARURAV\\");
    EXPECT_EQ(eval("oZx:cPathCrp"), "C:" + path + "CRYSTAL\\");
    EXPECT_EQ(eval("oZx:cPathInc"), "C:" + path + "\\INCLUDE\\");
}

TEST_F(StartupKeysTest, NoIniFileGivesTheDefaults) {
    read("", "");
    const Case cases[] = {
        {"oZx:lNativo", "L:.T."},       {"oZx:lTracer", "L:.F."},          {"oZx:lCreaDsn", "L:.T."},
        {"oZx:cLanguage", "C:ESP"},     {"oZx:nLang", "N:3"},              {"oZx:cSqlDate", "C:AAAA-MM-DD"},
        {"oZx:lRunHrb", "L:.F."},       {"oZx:cMySqlVersion", "C:4.1"},    {"oZx:lTableLower", "L:.F."},
        {"oZx:cDsnConfig", "C:"},       {"oZx:cDsnData", "C:"},
    };
    expectCases(cases);
}

TEST_F(StartupKeysTest, DictionaryFallsBackToTheConfigurationSource) {
    read("LTABLELOWER=.T.x\r\nLANGUAGE=FRA\r\nEXEPATH=" + (dir.path() / "otra").string() + "\r\n", "");
    dir.write("otra/zentrix.ini", "CDSNNAME=config9\r\nDDSNNAME=\r\n");
    const Value o = vm.evalMacro("oZx");
    StartupFolders f;
    f.currentFolder = dir.path() / "work";
    readStartupKeys(vm, o, f);
    const Case cases[] = {
        {"oZx:lTableLower", "L:.T."},
        {"oZx:nLang", "N:2"},
        {"oZx:cDsnConfig", "C:config9"},
        {"oZx:cDsnDicc", "C:config9"},   // empty: the configuration source just read
    };
    expectCases(cases);
}

TEST_F(StartupKeysTest, SqlDateFromTheConnectionFile) {
    read("", "");
    StartupFolders f;
    f.currentFolder = dir.path() / "work";
    f.connectionSqlDate = "aaaa/mm/dd";
    readStartupKeys(vm, vm.evalMacro("oZx"), f);
    EXPECT_EQ(eval("oZx:cSqlDate"), "C:AAAA/MM/DD");
}

}  // namespace
}  // namespace zx::shell
