// The login against the schema's configuration database on the test server:
// the empty user table, the password check of plain, scrambled and hashed
// rows, the dialog answered by the test, and where the typed password may
// and may not be found afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/config_database_vm.h"
#include "support/temp_folder.h"

#include <QWidget>

#include "common/hooks_runner.h"
#include "common/password_hash.h"
#include "common/text_scrambler.h"
#include "common/user_login.h"
#include "kit/dialog_driver.h"
#include "platform/text_helpers.h"
#include "../kit/qt_app.h"

namespace zx::common {
namespace {

using xbase::Value;

constexpr const char* kPassword = "Secreta-77";

class Login : public ::testing::Test {
protected:
    test_support::WorkFolder work{"zxlogin"};
    test_support::ConfigDatabaseVm rt;
    std::string users;
    struct Run {
        std::string program;
        std::vector<Value> args;
        std::string typedPassword;  // oZx:cGet_Clave while the program ran
    };
    std::vector<Run> runs;
    std::unique_ptr<ScopedHookRunner> hooks;

    void SetUp() override {
        kit::test::qtApp();
        ASSERT_TRUE(rt.connected);
        users = "`" + rt.dbs.config().name() + "`.ZXUSUARIOS";
        hooks.reset();
    hooks = std::make_unique<ScopedHookRunner>([this](xbase::Vm& vm, std::string_view program, std::span<const Value> args) {
            runs.push_back({std::string(program), std::vector<Value>(args.begin(), args.end()),
                            kit::ZxSettings(vm).text("cGet_Clave")});
            return HookResult{};  // no product script here
        });
    }
    void TearDown() override { hooks.reset(); }

    kit::ZxSettings zx() { return kit::ZxSettings(rt.vm); }

