// The main road of a user on the demo installation, end to end, driven
// only by what a person does: the main program started on a plain copy of
// the demo against empty databases (its product scripts create and seed
// them); the login typed into its dialog; the clients' list opened from the
// frame's menu with the keyboard; a client found by a prefix with an accent
// in the list's find window and opened with Enter; two of its fields typed
// over and saved with F10; a new client included with the list's button,
// refused with an empty name and saved once named; a delete refused by a
// link and one allowed; an article changed through its field grid; Salir
// from the menu and the program's exit code. Only the windows are read on
// the way (titles, field texts, the grid's cells); the database is checked
// with SQL at the end. The same start with the server killed in the middle
// of a save leaves nothing half written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "../kit/qt_app.h"
#include "db/connection_registry.h"
#include "kit/dialog.h"
#include "kit/dialog_driver.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "program_start.h"
#include "screen.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "support/mariadb_env.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "walk.h"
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

// The program must come back from its start with an exit code: a start
// that ends the process from inside (exit() from an event handler) would
// otherwise end the test with the program's code as if it had passed.
struct StartInProgress {
    static inline const kit::ScriptedPrompter* prompts = nullptr;
    static inline const Walk* walk = nullptr;
    static inline bool running = false;
    static void guardExit() {
        static const bool installed = [] {
            std::atexit([] {
                if (!running) return;
                std::fprintf(stderr, "\nEl programa terminó el proceso desde dentro (exit) en vez de volver de su "
                                     "arranque con un código de salida.\n");
                if (walk != nullptr)
                    std::fprintf(stderr, "Paso en curso: «%s»\n%s\n", walk->step().c_str(), walk->failureText().c_str());
                if (prompts != nullptr)
                    std::fprintf(stderr, "Mensajes mostrados:\n%s\n", platform::cp1252ToUtf8(prompts->transcriptText()).c_str());
                std::fflush(stderr);
                std::_Exit(3);
            });
            return true;
        }();
        (void)installed;
    }
};

// The windows shown and where the keys go, for the message of a step that
// did not come about.
std::string describeScreen() {
    std::string out;
    for (QWidget* w : shownWindows()) {
        out += "«" + utf8(titleOf(w)) + "»" + (w->isActiveWindow() ? " (activa)" : "");
        for (QWidget* grid : gridsIn(w)) out += " [fila: " + readGrid(grid).text() + "]";
        out += " ";
    }
    QWidget* f = focused();
    out += "; foco: " + (f == nullptr ? std::string("ninguno")
                                      : std::string(f->metaObject()->className()) + " de «" + utf8(titleOf(windowOf(f))) + "»");
    // Where that widget sits, up to its window.
    for (QWidget* w = f != nullptr ? f->parentWidget() : nullptr; w != nullptr && !w->isWindow(); w = w->parentWidget())
        out += std::string(" < ") + w->metaObject()->className();
    if (QWidget* popup = QApplication::activePopupWidget()) out += "; menú abierto: " + utf8(popup->windowTitle());
    return out;
}

// How the demo installation reaches the work folder.
enum class Copy {
    // As an installer or "cp -r" copies a folder: every file, a link copied
    // as a link. Only what the program itself makes as it runs (the
    // folder's own ignore list) stays behind.
    Plain,
    // The same, with the schema of this build put in place of the links.
    WithBuildSchema,
};

