#include "shell/startup_keys.h"

#include "common/ini_typed.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/reflection.h"
#include "xbase/vm.h"
#include "platform/text_helpers.h"

namespace zx::shell {

using xbase::Value;

namespace {

class KeyReader {
public:
    KeyReader(xbase::Vm& vm, const Value& settings, std::filesystem::path file)
        : vm_(vm), settings_(settings), file_(std::move(file)) {}

    std::string text(std::string_view key) {
        const Value v = common::getIni(vm_, file_, key);
        return v.isText() ? std::string(v.text()) : std::string();
    }
    // A text key; an empty value takes `otherwise`.
    void text(std::string_view key, std::string_view member, const std::string& otherwise) {
        std::string v = text(key);
        set(member, Value(v.empty() ? otherwise : v));
    }
    // A logical key (CTOO may leave a value it does not know as text).
    Value logical(std::string_view key, std::string_view member, bool otherwise) {
        const Value v = common::getIni(vm_, file_, key, Value(otherwise));
        set(member, v);
        return v;
    }
    void set(std::string_view member, const Value& v) { xbase::assignMember(vm_, settings_, member, v); }
    std::string member(std::string_view name) {
        const Value v = xbase::readData(vm_, settings_, name);
        return v.isText() ? std::string(v.text()) : std::string();
    }

private:
    xbase::Vm& vm_;
    const Value& settings_;
    std::filesystem::path file_;
};

}  // namespace

void readStartupKeys(xbase::Vm& vm, const Value& settings, const StartupFolders& folders) {
    KeyReader ini(vm, settings, platform::resolvePath(kIniFile, folders.currentFolder));
    const std::string path = ini.member("cPath");

    ini.text("HRBPATH", "cPathHrb", "modhrb\\");
    ini.logical("HRBLOAD", "lRunHrb", false);

    ini.text("EXEPATH", "cPathExe", path);
    ini.text("SCRPATH", "cPathScr", path + "\\SCRIPT\\");
    ini.text("BMPPATH", "cPathBmp", path + "\\BITMAPS\\");
    ini.text("KWSPATH", "cPathKws", path + "\\DARURAV\\");
    ini.text("EDTPATH", "cPathEdt", path + "\\FORMS\\");
    ini.text("LBXPATH", "cPathLbx", path + "\\FORMS\\");
    ini.text("CRPPATH", "cPathCrp", path + "CRYSTAL\\");
    ini.text("CHMPATH", "cPathChm", path + "\\HELP\\");
    ini.text("SCRIPTINCLUDE", "cPathInc", path + "\\INCLUDE\\");
    ini.set("cPathData", Value(ini.text("DATPATH")));
    ini.text("CHMFILE", "cFileChm", "ZENTRIX.CHM");
    std::string sqlDate = ini.text("SQLDATE");
    if (sqlDate.empty()) sqlDate = folders.connectionSqlDate;
    if (sqlDate.empty()) sqlDate = "AAAA-MM-DD";
    ini.set("cSqlDate", Value(platform::cp1252Upper(sqlDate)));
    ini.logical("NATIVO", "lNativo", true);
    ini.logical("MENUXP", "lMenuXP", true);
    ini.logical("CREADSN", "lCreaDsn", true);
    ini.set("lTracerIni", ini.logical("TRACER", "lTracer", false));
    ini.logical("TRACERSQL", "lTracerSql", false);
    ini.logical("CHKBD", "lChekBD", false);
    const std::string engine = ini.text("DBENGINE");
    ini.set("cDbEngine", engine.empty() ? Value() : Value(engine));
    ini.logical("LDBENGINE", "lDbEngineSet", false);
    ini.logical("BITMAPSHOW", "lBitmapShow", true);
    ini.text("MYSQLSERVICE", "cMySqlService", "MYSQL");
    ini.text("MYSQLVERSION", "cMySqlVersion", "4.1");
    ini.set("cFileToScr", Value(ini.text("FILETOSCR")));
    ini.logical("LBTNOFF", "lBtnOff", true);
    ini.set("cFileSource", Value(ini.text("FILESOURCE")));
    ini.set("lTableLower", Value(ini.text("LTABLELOWER").starts_with(".T.")));
    ini.logical("CHKINTREF", "lChkIntRef", false);
    ini.text("LANGUAGE", "cLanguage", "ESP");
    ini.text("ZXMENU", "cMenu", "ZXMENU");
    ini.text("ZXBOTBAR", "cBotBar", "ZXBOTBAR");
    ini.logical("LSERVERDOWN", "lServerDown", true);
    ini.logical("LMYSQLERROR", "lMySqlError", false);
    // LSAYCHECTABLE has no effect: the start-up always turns it off.
    ini.set("lSayCheckTab", Value(false));

    const std::string language = ini.member("cLanguage");
    const int lang = language.starts_with("ENG") ? 1 : language.starts_with("FRA") ? 2 : 3;
    ini.set("nLang", Value::integer(lang));
    ini.set("cMsgBar", Value(std::string(platform::stripSpaces(ini.member("cZxSys"))) + " [" + ini.member("cCodApl") + "]"));

    // The data sources come from the program folder's INI file.
    const std::filesystem::path exeFolder = platform::resolvePath(ini.member("cPathExe"), folders.currentFolder);
    KeyReader program(vm, settings, platform::resolvePath(kIniFile, exeFolder));
    program.set("cDsnData", Value(program.text("DSNNAME")));
    const std::string config = program.text("CDSNNAME");
    program.set("cDsnConfig", Value(config));
    const std::string dictionary = program.text("DDSNNAME");
    program.set("cDsnDicc", Value(dictionary.empty() ? config : dictionary));
}

}  // namespace zx::shell