    void user(std::string_view code, std::string_view name, std::string_view password, bool scrambled = false) {
        rt.sql("INSERT INTO " + users + " (OPE_NUMERO,OPE_NOMBRE,OPE_CLAVE,OPE_ENCRIP) VALUES ('" + std::string(code) +
               "','" + std::string(name) + "','" + std::string(password) + "'," + (scrambled ? "1" : "0") + ")");
    }
    void company(std::string_view code) {
        rt.sql("INSERT INTO `" + rt.dbs.config().name() + "`.ZXEMPRESA (EMP_CODIGO,EMP_NOMBRE) VALUES ('" +
               std::string(code) + "','Empresa " + std::string(code) + "')");
    }
    std::string storedPassword(std::string_view code) {
        return rt.value("SELECT OPE_CLAVE FROM " + users + " WHERE OPE_NUMERO = '" + std::string(code) + "'");
    }
    std::vector<std::string> programs() const {
        std::vector<std::string> out;
        for (const Run& r : runs) out.push_back(r.program);
        return out;
    }
};

TEST_F(Login, WithoutUsersTheScriptsRunAndTheAnswerIsFalse) {
    EXPECT_FALSE(rt.vm.call("GETUSUARIO", {Value(true)}).logical());
    EXPECT_EQ(programs(), (std::vector<std::string>{"GETUSUARIO_AUTO", "ZXGETTASK", "GETUSUARIO", "ZXPCLOGCREA"}));
    ASSERT_EQ(runs.back().args.size(), 1u);
    EXPECT_EQ(runs.back().args.front().num(), 1);  // the login record
    EXPECT_EQ(zx().text("cUsuario"), "00");
    EXPECT_EQ(zx().text("cIdTras"), "GETUSER");
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_NE(rt.boxTexts().front().find("No hay Usuarios Registrados"), std::string::npos);
}

TEST_F(Login, PasswordsOfEveryStoredKindAreChecked) {
    user("01", "PLANO", kPassword);
    user("02", scrambleText("CIFRADO", true), scrambleText(kPassword, true), true);
    user("03", "HASH", *hashPassword(kPassword));
    zx().set("lClaveRehash", Value(false));
    struct Case {
        const char* user;
        const char* password;
        const char* code;  // "" refused
    };
    for (const Case& c : {Case{"plano", kPassword, "01"}, Case{"01", kPassword, "01"}, Case{"PLANO", "secreta-77", ""},
                          Case{"cifrado", kPassword, "02"}, Case{"CIFRADO", "otra", ""}, Case{"hash", kPassword, "03"},
                          Case{"HASH", "", ""}, Case{"HASH", "Secreta-7", ""}, Case{"NADIE", kPassword, ""},
                          Case{"' OR '1'='1", "' OR '1'='1", ""}}) {
        const auto code = verifyUserPassword(rt.vm, c.user, c.password);
        EXPECT_EQ(code.value_or(""), c.code) << c.user << " / " << c.password;
    }
    EXPECT_EQ(storedPassword("01"), kPassword);  // left as it was: the setting is off
}

TEST_F(Login, AnOldRowIsStoredAgainAsAHash) {
    user("01", "PLANO", kPassword);
    user("02", scrambleText("CIFRADO", true), scrambleText(kPassword, true), true);
    ASSERT_TRUE(verifyUserPassword(rt.vm, "PLANO", kPassword));
    ASSERT_TRUE(verifyUserPassword(rt.vm, "CIFRADO", kPassword));
    for (const char* code : {"01", "02"}) {
        const std::string stored = storedPassword(code);
        EXPECT_TRUE(isPasswordHash(stored)) << stored;
        EXPECT_EQ(stored.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(verifyUserPassword(rt.vm, "PLANO", kPassword).value_or(""), "01");
    EXPECT_EQ(verifyUserPassword(rt.vm, "CIFRADO", kPassword).value_or(""), "02");
    EXPECT_FALSE(verifyUserPassword(rt.vm, "CIFRADO", "otra"));
    // The scrambled row's other texts still read through OPE_NOMBRE.
    EXPECT_EQ(platform::trimRight(rt.vm.call("OPE_NOMBRE", {Value("02")}).text()), "CIFRADO");
}

TEST_F(Login, TheDialogRefusesAWrongPasswordAndAcceptsTheRightOne) {
    user("07", "ANA", kPassword);
    company("0001");
    company("0002");
    zx().set("lTracerSql", Value(true));
    zx().set("cTrazaSql", Value("trazasql.txt"));
    // This workstation's choice of companies is off; the trace is not asked for.
    rt.sql("INSERT INTO `" + rt.dbs.config().name() +
           "`.ZXDATACNF (DAT_GROUP,DAT_MODE,DAT_NAME,DAT_VALUE,DAT_TYPE,DAT_LEN) "
           "VALUES ('GETUSUARIO','PC-PRUEBA','LINISELEMP','F','L',1)");
    auto& counter = rt.countStatements();
    bool severalEnabled = false;
    Value severalChosen;

    kit::DialogScript script;
    script.when("Seguridad de Acceso", [&](kit::DialogDriver& d) {
        severalEnabled = d.require("Seleccionar Empresas").widget()->isEnabled();
        severalChosen = d.value("Seleccionar Empresas");
        d.press("Traza ejecución");
        d.type("cGetUsuario", "ana");
        d.type("cGetClave", "equivocada");
        d.press("Ingresar");
        kit::DialogDriver::settle();
        EXPECT_TRUE(d.dialog().widget()->isVisible());  // still open after the refusal
        d.setValue("cGetClave", Value(std::string(kPassword)));
        d.press("Ingresar");
    });
    EXPECT_TRUE(rt.vm.call("GETUSUARIO").logical());
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_TRUE(severalEnabled);
    EXPECT_EQ(severalChosen.isLogical() && !severalChosen.logical(), true);
    EXPECT_FALSE(zx().logical("lIniSelEmp", true));
    EXPECT_EQ(zx().text("cFileToScr"), "TRAZA\\TRAZA.TXT");  // the trace was ticked

    EXPECT_EQ(zx().text("cUsuario"), "07");
    EXPECT_EQ(zx().text("cGet_Usuario"), "ana");
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_NE(rt.boxTexts().front().find("Usuario o Clave incorrectos"), std::string::npos);
    EXPECT_EQ(rt.value("SELECT OPE_IP FROM " + users + " WHERE OPE_NUMERO = '07'"), "10.0.0.7");

    // The scripts had the password while they ran; nothing keeps it after.
    std::size_t loginScripts = 0;
    for (const Run& r : runs) {
        if (r.program == "GETUSUARIO") {
            ++loginScripts;
            EXPECT_EQ(r.typedPassword, kPassword);
        }
    }
    EXPECT_EQ(loginScripts, 1u);
    EXPECT_EQ(zx().text("cGet_Clave"), "");
    for (const auto& [name, value] : xbase::valueList(rt.settings)) {
        if (value.isText()) {
            EXPECT_EQ(std::string(value.text()).find(kPassword), std::string::npos) << name;
        }
    }
    for (const std::string& sql : counter.statements) EXPECT_EQ(sql.find(kPassword), std::string::npos) << sql;
    const std::string trace = test_support::slurp(work.path() / "trazasql.txt");
    EXPECT_NE(trace.find("ZXUSUARIOS"), std::string::npos);
    EXPECT_EQ(trace.find(kPassword), std::string::npos);
    EXPECT_EQ(trace.find("equivocada"), std::string::npos);
}

TEST_F(Login, WithOneCompanyTheChoiceIsDisabledAndLeavingEndsTheLogin) {
    user("07", "ANA", kPassword);
    company("0001");
    bool severalEnabled = true;
    kit::DialogScript script;
    script.when("Seguridad de Acceso", [&](kit::DialogDriver& d) {
        severalEnabled = d.require("Seleccionar Empresas").widget()->isEnabled();
        d.press("Salir");
    });
    EXPECT_FALSE(rt.vm.call("GETUSUARIO").logical());
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_FALSE(severalEnabled);
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_NE(rt.boxTexts().front().find("Zentrix será Cerrado"), std::string::npos) << rt.boxTexts().front();
    EXPECT_EQ(rt.value("SELECT OPE_IP FROM " + users + " WHERE OPE_NUMERO = '07'"), "");
}

TEST_F(Login, TheAutomaticLoginIsAskedFirstWhateverTheSettings) {
    user("07", "ANA", kPassword);
    bool automatic = true;
    hooks.reset();
    hooks = std::make_unique<ScopedHookRunner>([&](xbase::Vm&, std::string_view program, std::span<const Value>) {
        runs.push_back({std::string(program), {}, ""});
        return program == "GETUSUARIO_AUTO" ? HookResult{true, Value(automatic)} : HookResult{};
    });
    // The script logs in by itself: no dialog, nothing else runs.
    zx().set("lLoginAuto", Value(false));
    EXPECT_TRUE(rt.vm.call("GETUSUARIO").logical());
    EXPECT_EQ(programs(), (std::vector<std::string>{"GETUSUARIO_AUTO"}));

    // It answers .F.: the dialog opens.
    runs.clear();
    automatic = false;
    bool dialogShown = false;
    kit::DialogScript script;
    script.when("Seguridad de Acceso", [&](kit::DialogDriver& d) {
        dialogShown = true;
        d.press("Salir");
    });
    EXPECT_FALSE(rt.vm.call("GETUSUARIO").logical());
    EXPECT_TRUE(dialogShown);
    ASSERT_FALSE(programs().empty());
    EXPECT_EQ(programs().front(), "GETUSUARIO_AUTO");
}

TEST_F(Login, TheKeyTextsAreSettings) {
    zx().set("cClaveDos", Value("abcdefgh"));
    EXPECT_EQ(std::string(rt.vm.call("CLAVEDOS").text()), "abcdefgh");
    EXPECT_EQ(std::string(rt.vm.call("CLAVEWIN").text()), "");
    const Value hash = rt.vm.call("ZXCLAVEHASH", {Value(kPassword)});
    EXPECT_TRUE(isPasswordHash(hash.text()));
    EXPECT_TRUE(checkPassword(hash.text(), false, kPassword).accepted);
}

}  // namespace
}  // namespace zx::common