// The demo installation copied into a work folder, naming the databases of
// a server; the program started there.
class Installation {
public:
    Installation(const test::MariadbEnv& env, const std::string& config, const std::string& data, Copy copy)
        : env_(env) {
        const fs::path demo = fs::path(ZX_SOURCE_DIR) / "demo";
        const std::set<std::string> runState{"TEMP", "DARURAV", "run", "preview", "TRAZA", "MYSQL.MEM"};
        for (const fs::directory_entry& e : fs::directory_iterator(demo)) {
            const fs::path name = e.path().filename();
            if (runState.count(name.string()) != 0 || platform::cp1252Lower(name.extension().string()) == ".chk") continue;
            fs::copy(e.path(), work_.path() / name,
                     fs::copy_options::recursive |
                         (copy == Copy::Plain ? fs::copy_options::copy_symlinks : fs::copy_options::skip_symlinks));
        }
        if (copy == Copy::WithBuildSchema) {
            fs::create_directories(work_ / "SCHEMA");
            fs::copy_file(test::zentrixSchemaPath(), work_ / "SCHEMA" / "zentrix.schema",
                          fs::copy_options::overwrite_existing);
        }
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

    // One start walked by a person from the login on: the walk starts with
    // the program and must bring it to its end; answers the exit code.
    int walk(Walk& walk) {
        StartInProgress::walk = &walk;
        return start([&walk](xbase::Vm& vm, programs::MainOptions&) {
            walk.onStop([&vm] { closeEverything(vm); });
            walk.describeWith(describeScreen);
            walk.start();
        });
    }

    // One start: the login typed into its dialog, then the road runs once
    // the frame is ready; answers the exit code.
    int run(const std::function<void(xbase::Vm&)>& road, const std::function<void(xbase::Vm&)>& prepare = {}) {
        kit::test::qtApp();
        kit::DialogScript login(20000);
        login.when("Seguridad de Acceso", [](kit::DialogDriver& d) {
            d.type("cGetUsuario", "DEMO");
            d.type("cGetClave", "demo");
            d.press("Ingresar");
        });
        const int code = start([&](xbase::Vm& vm, programs::MainOptions& options) {
            if (prepare) prepare(vm);
            options.frameReady = [&](xbase::Vm& v) {
                frameReady = true;
                QTimer::singleShot(0, [&v, &road] {
                    road(v);
                    // Whatever the road left open, the frame ends.
                    const Value frame = kit::ZxSettings(v).get("oFrameZx");
                    if (frame.isObject() && kit::Window::of(frame) != nullptr) v.send(frame, "End");
                });
            };
        });
        loginFailures = login.failures();
        return code;
    }

    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    std::vector<std::string> loginFailures;
    bool frameReady = false;

private:
    int start(const std::function<void(xbase::Vm&, programs::MainOptions&)>& before) {
        ::setenv("ZX_MYSQL_HOST", env_.host.c_str(), 1);
        ::setenv("ZX_MYSQL_PORT", std::to_string(env_.port).c_str(), 1);
        ::setenv("ZX_MYSQL_USER", env_.user.c_str(), 1);
        ::setenv("ZX_MYSQL_PASSWORD", env_.password.c_str(), 1);
        ::unsetenv("ZX_DEMO_HEADLESS");  // the login dialog shows
        kit::test::qtApp();
        test_support::CurrentFolder here(work_.path());
        kit::ScopedPrompter scope(prompts);
        xbase::Vm vm;
        programs::ProgramRuntime runtime(vm);
        programs::MainOptions options;
        options.programFile = work_.path() / "zxkvtv60_hrb";
        options.frameReady = [this](xbase::Vm&) { frameReady = true; };
        before(vm, options);
        StartInProgress::guardExit();
        StartInProgress::prompts = prompts.get();
        StartInProgress::running = true;
        const int code = programs::runMainProgram(vm, options);
        StartInProgress::running = false;
        StartInProgress::walk = nullptr;
        StartInProgress::prompts = nullptr;
        db::closeAllConnections(vm);
        kit::resetKitState(vm);
        return code;
    }

    // A walk that stopped early leaves windows open: every pop-up and
    // dialog is closed and the frame ended, so the start comes back.
    static void closeEverything(xbase::Vm& vm) {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QCoreApplication::processEvents();
            if (QApplication::activePopupWidget() == popup) break;
        }
        for (kit::Window* w : kit::livePeers(vm))
            if (auto* d = dynamic_cast<kit::Dialog*>(w); d != nullptr && d->running() && !d->embedded()) d->destroy();
        QCoreApplication::processEvents();
        const Value frame = kit::ZxSettings(vm).get("oFrameZx");
        if (frame.isObject() && kit::Window::of(frame) != nullptr && !kit::Window::of(frame)->destroyed())
            vm.send(frame, "End");
        QCoreApplication::processEvents();
        // A window that refuses to close (a changed record asks, and nobody
        // answers Yes) is torn down.
        if (frame.isObject() && kit::Window::of(frame) != nullptr && !kit::Window::of(frame)->destroyed())
            kit::destroyAllWindows(vm);
    }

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

// Steps done through the program's objects, for the start whose server dies
// in the middle of a save.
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
};


// A person at the screen: where things are, and the steps of the road that
// look at them, each added to the walk.
class Person {
public:
    Person(Walk& walk, kit::ScriptedPrompter& prompts) : walk_(walk), prompts_(prompts) {}

    // ---- looking ------------------------------------------------------------------------

