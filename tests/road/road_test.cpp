// The main road of a user on the demo installation, end to end: the main
// program started on a copy of the demo against empty databases (its
// product scripts create and seed them), the login typed into its dialog,
// the clients' list opened from the frame's menu, a client sought by a
// prefix with an accent, its record form changed and saved, a new client
// numbered by the incremental rule, a delete refused by a link and one
// allowed, and the exit. The database is then checked with SQL. The same
// road with the server killed in the middle of a save leaves nothing half
// written.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include "../kit/qt_app.h"
#include "db/connection_registry.h"
#include "kit/dialog_driver.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "program_start.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::road {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

// One query's rows as text, each row's columns joined by "|".
std::vector<std::string> rows(MYSQL* m, const std::string& utf8) {
    std::vector<std::string> out;
    const std::string sql = platform::utf8ToCp1252(utf8);
    if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        out.push_back(std::string("<error> ") + mysql_error(m));
        return out;
    }
    MYSQL_RES* r = mysql_store_result(m);
    if (r == nullptr) return out;
    const unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        std::string line;
        for (unsigned i = 0; i < n; ++i) line += (i ? "|" : "") + platform::cp1252ToUtf8(row[i] ? row[i] : "<null>");
        out.push_back(line);
    }
    mysql_free_result(r);
    return out;
}

std::string one(MYSQL* m, const std::string& utf8) {
    const auto r = rows(m, utf8);
    return r.empty() ? "<none>" : r.front();
}

// The frame's menu entry whose caption (without "&") is the text.
QAction* menuEntry(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* a : actions) {
        if (QString(a->text()).remove('&') == caption && a->menu() == nullptr) return a;
        if (a->menu() != nullptr) {
            // A pop-up is filled as it opens.
            Q_EMIT a->menu()->aboutToShow();
            QAction* inner = menuEntry(a->menu()->actions(), caption);
            Q_EMIT a->menu()->aboutToHide();
            if (inner != nullptr) return inner;
        }
    }
    return nullptr;
}

// The demo installation copied into a work folder, naming the databases of
// a server; the program started there with the login typed into its dialog.
class Installation {
public:
    Installation(const test::MariadbEnv& env, const std::string& config, const std::string& data) : env_(env) {
        const fs::path demo = fs::path(ZX_SOURCE_DIR) / "demo";
        const std::set<std::string> runState{"TEMP", "DARURAV", "run", "preview", "TRAZA", "MYSQL.MEM"};
        for (const fs::directory_entry& e : fs::directory_iterator(demo)) {
            const fs::path name = e.path().filename();
            if (runState.count(name.string()) != 0 || platform::cp1252Lower(name.extension().string()) == ".chk") continue;
            fs::copy(e.path(), work_.path() / name, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
        }
        fs::create_directories(work_ / "SCHEMA");
        fs::copy_file(test::zentrixSchemaPath(), work_ / "SCHEMA" / "zentrix.schema", fs::copy_options::overwrite_existing);
        work_.write("ZX/ODBC.INI", "[" + config + "]\r\nTYPE=MYSQL\r\nDATABASE=" + config + "\r\n\r\n[" + data +
                                       "]\r\nTYPE=MYSQL\r\nDATABASE=" + data + "\r\n");
        std::string ini = test_support::slurp(work_ / "ZENTRIX.INI");
        ini.replace(ini.find("DSNNAME=ZXDEMO"), 14, "DSNNAME=" + data);
        for (std::size_t p; (p = ini.find("ZXCONFIG32")) != std::string::npos;) ini.replace(p, 10, config);
        work_.write("ZENTRIX.INI", ini);
        compile("ZXSETVAR");
    }

    const fs::path& path() const { return work_.path(); }
    void write(const std::string& relative, const std::string& utf8) { work_.write(relative, platform::utf8ToCp1252(utf8)); }

    // One start: the road runs once the frame is ready; answers the exit code.
    int run(const std::function<void(xbase::Vm&)>& road, const std::function<void(xbase::Vm&)>& prepare = {}) {
        ::setenv("ZX_MYSQL_HOST", env_.host.c_str(), 1);
        ::setenv("ZX_MYSQL_PORT", std::to_string(env_.port).c_str(), 1);
        ::setenv("ZX_MYSQL_USER", env_.user.c_str(), 1);
        ::setenv("ZX_MYSQL_PASSWORD", env_.password.c_str(), 1);
        ::unsetenv("ZX_DEMO_HEADLESS");  // the login dialog shows
        kit::test::qtApp();
        test_support::CurrentFolder here(work_.path());
        kit::ScopedPrompter scope(prompts);
        kit::DialogScript login(20000);
        login.when("Seguridad de Acceso", [](kit::DialogDriver& d) {
            d.type("cGetUsuario", "DEMO");
            d.type("cGetClave", "demo");
            d.press("Ingresar");
        });
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        if (prepare) prepare(vm);
        programs::MainOptions options;
        options.programFile = work_.path() / "zxkvtv60_hrb";
        options.frameReady = [&](xbase::Vm& v) {
            frameReady = true;
            QTimer::singleShot(0, [&v, &road] {
                road(v);
                // Whatever the road left open, the frame ends.
                const Value frame = kit::ZxSettings(v).get("oFrameZx");
                if (frame.isObject() && kit::Window::of(frame) != nullptr) v.send(frame, "End");
            });
        };
        const int code = programs::runMainProgram(vm, options);
        loginFailures = login.failures();
        db::closeAllConnections(vm);
        kit::resetKitState(vm);
        return code;
    }

    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    std::vector<std::string> loginFailures;
    bool frameReady = false;

private:
    void compile(const std::string& program) {
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        script::ScriptProgram prog(vm, program);
        ASSERT_TRUE(prog.compile(test_support::slurp(work_ / "SCRIPT" / (program + ".SCR")))) << prog.getError();
        fs::create_directories(work_ / "DARURAV");
        ASSERT_TRUE(prog.save((work_ / "DARURAV" / (program + ".KWS")).string()));
    }

    test::MariadbEnv env_;
    test_support::TempFolder work_{"zxroad"};
};

// The steps of the road, each through what a user's action runs.
struct Road {
    xbase::Vm& vm;

