// The shell as a person meets it, driven in the program's own process by
// key presses and mouse clicks on the real widgets of its offscreen
// windows: the login finished with Enter in "Clave" (the empty field shows
// nothing), the frame's menu bar (popups with nothing in them are
// disabled, every other entry does something), an application picked again
// neither grows the button bar nor opens a second welcome window, and the
// menu's "Salir" closes the frame and ends the program with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../kit/qt_app.h"
#include "db/connection_registry.h"
#include "kit/dialog_driver.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "program_start.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "support/demo_installation.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/vm.h"

namespace zx::shell {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString caption(const QAction* a) { return QString(a->text()).remove('&'); }

QAction* barEntry(QMenuBar* bar, const QString& text) {
    for (QAction* a : bar->actions())
        if (caption(a) == text) return a;
    return nullptr;
}

// A click on a menu bar entry (opens its popup, or runs it).
void clickEntry(QMenuBar* bar, QAction* entry) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
}

// A click on the entry of an open popup.
bool clickInPopup(QMenu* popup, const QString& text) {
    for (QAction* a : popup->actions())
        if (caption(a) == text) {
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
            return true;
        }
    return false;
}

int welcomeWindows(QMdiArea* area) {
    int n = 0;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->windowTitle() == "Bienvenida") ++n;
    return n;
}

// The demo installation copied into a work folder, naming the test
// server's databases; the program started in this process.
class ShellKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::copyDemoInstallation(work.path());
        test_support::pointDemoInstallation(work.path(), cfgName(), dataName());
        const auto& env = test::MariadbEnv::get();
        ::setenv("ZX_MYSQL_HOST", env.host.c_str(), 1);
        ::setenv("ZX_MYSQL_PORT", std::to_string(env.port).c_str(), 1);
        ::setenv("ZX_MYSQL_USER", env.user.c_str(), 1);
        ::setenv("ZX_MYSQL_PASSWORD", env.password.c_str(), 1);
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        script::ScriptProgram prog(vm, "ZXSETVAR");
        ASSERT_TRUE(prog.compile(slurp(work / "SCRIPT" / "ZXSETVAR.SCR"))) << prog.getError();
        fs::create_directories(work / "DARURAV");
        ASSERT_TRUE(prog.save((work / "DARURAV" / "ZXSETVAR.KWS").string()));
    }

    std::string cfgName() const { return dbs.config().name(); }
    std::string dataName() const { return dbs.company().name(); }

    // One start; `road` runs once the frame is ready and must end it.
    int run(const std::function<void(xbase::Vm&)>& road) {
        kit::test::qtApp();
        test_support::CurrentFolder here(work.path());
        kit::ScopedPrompter scope(prompts);
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        programs::MainOptions options;
        options.programFile = work.path() / "zxkvtv60_hrb";
        options.frameReady = [&](xbase::Vm& v) {
            frameReady = true;
            QTimer::singleShot(0, [&v, &road] {
                road(v);
                // A road that failed half way still ends the frame.
                const Value frame = kit::ZxSettings(v).get("oFrameZx");
                if (frame.isObject() && kit::peerOf(frame) != nullptr) v.send(frame, "End");
            });
        };
        const int code = programs::runMainProgram(vm, options);
        user = kit::ZxSettings(vm).text("cUsuario");
        db::closeAllConnections(vm);
        kit::resetKitState(vm);
        return code;
    }

    std::string query(const std::string& sql) {
        auto m = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, cfgName());
        if (mysql_query(m.get(), sql.c_str()) != 0) return "<error>";
        MYSQL_RES* r = mysql_store_result(m.get());
        MYSQL_ROW row = r != nullptr ? mysql_fetch_row(r) : nullptr;
        std::string out = row != nullptr && row[0] != nullptr ? row[0] : "<none>";
        if (r != nullptr) mysql_free_result(r);
        return out;
    }

    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    bool frameReady = false;
    std::string user;
    test::ZentrixDatabases dbs{false};
    test_support::TempFolder work{"zxkeys"};
};