    // The frame: the shown top-level window with a menu bar.
    static QWidget* frame() {
        for (QWidget* w : shownWindows())
            if (w->isWindow() && menuBarOf(w) != nullptr) return w;
        return nullptr;
    }
    // A window shown now whose title contains the text and that is not one
    // of those given.
    static QWidget* windowOtherThan(const QString& title, std::initializer_list<const QWidget*> others) {
        for (QWidget* w : shownWindows()) {
            if (!titleOf(w).contains(title, Qt::CaseInsensitive)) continue;
            bool other = true;
            for (const QWidget* o : others) other = other && o != w;
            if (other) return w;
        }
        return nullptr;
    }
    static QWidget* gridOf(QWidget* window) {
        const auto grids = gridsIn(window);
        return grids.empty() ? nullptr : grids.front();
    }
    static bool hasFocus(QWidget* w) {
        QWidget* f = focused();
        return w != nullptr && f != nullptr && (f == w || w->isAncestorOf(f));
    }
    static std::string fieldText(QWidget* window, const char* label) {
        QLineEdit* e = fieldBeside(window, QString::fromUtf8(label));
        return e == nullptr ? "<sin campo " + std::string(label) + ">" : utf8(shownText(e).trimmed());
    }
    static bool shown(const QPointer<QWidget>& w) { return w && w->isVisible(); }
    // Where the keys go now, for messages.
    static std::string describeFocus() {
        QWidget* f = focused();
        if (f == nullptr) return "ninguna parte";
        return std::string(f->metaObject()->className()) + " «" + utf8(shownText(f)) + "» de la ventana «" +
               utf8(titleOf(windowOf(f))) + "»";
    }

    // ---- doing ---------------------------------------------------------------------------

    void then(const std::string& name, std::function<void()> action) { walk_.then(name, std::move(action)); }
    void waitFor(const std::string& name, std::function<bool()> ready,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        walk_.waitFor(name, std::move(ready), limit);
    }
    void stop(const std::string& why) { walk_.stop(why); }

    // Needs something to go on; stops the walk when it is missing.
    template <typename T>
    T* need(T* thing, const std::string& what) {
        if (thing == nullptr) stop("no se ve " + what);
        return thing;
    }

    // A click on the grid's highlighted row, so keys reach it (nothing when
    // it has the focus already).
    void focusGrid(QWidget* grid, std::size_t column = 0) {
        if (grid == nullptr || hasFocus(grid)) return;
        const auto reading = readGrid(grid);
        const QPoint at = currentRowPoint(grid, reading.headers.size() <= column ? std::string() : reading.headers.at(column));
        click(static_cast<QAbstractScrollArea*>(grid)->viewport(), at);
        if (!hasFocus(grid)) stop("la rejilla no toma el foco con un clic; el foco está en " + describeFocus());
    }

    // A field typed over: a click into it, Home, Ctrl+Y (the rest of the
    // field out), the new text.
    void typeOver(QWidget* window, const char* label, const char* text) {
        QLineEdit* field = need(fieldBeside(window, QString::fromUtf8(label)), std::string("el campo ") + label);
        if (field == nullptr) return;
        click(field, QPoint(4, field->height() / 2));
        if (!hasFocus(field)) return stop(std::string("el campo ") + label + " no toma el foco con un clic");
        press(Qt::Key_Home);
        press(Qt::Key_Y, Qt::ControlModifier);
        type(QString::fromUtf8(text));
        EXPECT_EQ(utf8(shownText(field).trimmed()), text) << "el campo " << label << " tras escribir";
    }