    Value eval(std::string_view utf8) { return vm.evalMacro(platform::utf8ToCp1252(utf8)); }
    std::string text(std::string_view utf8) {
        const Value v = eval(utf8);
        return v.isText() ? platform::cp1252ToUtf8(v.text()) : "<not text>";
    }
    Value setting(std::string_view name) { return kit::ZxSettings(vm).get(name); }
    // Picks the frame's menu entry as a click would.
    bool menu(const char* caption) {
        auto* frame = dynamic_cast<kit::FramedWindow*>(kit::Window::of(setting("oFrameZx")));
        if (frame == nullptr || frame->menuBar() == nullptr) return false;
        QAction* entry = menuEntry(frame->menuBar()->actions(), QString::fromUtf8(caption));
        if (entry == nullptr) return false;
        entry->trigger();
        kit::DialogDriver::settle();
        return true;
    }
    // The list window's button as pressed; its answer.
    Value button(const Value& lbx, int n) {
        const Value v = vm.send(lbx, "RunAction", {Value::integer(n), Value(), Value(true)});
        kit::DialogDriver::settle();
        return v;
    }
    void grab(const Value& window, const char* env, int width, int height) {
        const char* file = std::getenv(env);
        kit::Window* w = kit::Window::of(window);
        if (file == nullptr || w == nullptr || w->widget() == nullptr) return;
        w->widget()->resize(width, height);
        kit::DialogDriver::settle();
        w->widget()->grab().save(QString::fromLocal8Bit(file), "PNG");
    }
};

// The transactions open on sessions of the two databases.
std::string openTransactionsOf(const test::ZentrixDatabases& dbs) {
    return "SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p "
           "ON p.ID = t.trx_mysql_thread_id WHERE p.DB IN ('" + dbs.config().name() + "', '" + dbs.company().name() + "')";
}

class RoadTest : public ::testing::Test {
protected:
    test::ZentrixDatabases dbs{false};
};

TEST_F(RoadTest, FromTheMenuToASavedClientAndOut) {
    Installation site(test::MariadbEnv::get(), dbs.config().name(), dbs.company().name());
    auto data = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, dbs.company().name());
    auto config = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, dbs.config().name());
    // The boxes of the road: the two delete confirmations, the refusal.
    site.prompts->expectYes("Borrar Registro").expectYes("Borrar Registro");
    // A box the road does not expect is a failure (it would also keep the
    // frame from closing).
    std::vector<std::string> unexpectedBoxes;
    site.prompts->setFailureHandler([&](const std::string& m) { unexpectedBoxes.push_back(m); });

    std::string sought, soughtCode, newCode, refusedCode, deletedCode, memoNumber;
    long long listRows = 0, openTransactions = -1, articleGrid = 0;
    const int code = site.run([&](xbase::Vm& vm) {
        Road r{vm};
        r.grab(r.setting("oFrameZx"), "ZX_ROAD_FRAME_PICTURE", 1000, 680);
        ASSERT_TRUE(r.menu("Clientes"));
        const Value lbx = r.setting("oLbx");
        ASSERT_TRUE(lbx.isObject());
        ASSERT_TRUE(vm.send(lbx, "lSqlOk").logical());
        listRows = static_cast<long long>(r.eval("oZx:oLbx:oCursor:RecCount()").num());

        // A client sought by the start of a surname with an accent.
        EXPECT_TRUE(vm.send(lbx, "DbSeek", {Value::integer(2), Value(platform::utf8ToCp1252("Ibá"))}).logical());
        sought = r.text("oZx:oLbx:oCursor:CLI_NOMBRE");
        soughtCode = r.text("oZx:oLbx:oCursor:CLI_CODIGO");
        r.grab(r.setting("oFrameZx"), "ZX_ROAD_LIST_PICTURE", 1000, 680);

        // Its record form: two fields and the memo changed, then saved.
        const Value form = r.button(lbx, 3);
        ASSERT_TRUE(form.isObject()) << r.text("oZx:cScriptErr") << site.prompts->transcriptText();
        EXPECT_EQ(r.eval("oCli:nOption").num(), 3);
        r.eval("oCli:CLI_TELEFO := '955 123 456'");
        r.eval("oCli:CLI_CIUDAD := 'Écija'");
        r.eval("oCli:aMemo[8] := 'Prefiere entregas por la mañana'");
        r.grab(r.setting("oFrameZx"), "ZX_ROAD_FORM_PICTURE", 1000, 680);
        EXPECT_TRUE(r.eval("oCli:Save()").logical());
        // The list shows the saved row.
        EXPECT_EQ(r.text("oZx:oLbx:oCursor:CLI_CODIGO"), soughtCode);
        EXPECT_EQ(r.text("AllTrim(oZx:oLbx:oCursor:CLI_CIUDAD)"), "Écija");

        // A new client, numbered by the incremental rule.
        ASSERT_TRUE(r.button(lbx, 1).isObject());
        EXPECT_EQ(r.eval("oCli:nOption").num(), 1);
        newCode = r.text("oCli:CLI_CODIGO");
        r.eval("oCli:CLI_NOMBRE := 'Quiñones Ruiz, Begoña'");
        r.eval("oCli:CLI_CIUDAD := 'Logroño'");
        EXPECT_TRUE(r.eval("oCli:Save()").logical());

        // A client an article refers to cannot go; one no article refers to does.
        ASSERT_TRUE(vm.send(lbx, "DbSeek", {Value::integer(1), Value("000001")}).logical());
        refusedCode = r.text("oZx:oLbx:oCursor:CLI_CODIGO");
        EXPECT_FALSE(r.button(lbx, 4).logical());
        ASSERT_TRUE(vm.send(lbx, "DbSeek", {Value::integer(1), Value("000299")}).logical());
        deletedCode = r.text("oZx:oLbx:oCursor:CLI_CODIGO");
        EXPECT_TRUE(r.button(lbx, 4).logical());

        // The articles' list and an article's form with its field grid.
        EXPECT_TRUE(r.menu("Artículos"));
        const Value articles = r.setting("oLbx");
        if (articles.isObject() && &articles.object() != &lbx.object()) {
            EXPECT_EQ(r.eval("oZx:oLbx:oCursor:RecCount()").num(), 150);
            EXPECT_TRUE(r.button(articles, 3).isObject());
            articleGrid = static_cast<long long>(r.eval(
                "IIF(VALTYPE(oArt:aScrollGets) == 'A' .AND. LEN(oArt:aScrollGets) > 0, LEN(oArt:aScrollGets[1]:aData), -1)").num());
            r.eval("oArt:Close()");
        }

        openTransactions = std::atoll(one(data.get(), openTransactionsOf(dbs)).c_str());
        // The exit sequence, as the bar's exit button runs it.
        r.eval("EJECUTAR('ZXFIN', .T.)");
    });
    EXPECT_EQ(code, 0) << site.prompts->transcriptText();
    EXPECT_TRUE(unexpectedBoxes.empty()) << unexpectedBoxes.front();
    EXPECT_TRUE(site.frameReady);
    EXPECT_TRUE(site.loginFailures.empty()) << site.loginFailures.front();
    EXPECT_EQ(listRows, 300);
    EXPECT_EQ(articleGrid, 6);

    // The client sought: the first name beginning with the prefix, in list order.
    EXPECT_EQ(sought.substr(0, 4), "Ibá") << sought;
    EXPECT_EQ(one(data.get(), "SELECT CLI_CODIGO FROM CLIENTES WHERE CLI_NOMBRE LIKE 'Ibá%' ORDER BY CLI_NOMBRE LIMIT 1"),
              soughtCode);
    EXPECT_EQ(one(data.get(), "SELECT CLI_TELEFO, CLI_CIUDAD FROM CLIENTES WHERE CLI_CODIGO='" + soughtCode + "'"),
              "955 123 456|Écija");
    memoNumber = one(data.get(), "SELECT CLI_NUMMEM FROM CLIENTES WHERE CLI_CODIGO='" + soughtCode + "'");
    EXPECT_EQ(rows(data.get(), "SELECT MEM_NUMERO, MEM_MEMO FROM ZXMEMOEMP"),
              std::vector<std::string>{memoNumber + "|Prefiere entregas por la mañana"});
    // The new client took the next zero-filled code.
    EXPECT_EQ(newCode, "000301");
    EXPECT_EQ(one(data.get(), "SELECT CLI_NOMBRE, CLI_CIUDAD FROM CLIENTES WHERE CLI_CODIGO='000301'"),
              "Quiñones Ruiz, Begoña|Logroño");
    // The refused delete kept the client and its article; the other went.
    EXPECT_EQ(refusedCode, "000001");
    EXPECT_EQ(deletedCode, "000299");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO='000001'"), "1");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ARTICULOS WHERE ART_CODCLI='000001'"), "1");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO='000299'"), "0");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES"), "300");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ARTICULOS"), "150");
    bool refusalShown = false;
    for (const auto& e : site.prompts->transcript())
        refusalShown |= platform::cp1252ToUtf8(e.prompt.text).find("tiene registros relacionados en") != std::string::npos &&
                        platform::cp1252ToUtf8(e.prompt.text).find("ARTICULOS") != std::string::npos;
    EXPECT_TRUE(refusalShown) << site.prompts->transcriptText();
    // One audit row per event, in order.
    EXPECT_EQ(rows(config.get(), "SELECT AUD_EVENTO, AUD_TABLA, AUD_CLAVE, AUD_USUARI FROM ZXAUDITORIA ORDER BY AUD_NUMERO"),
              (std::vector<std::string>{"DMOD|CLIENTES|" + soughtCode + "|01", "DINC|CLIENTES|000301|01",
                                        "DELI|CLIENTES|000299|01"}));
    // Nothing left open or locked.
    EXPECT_EQ(openTransactions, 0);
    EXPECT_EQ(one(data.get(), openTransactionsOf(dbs)), "0");
    for (const std::string& name : {dbs.config().name(), dbs.company().name()})
        EXPECT_TRUE(rows(data.get(), "SHOW OPEN TABLES FROM `" + name + "` WHERE In_use > 0").empty()) << name;
}

