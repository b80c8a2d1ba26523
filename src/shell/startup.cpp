#include "shell/startup.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "common/frame_title.h"
#include "common/hooks_runner.h"
#include "common/ini_reader.h"
#include "common/ini_typed.h"
#include "common/messages_boxes.h"
#include "common/messages_translation.h"
#include "common/value_list.h"
#include "db/class_support.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/data_dictionary.h"
#include "db/mysql_server_setup.h"
#include "db/program_handles.h"
#include "kit/application.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "platform/text_helpers.h"
#include "shell/entry_blocks.h"
#include "shell/exit_sequence.h"
#include "shell/installation.h"
#include "shell/menu_builder.h"
#include "shell/menu_reader.h"
#include "shell/settings_defaults.h"
#include "shell/startup_keys.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/io/process_runner.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

constexpr std::string_view kCrLf = "\r\n";

// What the start keeps between its steps.
struct StartupState {
    bool stopped = false;
    bool plainEnd = false;  // ended without an exit sequence: the frame closes unasked
    bool iniOk = false;
    std::function<void(xbase::Vm&)> frameReady;
};

StartupState& state(xbase::Vm& vm) { return vm.extension<StartupState>(); }

// What the program's own start was given, for a script that runs a start
// step by name; and whether a start is running now (one at a time).
struct StartupPieces {
    std::filesystem::path programFile;
    ScriptTextRunner runScriptText;
    bool running = false;
};

StartupPieces& pieces(xbase::Vm& vm) { return vm.extension<StartupPieces>(); }

// A step ended the program, or something it ran asked the program to end
// (SALIR from a script, the login left): the start goes no further.
bool ended(xbase::Vm& vm) {
    StartupState& st = state(vm);
    if (!st.stopped && exitRequested(vm)) st.stopped = true;
    return st.stopped;
}

std::string upperTrim(std::string_view text) { return platform::cp1252Upper(platform::trimBlanks(text)); }

std::string textOf(const Value& v) { return v.isText() ? std::string(platform::trimBlanks(v.text())) : std::string(); }

Value callIfRegistered(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args = {}) {
    return vm.registry().has(name) ? vm.call(name, args) : Value();
}

// A message to a window object; a window that is gone or does not answer it
// is no reason to stop the start.
Value trySend(xbase::Vm& vm, const Value& object, std::string_view message, std::initializer_list<Value> args = {}) {
    if (!object.isObject()) return Value();
    try {
        return vm.send(object, message, args);
    } catch (const xbase::ErrorSignal&) {
        return Value();
    }
}

common::HookResult hook(xbase::Vm& vm, std::string_view program, std::initializer_list<Value> args = {}) {
    return common::runScriptHook(vm, program, args);
}

// A hook whose false result stops: a logical decides, anything else goes on.
bool hookGoesOn(const common::HookResult& r) { return !r.value.isLogical() || r.value.logical(); }

void processPending() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

// A new status text is painted at once: only its own control, not every
// event the program has pending.
void setStatus(xbase::Vm& vm, std::string_view text) {
    const Value say = kit::ZxSettings(vm).get("oSay");
    trySend(vm, say, "SetText", {Value(text)});
    const kit::Window* shown = kit::windowFromValue(vm, say);
    if (shown != nullptr && shown->widget() != nullptr && shown->widget()->isVisible()) shown->widget()->repaint();
}

std::string msg(xbase::Vm& vm, std::string_view text, int number) { return common::mi(vm, text, number); }