    // Alt and the underlined letter of a pop-up of the frame's menu, the
    // arrows down to an entry and Enter.
    void pickFromMenu(const char* popup, const char* entry) {
        const QString popupCaption = QString::fromUtf8(popup);
        const QString entryCaption = QString::fromUtf8(entry);
        auto popupMenu = std::make_shared<QPointer<QMenu>>();
        then(std::string("Alt y la letra de ") + popup, [this, popupCaption, popupMenu, popup] {
            QMenuBar* bar = need(menuBarOf(frame()), "la barra de menú del marco");
            if (bar == nullptr) return;
            QAction* action = nullptr;
            for (QAction* a : bar->actions())
                if (menuCaption(a->text()).compare(popupCaption, Qt::CaseInsensitive) == 0) action = a;
            if (action == nullptr || action->menu() == nullptr)
                return stop(std::string("no hay menú ") + popup + ": " + describeMenu(bar));
            if (!action->isEnabled()) return stop(std::string("el menú ") + popup + " está inactivo");
            const QChar letter = mnemonicOf(action->text());
            if (letter.isNull()) return stop(std::string("el menú ") + popup + " no tiene letra subrayada");
            *popupMenu = action->menu();
            press(static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
        });
        waitFor(std::string("se abre el menú ") + popup,
                [popupMenu] { return *popupMenu && openPopup() == popupMenu->data(); }, std::chrono::seconds(5));
        then(std::string("flechas hasta ") + entry + " y Enter", [this, popupMenu, entryCaption, entry] {
            QMenu* menu = openPopup();
            if (menu == nullptr) return stop("el menú se cerró");
            const qsizetype tries = menu->actions().size() + 1;
            for (qsizetype i = 0; i < tries; ++i) {
                QAction* active = menu->activeAction();
                if (active != nullptr && menuCaption(active->text()).compare(entryCaption, Qt::CaseInsensitive) == 0) {
                    press(Qt::Key_Return);
                    return;
                }
                press(Qt::Key_Down);
            }
            std::string items;
            for (QAction* a : menu->actions()) items += " [" + utf8(a->text()) + (a->isEnabled() ? "" : " inactivo") + "]";
            stop(std::string("las flechas no llegan a ") + entry + ":" + items);
        });
    }

    // A top-level entry of the frame's bar (one without a pop-up): Alt and
    // its letter when no other entry shares it, else through the bar with
    // the arrows from the first pop-up.
    void pickFromBar(const char* entry) {
        const QString caption = QString::fromUtf8(entry);
        then(std::string("la entrada ") + entry + " de la barra del menú", [this, caption, entry] {
            QMenuBar* bar = need(menuBarOf(frame()), "la barra de menú del marco");
            if (bar == nullptr) return;
            QAction* target = nullptr;
            for (QAction* a : bar->actions())
                if (menuCaption(a->text()).compare(caption, Qt::CaseInsensitive) == 0) target = a;
            if (target == nullptr) return stop(std::string("no hay ") + entry + " en la barra: " + describeMenu(bar));
            const QChar letter = mnemonicOf(target->text());
            int sharing = 0;
            QAction* first = nullptr;
            for (QAction* a : bar->actions()) {
                if (a->isSeparator() || !a->isVisible()) continue;
                if (mnemonicOf(a->text()) == letter) ++sharing;
                if (first == nullptr && a->isEnabled() && a->menu() != nullptr && !mnemonicOf(a->text()).isNull())
                    first = a;
            }
            if (!letter.isNull() && sharing == 1) return press(static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
            if (first == nullptr) return stop("no hay menú por el que entrar en la barra");
            press(static_cast<Qt::Key>(mnemonicOf(first->text()).unicode()), Qt::AltModifier);
            for (int i = 0; i < bar->actions().size() + 1; ++i) {
                if (bar->activeAction() == target) return press(Qt::Key_Return);
                press(Qt::Key_Right);
            }
            stop(std::string("las flechas de la barra no llegan a ") + entry + ": " + describeMenu(bar));
        });
    }

    // A list button clicked, with the boxes it will ask queued first.
    void clickButton(const QPointer<QWidget>& window, const char* caption) {
        QAbstractButton* b = need(buttonShowing(window.data(), QString::fromUtf8(caption)),
                                  std::string("el botón ") + caption);
        if (b == nullptr) return;
        if (!b->isEnabled()) return stop(std::string("el botón ") + caption + " está inactivo");
        click(b);
    }

    // The boxes shown since a point of the transcript, one line each.
    std::string boxesSince(std::size_t from) const {
        std::string out;
        const auto& t = prompts_.transcript();
        for (std::size_t i = from; i < t.size(); ++i)
            out += "[" + platform::cp1252ToUtf8(t[i].prompt.title) + "] " + platform::cp1252ToUtf8(t[i].prompt.text) + "\n";
        return out;
    }
    std::size_t boxCount() const { return prompts_.transcript().size(); }

private:
    Walk& walk_;
    kit::ScriptedPrompter& prompts_;
};

bool containsNoCase(const std::string& text, const std::string& part) {
    return QString::fromUtf8(text).contains(QString::fromUtf8(part), Qt::CaseInsensitive);
}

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
    Installation site(test::MariadbEnv::get(), dbs.config().name(), dbs.company().name(), Copy::Plain);
    auto data = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, dbs.company().name());
    auto config = test::connectMysql(test::MariadbEnv::get(), test::Transport::Socket, dbs.config().name());
    // A box the road does not expect is a failure (it would also keep the
    // frame from closing); the boxes it expects are queued as it goes.
    std::vector<std::string> unexpectedBoxes;
    Walk walk(std::chrono::seconds(240));
    // (Boxes asked while a stopped walk closes what is open are its echo.)
    site.prompts->setFailureHandler([&](const std::string& m) {
        if (!walk.stopped()) unexpectedBoxes.push_back(m);
    });
    Person p(walk, *site.prompts);
    // What the person saw on the way.
    QPointer<QWidget> login, frame, clients, form, articles;
    std::string soughtName, soughtCode, newCode, articleCode;
    std::size_t boxesBefore = 0;