// DEMO, Tab, demo, Enter: Enter in "Clave" finishes the login. The empty
// hidden field shows nothing; once typed, one mark per character.
TEST_F(ShellKeysTest, LoginFinishesWithEnterInClave) {
    ::unsetenv("ZX_DEMO_HEADLESS");
    kit::test::qtApp();
    QString shownEmpty = "<none>", shownTyped;
    bool userFieldHadFocus = false;
    kit::DialogScript login(120000);
    login.when("Seguridad de Acceso", [&](kit::DialogDriver& d) {
        auto* clave = qobject_cast<QLineEdit*>(d.require("cGetClave").widget());
        ASSERT_NE(clave, nullptr);
        shownEmpty = clave->displayText();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        userFieldHadFocus = focus == d.require("cGetUsuario").widget();
        QTest::keyClicks(focus, "DEMO");
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_EQ(focus, clave);
        QTest::keyClicks(focus, "demo");
        shownTyped = clave->displayText();
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const int code = run([](xbase::Vm&) {});
    EXPECT_TRUE(login.failures().empty()) << login.failures().front();
    EXPECT_TRUE(userFieldHadFocus);
    EXPECT_EQ(shownEmpty, QString());
    EXPECT_EQ(shownTyped.size(), 4);
    EXPECT_TRUE(frameReady) << prompts->transcriptText();
    EXPECT_EQ(user, "01");
    EXPECT_EQ(code, 0);
}

// The frame's menus and bar as the demo leaves them; the application
// picked twice; the help entries; then "Salir" from the menu bar.
TEST_F(ShellKeysTest, MenusBarAndSalir) {
    ::setenv("ZX_DEMO_HEADLESS", "1", 1);
    prompts->setFailureHandler([](const std::string&) {});
    std::map<QString, bool> enabled;
    int buttonsBefore = -1, buttonsAfter = -1, welcomeBefore = -1, welcomeAfter = -1;
    std::vector<std::string> helpBoxes;
    bool salirClosed = false;
    const int code = run([&](xbase::Vm& vm) {
        auto* frame = dynamic_cast<kit::FramedWindow*>(kit::peerOf(kit::ZxSettings(vm).get("oFrameZx")));
        ASSERT_NE(frame, nullptr);
        QMenuBar* bar = frame->menuBar();
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions()) enabled[caption(a)] = a->isEnabled();
        auto buttons = [&] { return static_cast<int>(vm.evalMacro("oZx:oBar:nBtnCount()").num()); };
        buttonsBefore = buttons();
        welcomeBefore = welcomeWindows(frame->mdiArea());

        // Aplicaciones > Gestión comercial, twice.
        for (int i = 0; i < 2; ++i) {
            QAction* apps = barEntry(bar, "Aplicaciones");
            ASSERT_NE(apps, nullptr);
            clickEntry(bar, apps);
            ASSERT_NE(apps->menu(), nullptr);
            ASSERT_TRUE(apps->menu()->isVisible());
            ASSERT_TRUE(clickInPopup(apps->menu(), platform::cp1252ToUtf8("Gesti\xF3n comercial").c_str()));
            kit::DialogDriver::settle();
            bar = frame->menuBar();
        }
        buttonsAfter = buttons();
        welcomeAfter = welcomeWindows(frame->mdiArea());

        // Every entry of "Ayuda" says something.
        QAction* help = barEntry(bar, "Ayuda");
        ASSERT_NE(help, nullptr);
        clickEntry(bar, help);
        ASSERT_TRUE(help->menu()->isVisible());
        std::vector<QString> entries;
        for (QAction* a : help->menu()->actions())
            if (!a->isSeparator()) entries.push_back(caption(a));
        help->menu()->hide();
        for (const QString& entry : entries) {
            const std::size_t before = prompts->transcript().size();
            clickEntry(bar, help);
            ASSERT_TRUE(clickInPopup(help->menu(), entry));
            kit::DialogDriver::settle();
            helpBoxes.push_back(prompts->transcript().size() > before
                                    ? prompts->transcript().back().prompt.title + "|" + prompts->transcript().back().prompt.text
                                    : "<nada>");
        }

        // "Salir": the frame closes.
        QAction* salir = barEntry(bar, "Salir");
        ASSERT_NE(salir, nullptr);
        // On a narrow screen the bar's last entries go behind its extension
        // button: a person clicks it, then the entry.
        auto* more = bar->findChild<QToolButton*>("qt_menubar_ext_button");
        if (more != nullptr && more->isVisible()) {
            // The button's popup waits in a loop of its own: the click on
            // "Salir" comes once it is open.
            bool picked = false;
            QTimer::singleShot(0, [&picked] {
                if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    picked = clickInPopup(popup, "Salir");
            });
            QTest::mouseClick(more, Qt::LeftButton);
            kit::DialogDriver::settle();
            ASSERT_TRUE(picked);
        } else {
            clickEntry(bar, salir);
        }
        salirClosed = kit::peerOf(kit::ZxSettings(vm).get("oFrameZx")) == nullptr;
    });
    ASSERT_TRUE(frameReady) << prompts->transcriptText();
    // Popups with nothing in them are disabled; the others open.
    for (const char* empty : {"Macros", "Transacciones", "Consultas", "Informes", "Otros"})
        EXPECT_FALSE(enabled[empty]) << empty;
    for (const char* full : {"Aplicaciones", "Fifcheros", "Procesos", "Ventana", "Ayuda", "Salir"})
        EXPECT_TRUE(enabled[full]) << full;
    // The bar is filled anew, the welcome window stays one.
    EXPECT_EQ(buttonsBefore, 3);
    EXPECT_EQ(buttonsAfter, 3);
    EXPECT_EQ(welcomeBefore, 1);
    EXPECT_EQ(welcomeAfter, 1);
    // Manual, the web, the mail and the about box: four boxes.
    ASSERT_EQ(helpBoxes.size(), 4u);
    EXPECT_NE(helpBoxes[0].find("ayuda"), std::string::npos) << helpBoxes[0];
    EXPECT_NE(helpBoxes[1].find("www.zentrix.example"), std::string::npos) << helpBoxes[1];
    EXPECT_NE(helpBoxes[2].find("ventas@zentrix.example"), std::string::npos) << helpBoxes[2];
    EXPECT_NE(platform::cp1252ToUtf8(helpBoxes[3]).find("Versión"), std::string::npos) << helpBoxes[3];
    EXPECT_TRUE(salirClosed);
    EXPECT_EQ(code, 0);
    // The user is marked inactive as the frame closes.
    EXPECT_EQ(query("SELECT OPE_ACTIVO FROM ZXUSUARIOS WHERE OPE_NUMERO='01'"), "0");
}

// The installation's layout ZXCLAVE.EDT places the access dialog's fields
// and button; the login by keys goes as before: DEMO, Tab, demo, Enter.
TEST_F(ShellKeysTest, LoginLaidOutByTheInstallationsLayout) {
    ::unsetenv("ZX_DEMO_HEADLESS");
    work.write("FORMS/ZXCLAVE.EDT",
               "TDIALOG|1|80|80|720|420|0|0|0|1|Acceso|.f.|\r\n"
               "TGET|5|60|100|170|22|16777215|0|0|1||.f.|\r\n"
               "TGET|10|100|100|170|22|16777215|0|0|1||.f.|\r\n"
               "TBTNBMP|5|150|100|80|24|0|0|0|1||.f.|\r\n");
    kit::test::qtApp();
    QPoint userAt, claveAt, enterAt;
    kit::DialogScript login(120000);
    login.when("Seguridad de Acceso", [&](kit::DialogDriver& d) {
        QWidget* usuario = d.require("cGetUsuario").widget();
        auto* clave = qobject_cast<QLineEdit*>(d.require("cGetClave").widget());
        ASSERT_NE(clave, nullptr);
        userAt = usuario->pos();
        claveAt = clave->pos();
        enterAt = d.require("Ingresar").widget()->pos();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, usuario);
        QTest::keyClicks(focus, "DEMO");
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_EQ(focus, clave);
        QTest::keyClicks(focus, "demo");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const int code = run([](xbase::Vm&) {});
    EXPECT_TRUE(login.failures().empty()) << login.failures().front();
    EXPECT_EQ(userAt, QPoint(100, 60));
    EXPECT_EQ(claveAt, QPoint(100, 100));
    EXPECT_EQ(enterAt, QPoint(100, 150));
    EXPECT_TRUE(frameReady) << prompts->transcriptText();
    EXPECT_EQ(user, "01");
    EXPECT_EQ(code, 0);
}

// Alt+M opens the macros pop-up of the frame's bar.
TEST_F(ShellKeysTest, AltMOpensTheMacros) {
    ::setenv("ZX_DEMO_HEADLESS", "1", 1);
    prompts->setFailureHandler([](const std::string&) {});
    // The first start makes and seeds the databases; then the installation
    // gets a macro.
    ASSERT_EQ(run([](xbase::Vm&) {}), 0) << prompts->transcriptText();
    query("INSERT INTO ZXMENU (MNU_MODULO, MNU_VERTIC, MNU_HORIZO, MNU_CODIGO, MNU_TITULO, MNU_ACCION, MNU_AYUDA, "
          "MNU_AUDITA) VALUES ('00', 'M', '001', 'MAC01', 'Macro de prueba', 'EJECUTAR(\"ACERCA\")', 'Una macro', 'N')");
    bool opened = false;
    std::vector<QString> entries;
    const int code = run([&](xbase::Vm& vm) {
        auto* frame = dynamic_cast<kit::FramedWindow*>(kit::peerOf(kit::ZxSettings(vm).get("oFrameZx")));
        ASSERT_NE(frame, nullptr);
        QMenuBar* bar = frame->menuBar();
        ASSERT_NE(bar, nullptr);
        QAction* macros = barEntry(bar, "Macros");
        ASSERT_NE(macros, nullptr);
        ASSERT_TRUE(macros->isEnabled());
        // The frame is the active window once the start's dialogs are gone.
        kit::DialogDriver::settle();
        QTest::keyClick(frame->widget(), Qt::Key_M, Qt::AltModifier);
        kit::DialogDriver::settle();
        opened = macros->menu() != nullptr && macros->menu()->isVisible();
        if (macros->menu() != nullptr) {
            for (QAction* a : macros->menu()->actions()) entries.push_back(caption(a));
            macros->menu()->hide();
        }
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(entries, std::vector<QString>{"Macro de prueba"});
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace zx::shell