std::string dateText(const std::tm& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

std::string timeText(const std::tm& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::tm nowTm() {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void writeMarker(xbase::Vm& vm, std::string_view dataSource, bool withColon) {
    const std::tm t = nowTm();
    const std::string text = withColon ? msg(vm, "Revisado: ", 124) + dateText(t) + ":" + timeText(t)
                                       : msg(vm, "Revisado ", 124) + dateText(t) + timeText(t);
    std::ofstream out(markerFile(dataSource), std::ios::binary | std::ios::trunc);
    out << text;
}

bool markerExists(std::string_view dataSource) {
    std::error_code ec;
    return std::filesystem::exists(markerFile(dataSource), ec);
}

void removeMarker(std::string_view dataSource) {
    std::error_code ec;
    std::filesystem::remove(markerFile(dataSource), ec);
}

db::ConnectionProtocol* protocol(const Value& conn) { return conn.isObject() ? db::protocolOf(conn) : nullptr; }

bool hasTables(xbase::Vm& vm, const Value& conn) {
    db::ConnectionProtocol* p = protocol(conn);
    return p != nullptr && !p->tables(vm, conn, Value(), Value(false)).empty();
}

bool hasTable(xbase::Vm& vm, const Value& conn, std::string_view table) {
    db::ConnectionProtocol* p = protocol(conn);
    return p != nullptr && p->hasTable(vm, conn, table);
}

bool opened(xbase::Vm& vm, const Value& conn) {
    return conn.isObject() && db::memberOf(vm, conn, "lSuccess").logical() &&
           textOf(kit::ZxSettings(vm).get("cMsgOdbc")).empty();
}

// The exit sequence when there is one; otherwise the program ends plainly:
// the start dialog and the frame close without asking.
void endProgram(xbase::Vm& vm, bool unasked) {
    StartupState& st = state(vm);
    st.stopped = true;
    if (vm.registry().has("SALIR")) {
        vm.call("SALIR", {Value(unasked)});
        return;
    }
    st.plainEnd = true;
    const kit::ZxSettings s(vm);
    trySend(vm, s.get("oDlgIni"), "End");
}

std::size_t definitionCount(const db::ConnectionRegistry* registry) {
    if (registry == nullptr) return 0;
    const Value& list = registry->definitions();
    return list.isArray() ? list.array().size() : 0;
}

Value definitionValue(const Value& list, std::size_t definition, std::size_t value) {
    if (!list.isArray() || list.array().size() < definition) return Value();
    const Value& d = list.array().at(definition);
    return d.isArray() && d.array().size() >= value ? d.array().at(value) : Value();
}

// Step 13: the engine named by the first definition that names one.
void chooseEngine(xbase::Vm& vm, const Value& list) {
    const kit::ZxSettings s(vm);
    if (!list.isArray()) return;
    for (const Value& d : list.array().items()) {
        if (!d.isArray()) continue;
        auto holds = [&](std::string_view prefix) {
            for (const Value& v : d.array().items())
                if (v.isText() && platform::cp1252Upper(v.text()).starts_with(prefix)) return true;
            return false;
        };
        if (holds("ADS")) {
            s.set("cRdd", Value("ADS"));
            s.set("cTypeBD", Value("ADS"));
            return;
        }
        if (holds("MYSQL")) {
            s.set("cTypeBD", Value("MYSQL"));
            return;
        }
        if (holds("MSSQL")) {
            s.set("cTypeBD", Value("MSSQL"));
            return;
        }
    }
}

// A number a ZXITEM* script answers; 0 when it answers none.
int itemWidth(xbase::Vm& vm, std::string_view script) {
    const common::HookResult r = hook(vm, script);
    return r.value.isNumber() ? static_cast<int>(r.value.num()) : 0;
}

Value scriptAction(std::string program) {
    return Value(xbase::Block::native(
        [program](xbase::Vm& vm, std::span<const Value>) { return hook(vm, program).value; },
        "{|| EJECUTAR(\"" + program + "\")}"));
}

Value newObject(xbase::Vm& vm, std::string_view cls, std::initializer_list<Value> args) {
    return vm.send(vm.call(cls), "New", args);
}

// The message bar and its items.
void buildMessageBar(xbase::Vm& vm, const Value& frame) {
    const kit::ZxSettings s(vm);
    const Value bar = newObject(vm, "TMSGBAR", {frame, s.get("cMsgBar"), Value(false), Value(true), Value(true),
                                                Value(true), Value(), Value(), Value(), Value(true)});
    auto item = [&](std::string_view member, const Value& text, int width, std::string_view action) {
        const Value it = newObject(vm, "TMSGITEM", {bar, text, Value(width), Value(), Value(), Value(), Value(true),
                                                    scriptAction(std::string(action))});
        s.set(member, it);
    };
    item("oItem", s.get("cCodApl"), 140, "ZXITEMRUN");
    if (const int w = itemWidth(vm, "ZXITEM2"); w > 0) item("oItem2", Value(std::string(8, ' ')), w, "ZXITEM2RUN");
    if (const int w = itemWidth(vm, "ZXITEMUS"); w > 0) item("oItemUs", s.get("cUsuario"), w, "ZXUSUARIOITEM");
    if (const int w = itemWidth(vm, "ZXITEMDB"); w > 0) item("oItemDb", s.get("cDsnData"), w, "ZXDBITEM");
}

// XBUILDBAR: the frame's button bar.
Value buildBar(xbase::Vm& vm, const Value& frame) {
    const kit::ZxSettings s(vm);
    Value size = common::valueList(vm).get("aBARSIZE");
    if (!size.isArray() || size.array().size() < 4)
        size = Value(xbase::Array::of({Value(38), Value(38), Value(true), Value("TOP")}));
    const auto& a = size.array();
    const Value hand = trySend(vm, vm.call("TCURSOR"), "New", {Value(), Value("HAND")});
    const Value bar = newObject(vm, "TBAR", {frame, a.at(1), a.at(2), a.at(3), a.at(4), hand, Value(), s.get("nGris")});
    s.set("oBar", bar);
    return bar;
}

// The wallpaper as a picture of the frame (oBmp): a bitmap the frame keeps
// hidden, since its paint handler draws the picture stretched itself.
Value wallpaperPicture(xbase::Vm& vm, const Value& frame, const std::string& file) {
    Value picture;
    try {
        picture = vm.send(vm.call("TBITMAP"), "New",
                          {Value(0), Value(0), Value(), Value(), Value(), Value(file), Value(true), frame});
    } catch (const xbase::ErrorSignal&) {
        return Value();
    }
    trySend(vm, picture, "Hide");
    return picture;
}

// XBUILDMENU: the single "Salir" entry until the main step builds the menus.
void buildExitMenu(xbase::Vm& vm, const Value& frame) {
    const kit::ZxSettings s(vm);
    const Value menu = exitOnlyMenu(vm, frame);
    const Value items = db::memberOf(vm, menu, "aItems");
    if (items.isArray() && items.array().size() >= 1) s.set("oMenuItem2", items.array().at(1));
}

std::tm today() { return nowTm(); }

Value dateValue(int year, int month, int day) { return Value::date(xbase::julianFromYmd(year, month, day)); }

// The key SQLDATE of the connection file: the date pattern an installation
// whose ZENTRIX.INI names none uses.
std::string connectionFileSqlDate(xbase::Vm& vm) {
    std::string file = upperTrim(kit::ZxSettings(vm).text("cFileOdbc"));
    if (file.empty()) file = "ZX\\ODBC.INI";
    const Value v = common::getIni(vm, platform::resolvePath(file), "SQLDATE");
    return v.isText() ? std::string(platform::trimBoth(v.text())) : std::string();
}

void setMenuCaptions(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    const struct {
        const char* member;
        std::string_view text;
        int number;
    } menus[] = {{"cMenu01", "M&acros", 138},        {"cMenu02", "A&plicaciones", 139}, {"cMenu03", "F&ifcheros", 140},
                 {"cMenu04", "T&ransacciones", 141}, {"cMenu05", "I&nformes", 142},     {"cMenu06", "P&rocesos", 143},
                 {"cMenu07", "O&tros", 144},         {"cMenu08", "Ventana", 145},       {"cMenu09", "Ayuda", 146},
                 {"cMenu10", "S&alir", 132}};
    for (const auto& m : menus) s.set(m.member, Value(msg(vm, m.text, m.number)));
    const std::pair<const char*, const char*> buttons[] = {
        {"BTN_NEW", "BITMAPS\\NEW.BMP"},       {"BTN_OPEN", "BITMAPS\\EDIT.BMP"},    {"BTN_SAVE", "BITMAPS\\SAVE.BMP"},
        {"BTN_RUN", "BITMAPS\\RUN.BMP"},       {"BTN_CLOSE", "BITMAPS\\SHUTDOWN.BMP"}, {"BTN_PRINT", "BITMAPS\\PRINTER.BMP"},
        {"BTN_CUT", "BITMAPS\\CUT.BMP"},       {"BTN_PASTE", "BITMAPS\\PASTE.BMP"},  {"BTN_UNDO", "BITMAPS\\UNDOE.BMP"},
        {"BTN_COPY", "BITMAPS\\COPY.BMP"},     {"BTN_SELECT", "BITMAPS\\SELECT.BMP"}, {"BTN_PACK", "BITMAPS\\DEPURAR.BMP"},
        {"BTN_COMPILE", "BITMAPS\\COMPILE.BMP"}};
    for (const auto& [member, file] : buttons) s.set(member, Value(file));
}

void setBarAndGetColours(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    s.set("nBar_nWidth", Value(36));
    s.set("nBar_nHight", Value(36));
    s.set("Get_nClrText", Value(0));
    s.set("Get_nClrPane", Value(243 + 250 * 256 + 200 * 65536));
}

std::string iniOfProgramFolder(xbase::Vm& vm, std::string_view key) {
    const std::string folder = kit::ZxSettings(vm).text("cPathExe");
    const std::filesystem::path file = platform::resolvePath(folder + std::string(kIniFile));
    std::optional<std::string> v = common::iniValue(file, key);
    return v ? *v : std::string();
}

}  // namespace

std::filesystem::path markerFile(std::string_view dataSource) {
    return platform::resolvePath(std::string(platform::trimBlanks(dataSource)) + ".chk");
}

bool startupStopped(xbase::Vm& vm) { return ended(vm); }

std::string wallpaperFile(int width, int height) {
    const std::string sized = "mural\\zx" + std::to_string(height) + "x" + std::to_string(width) + ".bmp";
    std::error_code ec;
    if (std::filesystem::exists(platform::resolvePath(sized), ec)) return sized;
    return "mural\\zx1024x1280.bmp";
}

CommandLineRun zxRunIni(xbase::Vm& vm, std::string_view program, const Value& first, const Value& /*second*/,
                        const ScriptTextRunner& runText) {
    const kit::ZxSettings s(vm);
    const std::string name(platform::trimBlanks(program));
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : platform::cp1252Upper(name.substr(dot + 1));
    CommandLineRun run;
    if (ext.starts_with("SCR")) {
        const std::string path = "SCRIPT\\" + name;
        std::string text;
        if (s.logical("lComponentPackage", false))
            text = textOf(callIfRegistered(vm, "ZXSTDREAD", {Value("STDSCR\\" + name)}));
        std::error_code ec;
        const std::filesystem::path file = platform::resolvePath(path);
        if (text.empty() && std::filesystem::is_regular_file(file, ec)) text = platform::readFile(file);
        if (text.empty()) {
            common::showMensajeErr(vm, "Program " + path + " not found");
            run.failed = true;
            return run;
        }
        s.set("lTracer", Value(false));
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        if (!runText) {
            run.failed = true;
            return run;
        }
        const ScriptTextRun r = runText(vm, base, text);
        run.failed = !r.ran;
        return run;  // NIL: the program ends without a main window
    }
    if (ext.starts_with("SRE")) {
        std::error_code ec;
        const std::filesystem::path file = platform::resolvePath(name);
        if (!std::filesystem::is_regular_file(file, ec)) {
            common::showMensajeErr(vm, "Report " + name + " not found");
            run.failed = true;
            return run;
        }
        const Value compiled = callIfRegistered(vm, "XCOMPILA", {Value(file.stem().string())});
        if (compiled.isObject()) {
            std::string target = platform::cp1252Upper(name);
            target.replace(target.rfind(".SRE"), 4, ".KWS");
            trySend(vm, compiled, "Compile", {Value(platform::readFile(file))});
            trySend(vm, compiled, "SavePCode", {Value(target)});
            trySend(vm, compiled, "MsgError");
            trySend(vm, compiled, "End");
        } else {
            run.failed = true;
        }
        return run;
    }
    if (ext.empty() && !name.empty()) {
        auto exists = [&](const std::string& file) {
            std::error_code ec;
            return std::filesystem::exists(platform::resolvePath(file), ec);
        };
        const std::string compiled = "DARURAV\\" + name + ".KWSX";
        if (exists(compiled) || exists(compiled.substr(0, compiled.size() - 1))) {
            const common::HookResult r = hook(vm, name, {first, first});
            run.result = r.value;
            run.failed = !r.found;
        } else {
            run.failed = true;  // nothing to run: the program ends silently
        }
        return run;
    }
    return run;
}

StartupOutcome zxWinIni(xbase::Vm& vm, const StartupRequest& request) {
    StartupState& st = state(vm);
    st = StartupState{};
    st.frameReady = request.frameReady;
    StartupPieces& kept = pieces(vm);
    kept.programFile = request.programFile;
    kept.runScriptText = request.runScriptText;
    kept.running = true;
    struct NotRunning {
        StartupPieces& p;
        ~NotRunning() { p.running = false; }
    } notRunning{kept};

    // Steps 1 to 7: the settings object and the INI keys.
    vm.settings().deleted = false;
    SettingsStart start;
    start.programFile = request.programFile;
    start.installation = readInstallation(request.programFile.parent_path());
    const Value settings = createSettingsObject(vm, start);
    StartupFolders folders;
    folders.currentFolder = std::filesystem::current_path();
    folders.connectionSqlDate = connectionFileSqlDate(vm);
    readStartupKeys(vm, settings, folders);
    std::error_code ec;
    std::filesystem::create_directory("TEMP", ec);
    const kit::ZxSettings s(vm);

    // Step 8: the installation's own settings.
    if (const Value compiled = callIfRegistered(vm, "ISFILEKWS", {Value("DARURAV\\ZXSETVAR.KWSX")});
        compiled.isLogical() && compiled.logical())
        hook(vm, "ZXSETVAR");

    // Step 9: the connection definitions.
    const Value list = db::loadDefinitions(vm, Value(), true, "");
    s.set("aDsn", list.isArray() ? vm.call("ACLONE", {list}) : Value::newArray());

    // Step 10: a program named on the command line.
    if (!request.program.empty()) {
        CommandLineRun run = zxRunIni(vm, request.program, Value(), Value(), request.runScriptText);
        if (!run.result.isLogical()) return {StartupEnd::CommandLine, run.failed, run.result};
        if (!run.result.logical()) {
            endProgram(vm, false);
            return {StartupEnd::Stopped, false, run.result};
        }
    }

    // What tables exist is asked once per database while the program
    // starts (the program's own changes forget it); the frame ready, the
    // server is asked again each time.
    struct KeptTableLists {
        xbase::Vm& vm;
        explicit KeptTableLists(xbase::Vm& v) : vm(v) { db::mysqlHandles(vm).keepTableLists(true); }
        ~KeptTableLists() { db::mysqlHandles(vm).keepTableLists(false); }
        KeptTableLists(const KeptTableLists&) = delete;
        KeptTableLists& operator=(const KeptTableLists&) = delete;
    } keptTableLists(vm);

    // Step 11: without definitions of the configuration and the company
    // database there is nothing to open.
    const std::size_t count = list.isArray() ? list.array().size() : 0;
    if (count < 2) {
        common::showMensajeErr(vm, msg(vm, "No hay Definición de Dsn en ODBC.INI"_w, 121),
                               s.text("cAplica") + msg(vm, " Será Cerrado"_w, 122));
        return {StartupEnd::NoDefinitions, false, Value()};
    }

    // Step 12: the kind of the first definition, the databases, dates.
    const std::string type = upperTrim(textOf(definitionValue(list, 1, 4)));
    s.set("cTypeDB", Value(type));
    if (type != "MYSQL") {
        s.set("lNativo", Value(false));
        s.set("lMySqlToMsql", Value(true));
    }
    s.set("cDsnConfig", Value(textOf(definitionValue(list, 1, 7))));
    s.set("cDsnData", Value(textOf(definitionValue(list, 2, 7))));
    if (s.text("cSqlDate").empty()) s.set("cSqlDate", Value("AAAA-MM-DD"));
    s.set("cSqlDate", Value(platform::cp1252Upper(s.text("cSqlDate"))));
    vm.settings().dateFormat = "dd/mm/yyyy";
    vm.settings().century = true;
    callIfRegistered(vm, "RDDSETDEFAULT", {Value("DBFCDX")});

    // Step 13: the engine.
    chooseEngine(vm, list);

    // Step 14: the editing program.
    if (platform::cp1252Upper(request.program).starts_with("EDIT")) {
        db::DataDictionary::of(vm).load(true);
        kit::prompter().alert("EDIT, PARAMETRO", {});
        return {StartupEnd::CommandLine, false, Value(false)};
    }

    // Step 15.
    s.set("cZxSys", Value(s.text("cZxSys") + " [" + s.text("cTypeBD") + "]"));

    // Step 16: the wallpaper.
    kit::needApplication();
    int width = 1024, height = 768;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->geometry().width();
        height = screen->geometry().height();
    }
    s.set("cModeVideo", Value(width > 800 ? "2" : ""));
    const std::string wallpaper = s.logical("lBitmapShow", true) ? wallpaperFile(width, height) : std::string();

    // Step 17: the MySQL set-up when the saved settings are missing.
    if (!std::filesystem::exists(platform::resolvePath("MYSQL.MEM"), ec) && s.logical("lNativo", true))
        callIfRegistered(vm, "MYSQLINI");
    // The set-up ended the program (no server and nobody to give another).
    if (ended(vm)) return {StartupEnd::Stopped, false, Value()};

    // Steps 18 to 22: the frame, its bar and its message bar.
    const Value icon = trySend(vm, vm.call("TICON"), "New",
                               {Value(), Value(), Value(), Value("bitmaps\\zx.ico")});
    s.set("oIco", icon);
    const Value frame = newObject(vm, "TMDIFRAME",
                                  {Value(), Value(), Value(), Value(), s.get("cZxSys"), Value(), Value(),
                                   Value(), icon, Value(), s.get("nCrlFrame"), Value(true), Value(true)});
    s.set("oFrameZx", frame);
    buildExitMenu(vm, frame);
    buildBar(vm, frame);
    s.set("oBmp", Value());
    if (!wallpaper.empty() && std::filesystem::exists(platform::resolvePath(wallpaper), ec)) {
        if (trySend(vm, frame, "SetWallpaper", {Value(wallpaper), Value(80)}).logical())
            s.set("oBmp", wallpaperPicture(vm, frame, wallpaper));
    }
    buildMessageBar(vm, frame);

    // Step 23: activated maximised; its init runs the start dialog.
    const Value program(request.program);
    const Value init(xbase::Block::native(
        [program](xbase::Vm& vm, std::span<const Value>) {
            const kit::ZxSettings s(vm);
            const Value frame = s.get("oFrameZx");
            common::valueList(vm).put("oFrameZx", frame);
            dialogIni(vm, program);
            if (ended(vm)) {
                trySend(vm, frame, "End");
                return Value(false);
            }
            hook(vm, "SETBMPFRAME");
            db::mysqlHandles(vm).keepTableLists(false);
            trySend(vm, frame, "SetFocus");
            if (auto ready = std::exchange(state(vm).frameReady, nullptr)) ready(vm);
            return Value(false);
        },
        "{|| DIALOGINI()}"));
    const Value valid(xbase::Block::native(
        [](xbase::Vm& vm, std::span<const Value>) {
            if (state(vm).plainEnd) return Value(true);
            kit::ZxSettings(vm).set("oIco", Value());
            // ZXFIN decides first; the user is marked inactive only when the frame really closes.
            return Value(frameCloseCheck(vm));
        },
        "{|| ZXFIN(.F.)}"));
    vm.send(frame, "Activate", {Value("MAXIMIZED"), Value(), Value(), Value(), Value(), Value(), Value(), init,
                                Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), valid});
    return {st.stopped ? StartupEnd::Stopped : StartupEnd::FrameClosed, false, Value()};
}