    // ---- the login: DEMO, Tab, demo, Enter ------------------------------------------------
    p.waitFor("se muestra el acceso con el foco en Usuario", [&] {
        login = shownWindow("Seguridad de Acceso");
        return login && login->isActiveWindow() && qobject_cast<QLineEdit*>(focused()) != nullptr &&
               windowOf(focused()) == login;
    }, std::chrono::seconds(60));
    p.then("foto del acceso", [&] { savePicture(login, "ZX_ROAD_LOGIN_PICTURE"); });
    p.then("DEMO y Tab", [&] {
        type("DEMO");
        press(Qt::Key_Tab);
        auto* key = qobject_cast<QLineEdit*>(focused());
        if (key == nullptr || key->echoMode() == QLineEdit::Normal) return p.stop("Tab no lleva a la Clave");
        EXPECT_EQ(utf8(key->displayText()), "") << "la Clave vacía muestra caracteres antes de escribir";
    });
    p.then("demo y Enter", [&] {
        type("demo");
        press(Qt::Key_Return);
    });
    p.waitFor("el acceso se cierra y se muestra el marco con su menú", [&] {
        frame = Person::frame();
        return !Person::shown(login) && frame && frame->isActiveWindow();
    }, std::chrono::seconds(60));
    p.then("foto del marco", [&] { savePicture(frame, "ZX_ROAD_FRAME_PICTURE"); });

    // ---- the clients' list from the menu ---------------------------------------------------
    p.pickFromMenu("Fifcheros", "Clientes");
    p.waitFor("se muestra la lista Clientes con su rejilla", [&] {
        clients = shownWindow("Clientes");
        return clients && Person::gridOf(clients) && !readGrid(Person::gridOf(clients)).current.empty();
    });
    p.then("la lista muestra sus botones activos; foto", [&] {
        for (const char* b : {"Incluir", "Consultar", "Modificar", "Eliminar"}) {
            QAbstractButton* button = buttonShowing(clients, QString::fromUtf8(b));
            EXPECT_TRUE(button != nullptr && button->isEnabled())
                << "el botón " << b << " de la lista " << (button == nullptr ? "no se ve" : "está inactivo");
        }
        savePicture(clients, "ZX_ROAD_LIST_PICTURE");
    });

    // ---- B, "Ibá", Enter in the find window ------------------------------------------------
    p.then("B en la rejilla abre la búsqueda", [&] {
        QWidget* grid = Person::gridOf(clients);
        p.focusGrid(grid);
        if (Person::hasFocus(grid)) press(Qt::Key_B);
    });
    p.waitFor("la búsqueda muestra un campo con el foco",
              [&] { return qobject_cast<QLineEdit*>(focused()) != nullptr; }, std::chrono::seconds(5));
    p.then("Ibá y Enter", [&] {
        type(QString::fromUtf8("Ibá"));
        press(Qt::Key_Return);
    });
    p.waitFor("la rejilla muestra y tiene el foco en el primer nombre que empieza por Ibá", [&] {
        QWidget* grid = Person::gridOf(clients);
        const auto row = readGrid(grid);
        soughtName = row.cell("Nombre");
        soughtCode = row.cell("Código");
        return Person::hasFocus(grid) && soughtName.rfind("Ibá", 0) == 0;
    }, std::chrono::seconds(5));