// A private server for this test alone, which the test kills and restarts.
class PrivateServer {
public:
    PrivateServer() {
        dir_ = fs::temp_directory_path() / ("zxroad-db-" + std::to_string(::getpid()));
        env_ = dir_.string() + ".env";
        ok_ = script({"start", "--dir", dir_.string(), "--env-file", env_, "--fresh"});
    }
    ~PrivateServer() { script({"stop", "--dir", dir_.string(), "--env-file", env_, "--remove"}); }
    bool ok() const { return ok_; }
    test::MariadbEnv env() const { return test::MariadbEnv::fromFile(env_); }
    void kill() {
        const std::string pid = test_support::slurp(dir_ / "mariadbd.pid");
        if (const long p = std::atol(pid.c_str()); p > 1) ::kill(static_cast<pid_t>(p), SIGKILL);
        for (int i = 0; i < 100 && fs::exists(dir_ / "mariadbd.pid"); ++i) ::usleep(50000);
    }
    bool restart() { return script({"start", "--dir", dir_.string(), "--env-file", env_}); }

private:
    static bool script(std::vector<std::string> args) {
        args.insert(args.begin(), (fs::path(ZX_SOURCE_DIR) / "scripts" / "mariadb.sh").string());
        args.insert(args.begin(), "bash");
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("bash", argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    fs::path dir_;
    std::string env_;
    bool ok_ = false;
};

TEST(RoadServerKilled, ASaveCutBetweenTwoStatementsLeavesNothingHalfWritten) {
    PrivateServer server;
    ASSERT_TRUE(server.ok());
    const test::MariadbEnv env = server.env();
    auto admin = test::connectMysql(env, test::Transport::Socket);
    ASSERT_TRUE(admin);
    for (const char* sql : {"CREATE DATABASE zxroadcfg", "CREATE DATABASE zxroaddat"})
        ASSERT_EQ(mysql_query(admin.get(), sql), 0) << mysql_error(admin.get());
    admin.reset();
    Installation site(env, "zxroadcfg", "zxroaddat");
    site.prompts->setFailureHandler([](const std::string&) {});
    // The audit script runs after the row is written and before the commit:
    // here the server dies.
    site.write("SCRIPT/AUDITORIA.SCR", "FUNCTION Auditoria(cEvento, cTabla, cClave, oForm)\r\n"
                                       "   IF cEvento $ 'DINC,DMOD'\r\n      CORTARSERVIDOR()\r\n   ENDIF\r\nRETURN .T.\r\n");
    bool saved = true;
    const int code = site.run(
        [&](xbase::Vm& vm) {
            Road r{vm};
            ASSERT_TRUE(r.menu("Clientes"));
            const Value lbx = r.setting("oLbx");
            ASSERT_TRUE(lbx.isObject());
            ASSERT_TRUE(vm.send(lbx, "DbSeek", {Value::integer(1), Value("000007")}).logical());
            ASSERT_TRUE(r.button(lbx, 3).isObject());
            r.eval("oCli:CLI_NOMBRE := 'Nombre a medio grabar'");
            r.eval("oCli:CLI_TELEFO := '000'");
            r.eval("oCli:aMemo[8] := 'Memo huérfano'");
            saved = r.eval("oCli:Save()").logical();
        },
        [&](xbase::Vm& vm) {
            vm.registry().add("CORTARSERVIDOR", [&server](xbase::Args& a) {
                server.kill();
                a.ret(Value(true));
            });
        });
    (void)code;
    EXPECT_FALSE(saved);
    ASSERT_TRUE(server.restart());
    auto data = test::connectMysql(server.env(), test::Transport::Socket, "zxroaddat");
    ASSERT_TRUE(data);
    EXPECT_NE(one(data.get(), "SELECT CLI_NOMBRE FROM CLIENTES WHERE CLI_CODIGO='000007'"), "Nombre a medio grabar");
    EXPECT_EQ(one(data.get(), "SELECT CLI_NUMMEM, CLI_TELEFO <> '000' FROM CLIENTES WHERE CLI_CODIGO='000007'"), "0|1");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ZXMEMOEMP"), "0");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES"), "300");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
}

}  // namespace
}  // namespace zx::road