void dialogIni(xbase::Vm& vm, const Value& /*program*/) {
    const kit::ZxSettings s(vm);
    // Step 1: the engine's start.
    Value engine;
    if (s.text("cRdd") == "ADS") engine = callIfRegistered(vm, "ADSINI");
    if (s.text("cTypeBD") == "MSSQL") engine = callIfRegistered(vm, "MSSQLINI");
    if (s.text("cTypeBD") == "MYSQL") {
        if (vm.registry().has("MYSQLINI"))
            engine = vm.call("MYSQLINI");
        else if (vm.registry().has("MYSQLSTART") && s.logical("lNativo", true))
            engine = Value(xbase::Block::native(
                [](xbase::Vm& vm, std::span<const Value>) { return vm.call("MYSQLSTART", {Value(true)}); },
                "{|| MYSQLSTART(.T.)}"));
    }
    // Steps 2 and 3: the dialog.
    const Value grey = s.get("nGris2");
    const std::string title = msg(vm, "Iniciando", 129) + " " + s.text("cZxSys") + " [" + s.text("cCodApl") + "]";
    const Value dlg = newObject(vm, "TDIALOG",
                                {Value(), Value(), Value(), Value(), Value(title), Value(), Value(), Value(false),
                                 Value(), Value(0), grey, Value(), Value(), Value(true), Value(), Value(), Value(),
                                 Value(690), Value(400)});
    s.set("oDlgIni", dlg);
    std::error_code ec;
    if (std::filesystem::exists(platform::resolvePath("BITMAPS\\zentrix.bmp"), ec))
        s.set("oBmp", trySend(vm, vm.call("TBITMAP"), "New",
                              {Value(0), Value(0), Value(), Value(), Value(), Value("BITMAPS\\zentrix.bmp"), Value(true),
                               dlg}));
    const Value statusText(msg(vm, "Procesando.......", 137) + std::string(25, ' '));
    const Value say = newObject(vm, "TSAY",
                                {Value(11), Value(1), Value(xbase::Block::native(
                                                          [statusText](xbase::Vm&, std::span<const Value>) {
                                                              return statusText;
                                                          },
                                                          "{|| cText}")),
                                 dlg, Value(), Value(), Value(false), Value(false), Value(false), Value(false),
                                 Value(0), grey, Value(60), Value(12)});
    s.set("oSay", say);
    const Value meter = newObject(vm, "TMETER",
                                  {Value(12.9), Value(0.5),
                                   Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(0); },
                                                              "{|u| 0}")),
                                   Value(0), dlg, Value(190), Value(17), Value(false),
                                   Value(false), Value(), Value(), Value(false), Value(16777215), Value(0)});
    s.set("oMeter", meter);

    // Step 4: activated centred; its init runs the two steps.
    const Value init(xbase::Block::native(
        [engine](xbase::Vm& vm, std::span<const Value>) {
            const kit::ZxSettings s(vm);
            // The steps run inside the init, before the dialog would show on
            // its own: it is shown here, so their status texts are seen.
            trySend(vm, s.get("oDlgIni"), "Show");
            trySend(vm, s.get("oMeter"), "Hide");
            if (engine.isBlock()) vm.eval(engine);
            StartupState& st = state(vm);
            st.iniOk = zxIni(vm);
            if (st.iniOk && !ended(vm))
                zxMain(vm);
            else if (!ended(vm))
                endProgram(vm, false);
            trySend(vm, s.get("oDlgIni"), "End");
            return Value(true);
        },
        "{|| ZXINI()}"));
    const Value valid(xbase::Block::native(
        [](xbase::Vm& vm, std::span<const Value>) {
            setStatus(vm, msg(vm, "Cargando, Por Favor Espere.... ", 100));
            return Value(true);
        },
        "{|| .T.}"));
    trySend(vm, dlg, "Activate", {Value(), Value(), Value(), Value(true), valid, Value(true), init});
    // Step 5.
    if (!state(vm).iniOk && !ended(vm)) endProgram(vm, true);
    s.set("oDlgIni", Value());
}