    // ---- Enter opens it; two fields typed over; F10; Esc -----------------------------------
    p.then("Enter sobre la fila", [&] { press(Qt::Key_Return); });
    p.waitFor("se muestra la ficha del cliente", [&] {
        form = Person::windowOtherThan("Cliente", {clients});
        return form && fieldBeside(form, "Teléfono") != nullptr;
    });
    p.then("la ficha muestra el cliente y su barra; foto", [&] {
        EXPECT_EQ(Person::fieldText(form, "Código"), soughtCode);
        EXPECT_EQ(Person::fieldText(form, "Nombre"), soughtName);
        EXPECT_FALSE(form->findChildren<QAbstractButton*>().isEmpty()) << "la ficha no muestra barra de botones";
        // The keyboard is in the form's field to change first.
        EXPECT_EQ(focused(), fieldBeside(form, "Nombre")) << describeScreen();
        savePicture(form, "ZX_ROAD_FORM_PICTURE");
    });
    p.then("Teléfono escrito de nuevo", [&] { p.typeOver(form, "Teléfono", "955 123 456"); });
    p.then("Ciudad escrita de nuevo", [&] { p.typeOver(form, "Ciudad", "Écija"); });
    p.then("F10 graba", [&] {
        boxesBefore = p.boxCount();
        press(Qt::Key_F10);
        EXPECT_EQ(p.boxesSince(boxesBefore), "") << "grabar la ficha mostró mensajes";
    });
    p.then("Esc cierra la ficha", [&] {
        if (Person::shown(form)) press(Qt::Key_Escape);
    });
    p.waitFor("la ficha se cierra y la lista muestra la fila grabada", [&] {
        if (Person::shown(form)) return false;
        const auto row = readGrid(Person::gridOf(clients));
        return row.cell("Código") == soughtCode && row.cell("Ciudad") == "Écija" && row.cell("Teléfono") == "955 123 456";
    }, std::chrono::seconds(5));

    // ---- a new client with the list's button -----------------------------------------------
    p.then("clic en Incluir", [&] { p.clickButton(clients, "Incluir"); });
    p.waitFor("se muestra la ficha de alta con el nombre vacío", [&] {
        form = Person::windowOtherThan("Cliente", {clients});
        return form && fieldBeside(form, "Nombre") != nullptr && Person::fieldText(form, "Nombre").empty();
    });
    p.then("la ficha propone el código siguiente", [&] {
        newCode = Person::fieldText(form, "Código");
        EXPECT_EQ(newCode, "000301");
        EXPECT_EQ(Person::fieldText(form, "Saldo"), "0,00") << "el alta toma el saldo de otro cliente";
        EXPECT_EQ(Person::fieldText(form, "Límite"), "0,00") << "el alta toma el límite de otro cliente";
    });
    p.then("F10 con el nombre vacío se rehúsa con un mensaje", [&] {
        boxesBefore = p.boxCount();
        press(Qt::Key_F10);
        const std::string boxes = p.boxesSince(boxesBefore);
        EXPECT_TRUE(containsNoCase(boxes, "nombre")) << "el mensaje no nombra el campo: «" << boxes << "»";
        if (!Person::shown(form)) p.stop("la ficha se cerró al grabar sin nombre");
    });
    p.then("Nombre y Ciudad", [&] {
        p.typeOver(form, "Nombre", "Quiñones Ruiz, Begoña");
        p.typeOver(form, "Ciudad", "Logroño");
    });
    p.then("F10 graba el alta", [&] {
        boxesBefore = p.boxCount();
        press(Qt::Key_F10);
        EXPECT_EQ(p.boxesSince(boxesBefore), "") << "grabar el alta mostró mensajes";
    });
    // After the save the form waits on the next include: a first Esc leaves
    // it (the form goes idle on the saved client), a second one closes it.
    p.then("Esc deja el alta siguiente", [&] {
        if (Person::shown(form)) press(Qt::Key_Escape);
    });
    p.then("Esc cierra la ficha", [&] {
        if (Person::shown(form)) press(Qt::Key_Escape);
    });
    p.waitFor("la ficha de alta se cierra", [&] { return !Person::shown(form); }, std::chrono::seconds(5));

