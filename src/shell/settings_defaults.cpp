#include "shell/settings_defaults.h"

#include <initializer_list>
#include <utility>

#include "platform/codec.h"
#include "platform/path.h"
#include "shell/machine_identity.h"
#include "shell/settings_object.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace zx::platform::literals;
using xbase::Array;
using xbase::Value;

namespace {

using Member = std::pair<std::string_view, Value>;

constexpr std::int64_t rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

Value list(std::initializer_list<Value> items) { return Value(Array::of(std::vector<Value>(items))); }
Value emptyList() { return Value(Array::make()); }

std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

std::string timeText(const std::tm& tm) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

void setAll(xbase::Vm& vm, const Value& settings, std::initializer_list<Member> members) {
    for (const Member& m : members) xbase::assignMember(vm, settings, m.first, m.second);
}

}  // namespace

std::string programFolderText(const std::filesystem::path& programFile) {
    std::string text = platform::pathToText(programFile.parent_path());
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text + "\\";
}

void applySettingsDefaults(xbase::Vm& vm, const Value& settings, const SettingsStart& start) {
    const std::tm now = start.now ? *start.now : localNow();
    const int year = now.tm_year + 1900;
    const std::int32_t today = xbase::julianFromYmd(year, now.tm_mon + 1, now.tm_mday);
    const std::string dateText = xbase::formatDate(today, vm.settings().dateFormat);
    const std::string clock = timeText(now);
    const Installation& ins = start.installation;
    const std::string folder = programFolderText(start.programFile);
    const std::string folderLower = platform::cp1252Lower(folder);

    setAll(vm, settings, {
        // script state
        {"cDaRuravLine", Value("")}, {"cScript", Value("")}, {"cOldScript", Value("")},
        {"cDaRurav", Value("")}, {"cZxXOld", Value("")}, {"cDaRuravTraza", Value("")},
        {"cScrFunction", Value()}, {"cScrFunc", Value("")}, {"cScrLine", Value("")},
        {"oScriptRun", Value()}, {"cScriptRun", Value()}, {"oRunLine", Value()},
        {"lLines", Value(true)}, {"lInterprete", Value(false)}, {"lScrAppend", Value(false)},
        {"cFileSourceKws", Value("")}, {"cFileSourceKwsx", Value("")}, {"lDaRurav", Value(false)},
        {"lIsDaRurav", Value(false)}, {"cDaRuravAct", Value(dateText + " / " + clock)},
        // error handling
        {"lCallar", Value(false)}, {"lBotar", Value(false)}, {"lMsgError", Value(false)},
        {"cMsgError", Value("")}, {"cMsgGetProce", Value("")}, {"lMsgErrGetProce", Value(false)},
        {"cTitleAlert", Value(" Precaución "_w)}, {"cTitleMsg", Value("Advertencia")},
        // connections
        {"oMySqlCon", Value()}, {"lMySqlNativo", Value(false)}, {"lCreaDsn", Value(true)},
        {"lChekBD", Value(false)}, {"cFileOdbc", Value("ZX\\ODBC.INI")}, {"lMySqlChkConn", Value(false)},
        {"lMySqlToMsql", Value(false)}, {"lNewDb", Value(false)}, {"lDiccServer", Value(false)},
        {"lLogicField", Value(true)}, {"oDbServer", Value()}, {"cDsnConfig", Value("zxConfig32")},
        {"cIpConfig", Value("")}, {"cRdd", Value("DBFCDX")}, {"cTypeBD", Value("")},
        {"lConfig", Value(false)}, {"lCheckaSql", Value(false)}, {"aMySql", emptyList()},
        {"lVistas", Value(false)}, {"aVistas", emptyList()}, {"lOpenTableChk", Value(false)},
        {"lLockTable", Value(false)}, {"lDateSrv", Value(true)},
        // SQL traces
        {"cScrNoTracer", Value("ZXTRAZASQL,TTABLEINSERT,ZXERRSQLINSERT,SQLMSGERR,ZXFECHASRV")},
        {"lSaveSqlFile", Value(true)}, {"cFileSqlMsgErr", Value("")}, {"cFileSql", Value("")},
        {"lChkSql", Value(false)}, {"lSqlSayErr", Value(true)}, {"lBuildLimitSql", Value(true)},
        {"oFileTracer", Value()}, {"lTracerMnu", Value(false)},
        // program and files
        {"cPath", Value(folder)}, {"cBin", Value(folderLower)}, {"cDirExe", Value(folderLower)},
        {"cExe", Value(platform::pathToText(start.programFile))}, {"cExeRev", Value("")},
        {"cHelpRtf", Value("")}, {"cHelpTopic", Value("")}, {"cLogoBmp", Value("BITMAPS\\LOGO.BMP")},
        {"cFileDll", Value("C:\\WINDOWS\\System32\\CRPE32.DLL")},
        {"cWebcamDriver", Value("Microsoft WDM Image Capture (Win32)")}, {"cIdTras", Value("ZXWIN")},
        {"nTimerRun", Value::integer(0)},
        // tables
        {"cZxMemo", Value("ZXMEMO")}, {"cZxAudita", Value("ZXAUDITORIA")}, {"cZxDataSet", Value("ZXDATASET")},
        {"aStruct", emptyList()}, {"lExcluye", Value(true)}, {"aExcluye", emptyList()},
        {"aFieldZero", emptyList()}, {"aDefault", emptyList()}, {"lSayTable", Value(false)},
        {"lRegSopAuto", Value(false)},
        // application
        {"cEmpCod", Value("0000")}, {"cEmpresa", Value("Morvalent")}, {"cModulo", Value("01")},
        {"cCodApl", Value(ins.applicationCode)}, {"cSys", Value(ins.systemName)},
        {"cSysName", Value(ins.systemName)}, {"lCgi", Value(false)}, {"lMenu", Value(true)},
        {"lBotBar", Value(true)}, {"lLabel", Value(true)}, {"lDsk", Value(false)}, {"lFZx", Value(true)},
        {"lHorario", Value(true)}, {"lStart", Value(false)}, {"lAuditar", Value(true)},
        {"lInicio", Value(false)}, {"lSpanish", Value(false)}, {"lRunDefault", Value(false)},
        {"lRunZero", Value(false)}, {"lBrwPaste", Value(false)}, {"lTemporal", Value(true)},
        {"lMorvalentServerLocal", Value(false)},
        // user and rights
        {"cUsuario", Value("00")}, {"cUsNombre", Value("Gerente")}, {"aHorario", emptyList()},
        {"cMapaTab", Value("")}, {"cMapaMnu", Value("")}, {"aMapaTab", emptyList()},
        {"aMapaMnu", emptyList()}, {"aMapaCam", emptyList()}, {"aMapaCampos", Value::integer(0)},
        // dates and times
        {"dFecha", Value::date(today)}, {"cHora", Value(clock)},
        {"dFchInicio", Value::date(xbase::julianFromYmd(year, 1, 1))},
        {"dFchCierre", Value::date(xbase::julianFromYmd(year, 12, 31))}, {"cHoraIni", Value(clock)},
        {"nTimeIni", Value::integer(now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec)},
        {"nTimeOff", Value::integer(0)}, {"nTimeOn", Value::integer(0)},
        {"bFecha", vm.compileBlock("{|x| IIF(VALTYPE(x) == 'C', CTOD(x), x)}")},
        // windows
        {"oWnd", Value()}, {"oBarSay", Value()}, {"MdiDefault", Value()}, {"oDlgIni", Value()},
        {"oSay", Value()}, {"oSay1", Value()}, {"oSay2", Value()}, {"oSay3", Value()}, {"oSay4", Value()},
        {"oSay5", Value()}, {"oMeter", Value()}, {"oToolTip", Value()}, {"oFontMenu", Value()},
        {"lSetDialog", Value(false)}, {"lLbxDialog", Value(false)}, {"lLbxIniFind", Value(false)},
        {"lLbxRun", Value(true)}, {"lMdiLbx", Value(true)}, {"nNumLbx", Value::integer(0)},
        {"aWndSizeMemo", list({Value(), Value()})}, {"bKeyF10", vm.compileBlock("{|| .T.}")},
        {"hDLLRtf", Value::integer(0)}, {"aVarPub", emptyList()}, {"aAbrevia", emptyList()},
        {"aClrOptions", emptyList()},
        // captions
        {"cInc", Value(" Incluir ")}, {"cMod", Value(" Modificar ")}, {"cEli", Value(" Eliminar ")},
        {"cBus", Value(" Buscar ")}, {"cLoc", Value(" Localizar ")}, {"cImp", Value(" Imprimir ")},
        {"cCercaDe", Value("Acerca de...")}, {"cWww", Value(ins.web)}, {"cEmail", Value(ins.email)},
        {"cMsgEmail", Value("Contacte a " + ins.web)},
        // menu look
        {"aMenuApl", Value()}, {"cMenuWav", Value("")}, {"cBmpMacros", Value("")},
        {"cBmpAplicaciones", Value("")}, {"cBmpFicheros", Value("")}, {"cBmpTransacciones", Value("")},
        {"cBmpInformes", Value("")}, {"cBmpProcesos", Value("")}, {"cBmpOtros", Value("")},
        {"cBmpWindows", Value("")}, {"cBmpHelp", Value("")}, {"cBmpSalir", Value("")},
        {"nMenuHeight", Value::integer(27)}, {"lMenu3D", Value(true)}, {"nMenuBoxClrText", Value()},
        {"nMenuMainClrText", Value::integer(0)}, {"nMenuMainClrPane", Value()},
        {"nMenuMainSelText", Value::integer(0)}, {"nMenuMainSelPane", Value::integer(12644350)},
        {"nMenuItemClrText", Value::integer(0)}, {"nMenuItemClrPane", Value::integer(rgb(225, 225, 240))},
        {"nMenuItemSelText", Value::integer(8388608)}, {"nMenuItemSelPane", Value::integer(12644350)},
        {"nMsgToolClrText", Value::integer(8388608)}, {"nMsgToolClrPane", Value::integer(14811135)},
        {"aMenuHlp", list({list({Value("Manual"), Value("capitulo1.chm"), Value(""), Value("logo.bmp")})})},
        {"lBtnXp", Value(true)},
        // colours
        {"nSayClrPaneL", Value::integer(rgb(255, 255, 255))}, {"nSayClrtextL", Value::integer(16711680)},
        // machine
        {"cIpLocal", Value(localIpAddress())}, {"cPcName", Value(computerName())},
        // installation
        {"cZxSys", Value(ins.systemName)}, {"cAplica", Value(ins.applicationTitle)},
        {"nVersion", ins.version}, {"cType", Value(ins.edition)},
        // login: the key texts of CLAVEDOS() and CLAVEWIN() are the installation's; lLoginAuto is the
        // demo's switch for its GETUSUARIO_AUTO; an old plain or scrambled password is stored again as a hash
        {"cClaveDos", Value("")}, {"cClaveWin", Value("")}, {"lLoginAuto", Value(false)},
        {"lClaveRehash", Value(true)}, {"lIniSelEmp", Value(true)}, {"cGet_Usuario", Value("")},
        {"cGet_Clave", Value("")},
    });
    // The frame colours keep a value given before.
    for (const Member& m : {Member{"nCrlFrame", Value::integer(16777215)}, Member{"nGris", Value::integer(15724527)},
                            Member{"nGris2", Value::integer(16774636)}})
        if (xbase::readData(vm, settings, m.first).isNil()) xbase::assignMember(vm, settings, m.first, m.second);
}

Value createSettingsObject(xbase::Vm& vm, const SettingsStart& start) {
    xbase::Class* cls = vm.registry().findClass("TPUBLIC");
    if (!cls) {
        defineTPublic(vm.registry());
        cls = vm.registry().findClass("TPUBLIC");
    }
    const Value settings = vm.send(Value(cls->instantiate()), "New", {Value(true)});
    vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
    vm.memvars().put(*vm.symbol("OZX"), settings);
    applySettingsDefaults(vm, settings, start);
    return settings;
}

}  // namespace zx::shell