bool zxIni(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    // Steps 1 to 4.
    db::loadDefinitions(vm, Value(), true, "");
    processPending();
    hook(vm, "INSTALL_UNZIP");
    common::valueList(vm).put("SCRPROGRAM", Value(""));
    s.set("cSys", s.get("cZxSys"));
    s.set("cModulo", Value("01"));
    s.set("cBitmaps", Value("BITMAPS\\"));
    s.set("lSeguir", Value(false));
    setMenuCaptions(vm);
    s.set("cPathBitmaps", Value(iniOfProgramFolder(vm, "BMPPATH")));
    s.set("cPathLbx", Value(iniOfProgramFolder(vm, "LBXPATH")));
    setBarAndGetColours(vm);
    s.set("nSayClrPanel", Value(16711680));
    s.set("nSayClrTextL", Value(16777215));
    db::loadDefinitions(vm, Value(), true, "");
    processPending();
    s.set("lCreateConfig", Value(false));
    s.set("lCreateData", Value(false));
    s.set("lLoadTablas", Value(false));
    const bool native = s.logical("lNativo", true);

    // Steps 5 to 8: the configuration database.
    const std::string configName = s.text("cDsnConfig");
    setStatus(vm, msg(vm, "Conectando con ", 134) + (native ? "DB:" : "Dsn: ") + configName + ",");
    Value config = db::openConnection(vm, configName);
    if (s.text("cTypeDB") == "MSSQL") callIfRegistered(vm, "MS_CREATEDATABASE", {Value(configName)});
    if (!hasTables(vm, config)) {
        s.set("lCreateConfig", Value(true));
        removeMarker(configName);
        const common::HookResult r = hook(vm, "MYSQLRESTORECONFIG");
        if (r.value.isLogical() && r.value.logical()) {
            s.set("lChekBD", Value(false));
            s.set("lCreateConfig", Value(false));
        }
    }
    if (!opened(vm, config)) {
        common::showMensajeErr(vm, msg(vm, "No fué posible acceder al DSN: "_w, 122) + configName + std::string(kCrLf) +
                                       s.text("cMsgOdbc"));
        endProgram(vm, false);
        return false;
    }

    // Steps 9 to 12: the dictionary and the configuration tables.
    processPending();
    s.set("cMsgOdbc", Value(""));
    s.set("cSqlDate", Value(platform::cp1252Upper(s.text("cSqlDate"))));
    s.set("bSqlDate", db::sqlDateBlock());
    if (!s.logical("lChekBD", false) && !markerExists(configName) && !hasTable(vm, config, "ZXTABLAS"))
        s.set("lChekBD", Value(true));
    if (s.text("cDsnData").starts_with(s.text("cDsnDicc"))) {
        hook(vm, "ZXCREADBDICC", {s.get("oSay"), s.get("oMeter")});
        hook(vm, "ZXCREADBCNF", {s.get("oSay"), s.get("oMeter")});
    }
    if (!hasTable(vm, config, "ZXCONFIG")) {
        s.set("lSeguir", Value(false));
        s.set("lChekBD", Value(true));
        if (hasTable(vm, config, "ZXTABLAS")) {
            hook(vm, "REINSTALL", {s.get("oMeter"), s.get("oSay")});
        } else {
            s.set("lSeguir", Value(true));
            trySend(vm, s.get("oMeter"), "SetTotal", {Value(0)});
            trySend(vm, s.get("oMeter"), "Show");
        }
        hook(vm, "IMPORTZXTABLAS");
        common::valueList(vm).put("lCreate", Value(false));
        writeMarker(vm, configName, false);
    }

    // Steps 13 and 14: the dictionary and the company's name.
    s.set("lLoadTablas", Value(true));
    hook(vm, "ZXINICHKTABLES");
    db::DataDictionary::of(vm).load(true);
    s.set("lLoadTablas", Value(false));
    if (vm.registry().has("OPENTABLE")) {
        const Value cursor = vm.call("OPENTABLE", {Value("SELECT * FROM ZXCONFIG")});
        trySend(vm, cursor, "_lSetFieldDef", {Value(false)});
        const std::tm t = today();
        s.set("dFechaIni", dateValue(t.tm_year + 1900, 1, 1));
        s.set("dFechaFin", dateValue(t.tm_year + 1900, 12, 31));
        s.set("cEmpresa", Value(textOf(trySend(vm, cursor, "CON_EMPRES"))));
        common::setFrameTitle(vm, s.text("cZxSys"));
        trySend(vm, cursor, "End");
    }

    // Step 15: the company database.
    const std::string dataName = s.text("cDsnData");
    const Value data = db::openConnection(vm, dataName);
    if (!hasTables(vm, data)) hook(vm, "MYSQLRESTOREBDKVT");

    // Step 16: the other data sources, opened once to check them: the
    // connection file read again (its definitions appended to the list),
    // each of its definitions from the second once, in file order.
    bool firstOpening = false;
    const std::size_t before = definitionCount(db::ConnectionRegistry::of(vm));
    const Value list = db::loadDefinitions(vm, Value(), false, "");
    const std::size_t count = list.isArray() ? list.array().size() : 0;
    for (std::size_t i = before + 2; i <= count; ++i) {
        const std::string name = textOf(definitionValue(list, i, 1));
        if (name.empty()) continue;
        if (s.logical("lChekBD", false)) {
            callIfRegistered(vm, "DSNCHECKTABLE", {Value(name)});
            writeMarker(vm, name, false);
        }
        if (markerExists(name)) continue;
        firstOpening = true;
        s.set("lStart", Value(true));
        setStatus(vm, msg(vm, "Conectando con ", 134) + (native ? "DB:" : "Dsn:") + name);
        const Value conn = db::openConnection(vm, name);
        if (!opened(vm, conn)) {
            common::mensajeInfo(vm, Value(msg(vm, "No fué posible acceder al DSN: "_w, 135) + name),
                                Value(msg(vm, "Se ejecutará Revisión de Dsn"_w, 123)), Value(false));
            endProgram(vm, false);
            return false;
        }
        if (s.logical("lChekBD", false)) callIfRegistered(vm, "DSNCHECKTABLE", {Value(name)});
    }

    // Step 17: a first opening on a local server never restarts it: the
    // other users keep their sessions. The trace says what was left out.
    if (firstOpening && upperTrim(s.text("cIp")).starts_with("LOCALHOST"))
        traceToScreen(vm, "RDBMS: primera apertura de " + configName + ", el servidor no se reinicia");

    // Steps 18 to 21.
    common::valueList(vm).put("XP.nAlto", Value(9));
    common::valueList(vm).put("XP", Value(true));
    setBarAndGetColours(vm);
    setStatus(vm, msg(vm, "Cargando, Por Favor Espere.... ", 100));
    if (firstOpening && s.text("cTypeBD") == "MSSQL") db::closeAllConnections(vm);
    if (!markerExists(configName)) {
        db::DataDictionary::of(vm).load(true);
        const Value conn = db::openConnection(vm, configName);
        if (!hasTables(vm, conn))
            common::mensajeInfo(vm, Value(msg(vm, "No hay tablas definidas para ", 126) + configName +
                                          " en DATADBF\\ZXTABLAS.DBF"),
                                Value(), Value(false));
        else
            writeMarker(vm, configName, true);
    } else {
        hook(vm, "ZXINICHKTABLES");
    }
    writeMarker(vm, configName, false);
    return true;
}