    // ---- a delete refused by a link and one allowed ----------------------------------------
    p.then("clic en la cabecera Código", [&] {
        QWidget* grid = p.need(Person::gridOf(clients), "la rejilla de clientes");
        if (grid == nullptr) return;
        const QPoint at = headerPoint(grid, "Código");
        if (at.x() < 0) return p.stop("no se ve la cabecera Código");
        click(static_cast<QAbstractScrollArea*>(grid)->viewport(), at);
    });
    p.then("Ctrl+Inicio", [&] {
        p.focusGrid(Person::gridOf(clients));
        press(Qt::Key_Home, Qt::ControlModifier);
    });
    p.waitFor("la rejilla muestra el cliente 000001",
              [&] { return readGrid(Person::gridOf(clients)).cell("Código") == "000001"; }, std::chrono::seconds(5));
    p.then("Eliminar el 000001: Sí, y se rehúsa por sus artículos", [&] {
        site.prompts->expectYes("Borrar Registro");
        boxesBefore = p.boxCount();
        p.clickButton(clients, "Eliminar");
        const std::string boxes = p.boxesSince(boxesBefore);
        EXPECT_TRUE(containsNoCase(boxes, "Clave 000001")) << "no se preguntó por el borrado: «" << boxes << "»";
        EXPECT_TRUE(containsNoCase(boxes, "tiene registros relacionados en") && containsNoCase(boxes, "ARTICULOS"))
            << "«" << boxes << "»";
        EXPECT_EQ(readGrid(Person::gridOf(clients)).cell("Código"), "000001");
    });
    p.then("Ctrl+Fin y arriba hasta el cliente 000299", [&] {
        QWidget* grid = Person::gridOf(clients);
        p.focusGrid(grid);
        press(Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 3 && readGrid(grid).cell("Código") != "000299"; ++i) press(Qt::Key_Up);
    });
    p.waitFor("la rejilla muestra el cliente 000299",
              [&] { return readGrid(Person::gridOf(clients)).cell("Código") == "000299"; }, std::chrono::seconds(5));
    p.then("Eliminar el 000299: Sí", [&] {
        site.prompts->expectYes("Borrar Registro");
        boxesBefore = p.boxCount();
        p.clickButton(clients, "Eliminar");
        EXPECT_TRUE(containsNoCase(p.boxesSince(boxesBefore), "Clave 000299")) << "no se preguntó por el borrado";
    });
    p.waitFor("la fila se va y la lista sigue por código", [&] {
        const std::string code = readGrid(Person::gridOf(clients)).cell("Código");
        return code == "000298" || code == "000300";
    }, std::chrono::seconds(5));

    // ---- an article through its field grid -------------------------------------------------
    p.pickFromMenu("Fifcheros", "Artículos");
    p.waitFor("se muestra la lista Artículos con su rejilla", [&] {
        articles = shownWindow("Artículos");
        return articles && Person::gridOf(articles) && !readGrid(Person::gridOf(articles)).current.empty();
    });
    p.then("Enter sobre el primer artículo", [&] {
        QWidget* grid = Person::gridOf(articles);
        p.focusGrid(grid);
        articleCode = readGrid(grid).cell("Código");
        press(Qt::Key_Return);
    });
    p.waitFor("se muestra la ficha del artículo con su rejilla de campos", [&] {
        form = Person::windowOtherThan("Artículo", {articles, clients});
        return form && Person::gridOf(form) != nullptr && !readGrid(Person::gridOf(form)).current.empty();
    });
    p.then("Ctrl+Inicio: la rejilla de campos muestra el código del artículo", [&] {
        QWidget* grid = Person::gridOf(form);
        p.focusGrid(grid);
        press(Qt::Key_Home, Qt::ControlModifier);
        const auto row = readGrid(grid);
        EXPECT_TRUE(std::find(row.current.begin(), row.current.end(), "Código") != row.current.end() &&
                    std::find(row.current.begin(), row.current.end(), articleCode) != row.current.end())
            << "la primera fila de la rejilla de campos: " << row.text();
    });
    p.then("abajo hasta Descripción, Enter, la descripción nueva, Enter", [&] {
        QWidget* grid = Person::gridOf(form);
        p.focusGrid(grid);
        for (int i = 0; i < 6; ++i) {
            const auto row = readGrid(grid);
            if (std::find(row.current.begin(), row.current.end(), "Descripción") != row.current.end()) break;
            press(Qt::Key_Down);
        }
        const auto row = readGrid(grid);
        if (std::find(row.current.begin(), row.current.end(), "Descripción") == row.current.end())
            return p.stop("la rejilla de campos no llega a Descripción: " + row.text() + "; " + describeScreen());
        // To the row's value (Home: the field's name, Right: its value), and
        // Enter opens it.
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        if (qobject_cast<QLineEdit*>(focused()) == nullptr) return p.stop("Enter no abre el valor para escribir");
        press(Qt::Key_Home);
        press(Qt::Key_Y, Qt::ControlModifier);
        type(QString::fromUtf8("Martillo de carpintero"));
        press(Qt::Key_Return);
        // Enter takes the value and goes down to the next field; back up,
        // the grid shows the new description.
        press(Qt::Key_Up);
        const auto after = readGrid(grid);
        EXPECT_NE(std::find(after.current.begin(), after.current.end(), "Martillo de carpintero"), after.current.end())
            << after.text();
    });
    p.then("F10 graba el artículo", [&] {
        boxesBefore = p.boxCount();
        press(Qt::Key_F10);
        EXPECT_EQ(p.boxesSince(boxesBefore), "") << "grabar el artículo mostró mensajes";
    });
    p.then("Esc cierra la ficha del artículo", [&] {
        if (Person::shown(form)) press(Qt::Key_Escape);
    });
    p.waitFor("la ficha del artículo se cierra", [&] { return !Person::shown(form); }, std::chrono::seconds(5));

