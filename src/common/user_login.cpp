#include "common/user_login.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/hooks_runner.h"
#include "common/login_dialog.h"
#include "common/messages_boxes.h"
#include "common/messages_translation.h"
#include "common/password_hash.h"
#include "common/sql_access.h"
#include "common/text_scrambler.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "platform/text_helpers.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

constexpr std::string_view kDataSource = kConfigDataSource;

std::string textOf(const Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }

std::string trimmed(std::string_view s) { return std::string(platform::trimBoth(s)); }

// OPE_ENCRIP as the server gives it: a logical, a number or a text.
bool truthy(const Value& v) {
    if (v.isLogical()) return v.logical();
    if (v.isNumber()) return v.num() != 0;
    const std::string t = platform::cp1252Upper(trimmed(v.text()));
    return t == "T" || t == "1" || t == "S" || t == ".T.";
}

std::optional<std::vector<SqlRow>> query(xbase::Vm& vm, std::string_view sql) {
    auto access = sqlAccess(vm);
    if (!access) return std::nullopt;
    return access->rows(vm, kDataSource, sql);
}

bool execute(xbase::Vm& vm, std::string_view sql) {
    auto access = sqlAccess(vm);
    return access && access->execute(vm, kDataSource, sql);
}

std::string q(xbase::Vm& vm, std::string_view text) {
    auto access = sqlAccess(vm);
    return access ? access->quote(vm, kDataSource, text) : std::string("''");
}