void zxMain(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    setStatus(vm, msg(vm, "Cargando, Por Favor Espere", 100));
    hook(vm, "AAAIMPDBF", {Value("DATADBF\\ZXMENU.DBF")});
    hook(vm, "AAAIMPDBF", {Value("DATADBF\\ZXBOTBAR.DBF")});
    s.set("aBotBar", vm.evalMacro("CargaBotBar()"));

    s.set("cModulo", Value("01"));
    const std::pair<const char*, const char*> menus[] = {
        {"aMenuMac", "LEERMENU('00','M')"}, {"aMenuApl", "LEERMENU('00','A')"}, {"aMenuFil", "LEERMENU(oZx:cModulo,'F')"},
        {"aMenuTra", "LEERMENU(oZx:cModulo,'T')"}, {"aMenuInf", "LEERMENU(oZx:cModulo,'I')"},
        {"aMenuPro", "LEERMENU(oZx:cModulo,'P')"}, {"aMenuOtr", "LEERMENU(oZx:cModulo,'O')"}};
    for (const auto& [member, text] : menus) s.set(member, vm.evalMacro(text));

    if (ended(vm)) return;
    if (!hookGoesOn(hook(vm, "ZXINI"))) {
        endProgram(vm, false);
        return;
    }
    if (ended(vm)) return;
    // A refused login ends the program; an installation without users goes on.
    const Value login = vm.evalMacro("GetUsuario()");
    if (ended(vm)) return;
    if (login.isLogical() && !login.logical() && s.text("cUsuario") != "00") {
        endProgram(vm, true);
        return;
    }
    s.set("cModulo", Value("01"));
    if (!hookGoesOn(hook(vm, "ZXINIEMP"))) {
        endProgram(vm, false);
        return;
    }
    if (ended(vm)) return;

    // Step 8: the frame is the default window while it has the focus.
    const Value frame = s.get("oFrameZx");
    auto focusBlock = [](bool gotFocus) {
        return Value(xbase::Block::native(
            [gotFocus](xbase::Vm& vm, std::span<const Value>) {
                const Value frame = kit::ZxSettings(vm).get("oFrameZx");
                callIfRegistered(vm, "SETWNDDEFAULT", {frame});
                common::valueList(vm).put("oWndDefault", frame);
                if (gotFocus) common::valueList(vm).put("lWndMain", Value(true));
                return Value();
            },
            "{|| SetWndDefault(oZx:oFrameZx)}"));
    };
    trySend(vm, frame, "_bGotFocus", {focusBlock(true)});
    trySend(vm, frame, "_bLostFocus", {focusBlock(false)});

    // Step 9: the first application that is enabled and whose condition holds.
    const Value apps = s.get("aMenuApl");
    const std::size_t n = menuListSize(apps);
    for (std::size_t i = 1; i <= n; ++i) {
        const Value enabled = menuListCell(apps, kMenuEnabled, i);
        if (enabled.isLogical() && !enabled.logical()) continue;
        const Value condition = menuListCell(apps, kMenuCondition, i);
        if (condition.isBlock()) {
            const Value holds = vm.eval(condition);
            if (holds.isLogical() && !holds.logical()) continue;
        }
        s.set("oMenu", Value());
        s.set("cModulo", menuListCell(apps, kMenuModule, i));
        const Value action = menuListCell(apps, kMenuAction, i);
        if (action.isBlock()) vm.eval(action);
        break;
    }
}