    // ---- Salir from the menu ----------------------------------------------------------------
    p.then("se contesta Sí si se pregunta por salir", [&] { site.prompts->expectYes("Salir"); });
    p.pickFromBar("Salir");
    p.waitFor("el programa cierra el marco", [&] { return !Person::shown(frame); });

    const int code = site.walk(walk);
    walk.programEnded();
    EXPECT_TRUE(walk.finished() && !walk.stopped()) << walk.failureText() << site.prompts->transcriptText();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(unexpectedBoxes.empty()) << unexpectedBoxes.front();
    EXPECT_TRUE(site.frameReady);

    // ---- the database -----------------------------------------------------------------------
    // The client found: the first name beginning with the prefix in the
    // server's order, with the two fields typed.
    EXPECT_EQ(soughtName.substr(0, 4), "Ibá") << soughtName;
    EXPECT_EQ(one(data.get(), "SELECT CLI_CODIGO FROM CLIENTES WHERE CLI_NOMBRE LIKE 'Ibá%' ORDER BY CLI_NOMBRE LIMIT 1"),
              soughtCode);
    EXPECT_EQ(one(data.get(), "SELECT TRIM(CLI_NOMBRE), CLI_TELEFO, CLI_CIUDAD FROM CLIENTES WHERE CLI_CODIGO='" +
                                  soughtCode + "'"),
              soughtName + "|955 123 456|Écija");
    // The new client: the next zero-filled code, its name, no amounts of
    // another client.
    EXPECT_EQ(newCode, "000301");
    EXPECT_EQ(one(data.get(), "SELECT CLI_NOMBRE, CLI_CIUDAD, CLI_SALDO = 0, CLI_LIMITE = 0 FROM CLIENTES WHERE "
                              "CLI_CODIGO='000301'"),
              "Quiñones Ruiz, Begoña|Logroño|1|1");
    // No client saved without a name.
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES WHERE TRIM(CLI_NOMBRE) = ''"), "0");
    // The refused delete kept the client and its article; the other went.
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO='000001'"), "1");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ARTICULOS WHERE ART_CODCLI='000001'"), "1");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES WHERE CLI_CODIGO='000299'"), "0");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM CLIENTES"), "300");
    // The article: the description typed, the rest as it was.
    EXPECT_EQ(one(data.get(), "SELECT ART_DESCRI FROM ARTICULOS WHERE ART_CODIGO='" + articleCode + "'"),
              "Martillo de carpintero");
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ARTICULOS"), "150");
    // No memo was typed.
    EXPECT_EQ(one(data.get(), "SELECT COUNT(*) FROM ZXMEMOEMP"), "0");
    // One audit row per event, in order.
    EXPECT_EQ(rows(config.get(), "SELECT AUD_EVENTO, AUD_TABLA, AUD_CLAVE, AUD_USUARI FROM ZXAUDITORIA ORDER BY AUD_NUMERO"),
              (std::vector<std::string>{"DMOD|CLIENTES|" + soughtCode + "|01", "DINC|CLIENTES|000301|01",
                                        "DELI|CLIENTES|000299|01", "DMOD|ARTICULOS|" + articleCode + "|01"}));
    // Nothing left open or locked.
    EXPECT_EQ(one(data.get(), openTransactionsOf(dbs)), "0");
    // (A session the program closed may still be releasing its tables on
    // the server for a moment; a table still in use after that is locked.)
    for (const std::string& name : {dbs.config().name(), dbs.company().name()}) {
        std::vector<std::string> inUse;
        for (int tries = 0; tries < 50; ++tries) {
            inUse = rows(data.get(), "SHOW OPEN TABLES FROM `" + name + "` WHERE In_use > 0");
            if (inUse.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(inUse.empty()) << name << ": " << inUse.front();
    }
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
    Installation site(env, "zxroadcfg", "zxroaddat", Copy::WithBuildSchema);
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