// The program file's date as day/month/two-digit year, " / " and its time;
// its name + " sin Datos" when it cannot be listed.
std::string programRevision(const std::string& programFile) {
    const std::filesystem::path file = platform::resolvePath(programFile);
    struct stat st {};
    if (programFile.empty() || ::stat(file.c_str(), &st) != 0) return file.filename().string() + " sin Datos";
    std::tm tm{};
    ::localtime_r(&st.st_mtime, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d / %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The per-PC value "lIniSelEmp" of the configuration set "GETUSUARIO".
bool companyChoiceOfThisPc(xbase::Vm& vm, bool otherwise) {
    const kit::ZxSettings zx(vm);
    const auto rows = query(vm, "SELECT RTRIM(DAT_VALUE) AS DAT_VALUE,DAT_TYPE FROM ZXDATACNF WHERE DAT_GROUP=" +
                                    q(vm, "GETUSUARIO") + " AND DAT_MODE =" + q(vm, zx.text("cPcName")) +
                                    " AND DAT_NAME=" + q(vm, "LINISELEMP"));
    if (!rows || rows->empty() || rows->front().empty()) return otherwise;
    return textOf(rows->front()[0]).find('T') != std::string::npos;
}

// The running applications' names (script ZXGETTASK) into PC_APLTASK of
// this workstation's row, when the table has that column.
void recordWorkstationTasks(xbase::Vm& vm) {
    auto access = sqlAccess(vm);
    if (!access) return;
    const auto columns = access->columns(vm, kDataSource, "ZXPCLOG");
    if (!columns || std::find(columns->begin(), columns->end(), "PC_APLTASK") == columns->end()) return;
    const HookResult tasks = runScriptHook(vm, "ZXGETTASK", std::span<const Value>());
    std::string joined;
    if (tasks.value.isArray())
        for (const Value& t : tasks.value.array().items()) {
            const Value name = t.isArray() && !t.array().empty() ? t.array().at(1) : t;
            if (name.isText()) joined += (joined.empty() ? "" : "\r\n") + trimmed(name.text());
        }
    access->execute(vm, kDataSource, "UPDATE ZXPCLOG SET PC_APLTASK=" + q(vm, joined) + " WHERE PC_IP=" +
                                         q(vm, kit::ZxSettings(vm).text("cIpLocal")));
}

void recordLogin(xbase::Vm& vm) { runScriptHook(vm, "ZXPCLOGCREA", {Value::integer(1)}); }

// A registered function of an area above this one, when the program has it.
void callWhenPresent(xbase::Vm& vm, std::string_view name, std::initializer_list<Value> args) {
    if (vm.registry().has(name)) vm.call(name, args);
}

void sendWhenObject(xbase::Vm& vm, const Value& object, std::string_view message) {
    if (object.isObject()) vm.send(object, message);
}

Value columnFunction(Args& a, std::string_view column) {
    const std::string user = a.isText(1) ? std::string(a.text(1)) : kit::ZxSettings(a.vm()).text("cUsuario");
    return userColumn(a.vm(), user, column);
}

}  // namespace

std::optional<std::string> verifyUserPassword(xbase::Vm& vm, std::string_view user, std::string_view password) {
    const std::string typed = trimmed(user);
    const std::string typedPassword = trimmed(password);
    if (typed.empty()) return std::nullopt;
    const auto rows = query(vm, "SELECT OPE_NUMERO,OPE_NOMBRE,OPE_CLAVE,OPE_ENCRIP FROM ZXUSUARIOS WHERE OPE_NUMERO=" +
                                    q(vm, typed) + " OR OPE_NOMBRE=" + q(vm, typed) +
                                    " OR OPE_ENCRIP<>0 ORDER BY OPE_NUMERO");
    if (!rows) return std::nullopt;
    const std::string wanted = platform::cp1252Upper(typed);
    for (const SqlRow& row : *rows) {
        if (row.size() < 4) continue;
        const bool scrambled = truthy(row[3]);
        const std::string code = trimmed(textOf(row[0]));
        const std::string name = trimmed(scrambled ? scrambleText(textOf(row[1]), false) : textOf(row[1]));
        if (platform::cp1252Upper(code) != wanted && platform::cp1252Upper(name) != wanted) continue;
        const PasswordCheck check = checkPassword(textOf(row[2]), scrambled, typedPassword);
        if (!check.accepted) continue;
        if (check.rehash && kit::ZxSettings(vm).logical("lClaveRehash", true))
            if (auto hash = hashPassword(typedPassword))
                execute(vm, "UPDATE ZXUSUARIOS SET OPE_CLAVE=" + q(vm, *hash) + " WHERE OPE_NUMERO=" + q(vm, code));
        return code;
    }
    return std::nullopt;
}

bool validUsuario(xbase::Vm& vm, const Value& dialog, bool confirm) {
    LoginSession* s = currentLoginSession(vm);
    if (s == nullptr) return false;
    const std::string password = trimmed(s->password.text());
    if (!s->verifiedCode) {
        if (!confirm && password.empty()) return true;  // nothing typed yet: the field may be left
        s->verifiedCode = verifyUserPassword(vm, s->user.text(), password);
        if (!s->verifiedCode) {
            if (dialog.isObject()) {
                const Value tries = xbase::readData(vm, dialog, "nIntento");
                xbase::assignMember(vm, dialog, "nIntento", Value::integer(tries.isNumber() ? tries.int64() + 1 : 1));
            }
            kit::prompter().stop("Usuario o Clave incorrectos", kit::ZxSettings(vm).text("cZxSys"));
            return false;
        }
    }
    const HookResult script = runScriptHook(vm, "VALIDUSUARIO", {dialog, Value(confirm)});
    if (!script.found) {
        // Without the product's script a confirmed, checked login is accepted.
        if (confirm && dialog.isObject()) {
            const Value accept = xbase::readData(vm, dialog, "bAccept");
            if (accept.isBlock()) vm.eval(accept, {});
        }
        return true;
    }
    return hookVerdict(script);
}

Value userColumn(xbase::Vm& vm, std::string_view user, std::string_view column) {
    const std::string col = platform::cp1252Upper(trimmed(column));
    if (!isPlainSqlName(col)) return Value("");
    const auto rows = query(vm, "SELECT " + col + ",OPE_ENCRIP FROM ZXUSUARIOS WHERE OPE_NUMERO=" + q(vm, trimmed(user)) +
                                    " LIMIT 1");
    if (!rows || rows->empty() || rows->front().size() < 2) return Value("");
    const Value& v = rows->front()[0];
    if (!truthy(rows->front()[1]) || !v.isText() || isPasswordHash(v.text())) return v;
    return Value(scrambleText(v.text(), false));
}

bool getUsuario(xbase::Vm& vm, const LoginRequest& request) {
    const kit::ZxSettings zx(vm);
    zx.set("cExeRev", Value(programRevision(zx.text("cExe"))));
    zx.set("cIdTras", Value("GETUSER"));
    zx.logicalDefaulted("lIniSelEmp", true);

    // The installation's script may log in by itself (it decides when).
    const HookResult automatic = runScriptHook(vm, "GETUSUARIO_AUTO", std::span<const Value>());
    if (automatic.value.isLogical() && automatic.value.logical()) return true;

    zx.set("cGet_Usuario", Value(""));
    zx.set("cGet_Clave", Value(""));
    zx.set("lIniSelEmp", Value(companyChoiceOfThisPc(vm, zx.logical("lIniSelEmp", true))));
    zx.logicalDefaulted("lIniTracer", !zx.text("cFileToScr").empty());
    recordWorkstationTasks(vm);
    zx.set("aHorario", Value(xbase::Array::make()));
    zx.set("cShd", Value(""));
    const Value startDialog = zx.get("oDlgIni");
    sendWhenObject(vm, startDialog, "Hide");

    const auto anyUser = query(vm, "SELECT OPE_NOMBRE,OPE_CLAVE FROM ZXUSUARIOS LIMIT 1");
    if (!anyUser || anyUser->empty()) {
        if (request.showMessage) showMensajeErr(vm, mi(vm, "No hay Usuarios Registrados", 320));
        zx.set("cUsuario", Value("00"));
        runScriptHook(vm, "GETUSUARIO", {request.scriptArgument});
        recordLogin(vm);
        return false;
    }

    sendWhenObject(vm, startDialog, "End");
    int companies = 0;
    if (auto rows = query(vm, "SELECT COUNT(*) FROM ZXEMPRESA"); rows && !rows->empty() && !rows->front().empty())
        companies = static_cast<int>(rows->front()[0].num());

    const std::string pcName = zx.text("cPcName");
    try {
        platform::writeFileAtomic(platform::resolvePath("TEMP\\PCNAME"), pcName);
    } catch (const std::exception&) {
        // the computer's name is only a note for the scripts
    }
    LoginDialogRequest dialog;
    dialog.title = mi(vm, "Seguridad de Acceso ", 321) + " Servidor " + zx.text("cIp") + " PC:" + pcName + " SHD" +
                   zx.text("cShd");
    dialog.helpTopic = request.helpTopic;
    dialog.severalCompanies = companies > 1;
    dialog.revision = zx.text("cExeRev");
    LoginDialogResult result = runLoginDialog(vm, dialog);

    if (!result.accepted) {
        if (result.timedOut) callWhenPresent(vm, "MYSQLCHKCONN", {});
        showMensajeErr(vm, zx.text("cZxSys") + mi(vm, " será Cerrado "_w, 332));
        callWhenPresent(vm, "SALIR", {});
        return false;
    }

    recordLogin(vm);
    zx.set("cUsuario", Value(result.code));
    zx.set("cGet_Usuario", Value(trimmed(result.user)));
    zx.set("cGet_Clave", Value(trimmed(result.password)));
    wipeText(result.password);
    callWhenPresent(vm, "EVL_AUTO", {Value(true)});
    runScriptHook(vm, "GETUSUARIO", {request.scriptArgument});
    // The scripts have had the password: it stays nowhere.
    zx.set("cGet_Clave", Value(""));
    execute(vm, "UPDATE ZXUSUARIOS SET OPE_IP=" + q(vm, zx.text("cIpLocal")) + " WHERE OPE_NUMERO=" +
                    q(vm, zx.text("cUsuario")));

    if (zx.logical("lIniTracer", false) && zx.text("cFileToScr").empty()) zx.set("cFileToScr", Value("TRAZA\\TRAZA.TXT"));
    return true;
}

void registerUserLogin(xbase::Registry& reg) {
    reg.add("GETUSUARIO", [](Args& a) {
        LoginRequest r;
        r.showMessage = a.logical(1, false);
        if (a.isText(2)) r.helpTopic = std::string(a.text(2));
        if (a.has(3)) r.scriptArgument = a[3];
        a.ret(Value(getUsuario(a.vm(), r)));
    });
    reg.add("VALIDUSUARIO", [](Args& a) { a.ret(Value(validUsuario(a.vm(), a[1], a.logical(2, false)))); });
    reg.add("OPE_NOMBRE", [](Args& a) {
        a.ret(columnFunction(a, a.isText(2) ? a.text(2) : std::string_view("OPE_NOMBRE")));
    });
    reg.add("OPE_CARGO", [](Args& a) { a.ret(columnFunction(a, "OPE_CARGO")); });
    reg.add("OPE_CLAVE", [](Args& a) { a.ret(columnFunction(a, "OPE_CLAVE")); });
    reg.add("CLAVEDOS", [](Args& a) { a.ret(Value(kit::ZxSettings(a.vm()).text("cClaveDos"))); });
    reg.add("CLAVEWIN", [](Args& a) { a.ret(Value(kit::ZxSettings(a.vm()).text("cClaveWin"))); });
    reg.add("ZXCLAVEHASH", [](Args& a) {
        auto hash = a.isText(1) ? hashPassword(trimmed(a.text(1))) : std::nullopt;
        a.ret(Value(hash ? *hash : std::string()));
    });
}

}  // namespace zx::common