namespace {

// The program file for a start asked by a script: the one the program's own
// start was given, else this process's.
std::filesystem::path programFileForScripts(xbase::Vm& vm) {
    if (!pieces(vm).programFile.empty()) return pieces(vm).programFile;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() / "zxkvtv60_hrb" : self;
}

std::string argText(Args& a, int n) { return a.isText(n) ? std::string(platform::trimBlanks(a.text(n))) : std::string(); }

// ZXWININI(program, first, second): the whole start, unless one is running
// already (a script of the running program cannot start it again).
void fnZxWinIni(Args& a) {
    xbase::Vm& vm = a.vm();
    if (pieces(vm).running) return a.ret(Value());
    StartupRequest request;
    request.programFile = programFileForScripts(vm);
    request.program = argText(a, 1);
    request.runScriptText = pieces(vm).runScriptText;
    zxWinIni(vm, request);
    a.ret(Value());
}

// MAIN(program): ZXWININI with the program; true.
void fnMain(Args& a) {
    xbase::Vm& vm = a.vm();
    if (!pieces(vm).running) {
        StartupRequest request;
        request.programFile = programFileForScripts(vm);
        request.program = argText(a, 1);
        request.runScriptText = pieces(vm).runScriptText;
        zxWinIni(vm, request);
    }
    a.ret(Value(true));
}

void fnZxRunIni(Args& a) {
    const std::string program = argText(a, 1);
    a.ret(zxRunIni(a.vm(), program, a[2], a[3], pieces(a.vm()).runScriptText).result);
}

// DIALOGINI(program): the start dialog, unless one is open already.
void fnDialogIni(Args& a) {
    if (!kit::ZxSettings(a.vm()).get("oDlgIni").isObject()) dialogIni(a.vm(), a[1]);
    a.ret(Value());
}

void fnZxIni(Args& a) { a.ret(Value(zxIni(a.vm()))); }

void fnZxMain(Args& a) {
    zxMain(a.vm());
    a.ret(Value());
}

// WAITRUN(command line): runs the program and waits for it; its exit code,
// -1 when it cannot be started.
void fnWaitRun(Args& a) {
    const std::vector<std::string> argv = a.isText(1) ? xbase::io::splitCommandLine(a.text(1)) : std::vector<std::string>{};
    if (argv.empty()) return a.ret(Value::integer(-1));
    try {
        a.ret(Value::integer(xbase::io::runAndWait(argv)));
    } catch (const platform::ProcessError&) {
        a.ret(Value::integer(-1));
    }
}

}  // namespace

void registerStartupFunctions(xbase::Registry& reg) {
    // Scripts often name their own first function Main: inside such a
    // script its own comes first.
    reg.addProgramFirst("MAIN", &fnMain);
    reg.addProgramFirst("ZXWININI", &fnZxWinIni);
    reg.addProgramFirst("ZXRUNINI", &fnZxRunIni);
    reg.addProgramFirst("DIALOGINI", &fnDialogIni);
    reg.addProgramFirst("ZXINI", &fnZxIni);
    reg.addProgramFirst("ZXMAIN", &fnZxMain);
    reg.addProgramFirst("WAITRUN", &fnWaitRun);
}

}  // namespace zx::shell
