// The list window's life around its window, worked as a user works it on
// the offscreen windows: the script programs called at their moments with
// their arguments, the footers' totals, where the window stands, an empty
// list's buttons, OpenTable and GotFocus.
#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QTest>

#include "kit/dialog_driver.h"
#include "kit/framed_window.h"
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

const char* kSaldos =
    "TITLE:=Saldos\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO\n"
    "ORDER BY:=CLI_CODIGO\n"
    "COL03_PICTURE:=999,999.99\n"
    "COL03_TOTAL:=.T.\n"
    "BTN01_BMP:=XNEW.BMP\nBTN01_TYPE:=NEW\nBTN01_ACTION:=(nNuevo += 1, .T.)\n"
    "BTN02_BMP:=XOPEN.BMP\nBTN02_TYPE:=OPEN\nBTN02_ACTION:=.T.\n"
    "BTN03_BMP:=XSALIR.BMP\nBTN03_TYPE:=OTHER\nBTN03_ACTION:=oZxLbx:End()\n";

// One call of a script program: its name and its arguments as they came.
struct Call {
    std::string program;
    std::vector<Value> args;
};

class ListHooksTest : public ListTest {
protected:
    std::vector<Call> calls;
    Value frame;

    void SetUp() override {
        ListTest::SetUp();
        writeFile(work.path() / "FORMS" / "SALDOS.LBX", kSaldos);
        std::filesystem::create_directories(work.path() / "TEMP");
        vm.memvars().declarePublic(*vm.symbol("NNUEVO"), Value::integer(0));
        runner.reset();
        runner = std::make_unique<common::ScopedHookRunner>(
            [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
                calls.push_back({std::string(program), std::vector<Value>(args.begin(), args.end())});
                return common::HookResult{false, Value()};
            });
        frame = vm.evalMacro("TMdiFrame():New(0, 0, 600, 900, 'Principal')");
        if (kit::Window* f = kit::Window::of(frame); f != nullptr && f->widget() != nullptr) f->widget()->show();
        kit::DialogDriver::settle();
    }
    void TearDown() override {
        ListTest::TearDown();
        if (kit::Window::of(frame) != nullptr) send(frame, "End");
    }
    Value open(std::string_view file = "SALDOS", const Value& where = Value()) {
        const Value lbx = vm.call("ZXLBX", {Value(std::string(file)), Value(), where, Value(), Value(), Value(), Value(),
                                            Value(), Value(), Value(), frame});
        EXPECT_TRUE(member(lbx, "lSqlOk").logical()) << ::testing::PrintToString(boxes());
        kit::DialogDriver::settle();
        return lbx;
    }
    std::vector<Call> callsOf(std::string_view program) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.program == program) out.push_back(c);
        return out;
    }
    static bool same(const Value& a, const Value& b) { return a.isObject() && b.isObject() && &a.object() == &b.object(); }
    kit::GridControl* grid(const Value& lbx) { return kit::GridControl::of(member(lbx, "oBrw")); }
    QMdiSubWindow* sub(const Value& lbx) {
        auto* w = dynamic_cast<kit::FramedWindow*>(kit::Window::of(member(lbx, "oWnd")));
        return w != nullptr ? w->subWindow() : nullptr;
    }
    // A footer as it reads (the picture's width right-aligned, blanks cut).
    std::string footer(const Value& lbx, int col) {
        const Value f = member(member(member(lbx, "oBrw"), "aCols").array().at(static_cast<std::size_t>(col)), "cFooter");
        return "C:" + std::string(f.isText() ? trimmed(f.text()) : std::string_view("?"));
    }
    // The pointer resting on a widget, no button down (as the window system
    // reports it before a press).
    static void hover(QWidget* w, const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // A drag of a window by its title bar.
    void dragTitle(QMdiSubWindow* s, const QPoint& by) {
        const QPoint title(s->width() / 2, s->widget()->geometry().top() / 2);
        hover(s, title);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, title);
        kit::DialogDriver::settle();
        QTest::mouseMove(s, title + by);
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, title + by);
        kit::DialogDriver::settle();
    }
    QWidget* button(const Value& lbx, int n) {
        const Value btns = member(lbx, "aBtns");
        kit::Window* w = kit::Window::of(btns.array().at(static_cast<std::size_t>(n)).array().at(8));
        return w != nullptr ? w->widget() : nullptr;
    }
};

TEST_F(ListHooksTest, TheWindowsHooksRunOnceAtTheirMomentsWithTheirArguments) {
    const Value lbx = open();
    const Value wnd = member(lbx, "oWnd");
    const Value brw = member(lbx, "oBrw");
    // Opening: the totals, the window's set-up, the focus it takes.
    const auto totals = callsOf("BRWCALTOTALES");
    ASSERT_EQ(totals.size(), 1u);
    ASSERT_EQ(totals[0].args.size(), 3u);
    EXPECT_TRUE(same(totals[0].args[0], brw));
    EXPECT_TRUE(totals[0].args[1].isNil());
    ASSERT_TRUE(totals[0].args[2].isArray());
    EXPECT_EQ(show(totals[0].args[2].array().at(3)), "N:15.50");
    const auto menu = callsOf("LBXSYSMENU");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_TRUE(same(menu[0].args[0], wnd));
    EXPECT_TRUE(same(menu[0].args[1], lbx));
    const auto restore = callsOf("LBXRESTOREPAR");
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_TRUE(same(restore[0].args[0], lbx));
    const auto focus = callsOf("LBXGOTFOCUS");
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_TRUE(same(focus[0].args[0], lbx));
    EXPECT_TRUE(callsOf("LBXINIFIND").empty());  // no calling control
    EXPECT_TRUE(callsOf("LBXSAVEPAR").empty());

    // The user moves the window, then makes it bigger.
    calls.clear();
    sub(lbx)->move(sub(lbx)->x() + 40, sub(lbx)->y() + 30);
    kit::DialogDriver::settle();
    const auto moved = callsOf("LBXMOVED");
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_EQ(moved[0].args.size(), 4u);
    EXPECT_TRUE(same(moved[0].args[0], lbx));
    EXPECT_TRUE(same(moved[0].args[1], wnd));
    EXPECT_TRUE(same(moved[0].args[2], brw));
    EXPECT_EQ(show(moved[0].args[3]), "C:MOVE");
    calls.clear();
    sub(lbx)->resize(sub(lbx)->width() + 50, sub(lbx)->height() + 20);
    kit::DialogDriver::settle();
    const auto resized = callsOf("LBXRESIZED");
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_TRUE(same(resized[0].args[0], lbx));
    EXPECT_TRUE(same(resized[0].args[1], wnd));
    EXPECT_TRUE(same(resized[0].args[2], brw));

    // Another list in front, then a click back on this one's rows: the
    // window gets the focus again.
    const Value other = open("SALDOS", Value("CLI_ZONA='S'"));
    ASSERT_FALSE(same(other, lbx));
    calls.clear();
    QTest::mouseClick(grid(lbx)->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    kit::DialogDriver::settle();
    const auto again = callsOf("LBXGOTFOCUS");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(same(again[0].args[0], lbx));
    EXPECT_TRUE(same(kit::ZxSettings(vm).get("oLbx"), lbx));

    // Escape closes the list: LBXSAVEPAR keeps its layout, once.
    calls.clear();
    QTest::keyClick(grid(lbx)->view(), Qt::Key_Escape);
    kit::DialogDriver::settle();
    const auto saved = callsOf("LBXSAVEPAR");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(same(saved[0].args[0], lbx));
    EXPECT_EQ(kit::Window::of(wnd), nullptr);
}

TEST_F(ListHooksTest, ACallingControlRunsTheInitialFind) {
    // A field of a dialog asks the list for a client.
    vm.memvars().declarePublic(*vm.symbol("CBUSCA"), Value("0004"));
    vm.memvars().declarePublic(*vm.symbol("ODLGPEDIDO"), vm.evalMacro("TDialog():New(0, 0, 100, 200, 'Pedido')"));
    const Value field = vm.evalMacro("TGet():New(10, 10, {|u| IIF(u == NIL, cBusca, cBusca := u)}, oDlgPedido, 80, 20)");
    const Value lbx = vm.call("ZXLBX", {Value("SALDOS"), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
                                        Value(), field, frame});
    ASSERT_TRUE(member(lbx, "lSqlOk").logical());
    kit::DialogDriver::settle();
    const auto find = callsOf("LBXINIFIND");
    ASSERT_EQ(find.size(), 1u);
    EXPECT_TRUE(same(find[0].args[0], lbx));
    send(lbx, "End");
}

// The footer of a total column: the sum of the rows the list holds, through
// the column's picture, made when the rows are read.
TEST_F(ListHooksTest, FooterTotalsOverTheRowsRead) {
    struct Case {
        const char* where;
        const char* footer;
        const char* total;
    } cases[] = {
        {nullptr, "15,50", "N:15.50"},                // every row
        {"CLI_ZONA='S'", "-2,00", "N:-2.00"},          // a filter: the negative wins
        {"CLI_SALDO < 0", "-3,00", "N:-3.00"},         // only negative values
        {"CLI_CODIGO='9999'", "0,00", "N:0"},          // an empty list
    };
    for (const Case& c : cases) {
        calls.clear();
        const Value lbx = open("SALDOS", c.where ? Value(c.where) : Value());
        EXPECT_EQ(footer(lbx, 3), std::string("C:") + c.footer) << (c.where ? c.where : "todo");
        const auto totals = callsOf("BRWCALTOTALES");
        ASSERT_EQ(totals.size(), 1u);
        const Value& list = totals[0].args[2];
        ASSERT_TRUE(list.isArray());
        // An empty list gives 28 zeros, as ATOTALES does.
        if (c.where != nullptr && std::string(c.where) == "CLI_CODIGO='9999'") {
            EXPECT_EQ(list.array().size(), 28u);
        } else {
            EXPECT_EQ(list.array().size(), 3u);
        }
        EXPECT_EQ(show(list.array().at(3)), c.total) << (c.where ? c.where : "todo");
        send(lbx, "End");
        kit::DialogDriver::settle();
    }
    // A row added on the server counts once the list is read again.
    calls.clear();
    const Value lbx = open();
    auto raw = db.connect();
    zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES ('0009','Nuevo',1000.25,'N')");
    send(lbx, "Refresh");
    EXPECT_EQ(footer(lbx, 3), "C:1.015,75");
    // Only the opening tells the script.
    EXPECT_EQ(callsOf("BRWCALTOTALES").size(), 1u);
}

TEST_F(ListHooksTest, PlacementKeysPutTheWindowInTheFrame) {
    struct Case {
        const char* keys;
        bool fullHeight, fullWidth, maximised;
    } cases[] = {
        {"LFULLHIGHT:=.T.\n", true, false, false},
        {"LFULLWIDHT:=.T.\n", false, true, false},
        {"LFULLHIGHT:=.T.\nLFULLWIDHT:=.T.\n", true, true, false},
        {"LFULLSIZE:=.T.\n", false, false, true},
        {"", false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "SITIO" + std::to_string(++n);
        writeFile(work.path() / "FORMS" / (name + ".LBX"), std::string(kSaldos) + "WIDTH:=300\nHEIGHT:=200\n" + c.keys);
        const Value lbx = open(name);
        QMdiSubWindow* w = sub(lbx);
        ASSERT_NE(w, nullptr);
        const QSize room = w->mdiArea()->viewport()->size();
        EXPECT_EQ(w->isMaximized(), c.maximised) << c.keys;
        if (c.fullHeight) {
            EXPECT_EQ(w->y(), 0) << c.keys;
            EXPECT_EQ(w->height(), room.height() - 160) << c.keys;
        }
        if (c.fullWidth) {
            EXPECT_EQ(w->x(), 0) << c.keys;
            EXPECT_EQ(w->width(), room.width() - 20) << c.keys;
        }
        if (!c.fullHeight && !c.maximised) {
            EXPECT_LT(w->height(), room.height() - 160) << c.keys;
        }
        send(lbx, "End");
        kit::DialogDriver::settle();
    }
}

TEST_F(ListHooksTest, AnEmptyListOffersOnlyItsLastButtonAndStartsANewRow) {
    const Value lbx = open("SALDOS", Value("CLI_CODIGO='9999'"));
    // The NEW action ran by itself, once; the buttons wait for a row.
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:1");
    ASSERT_NE(button(lbx, 1), nullptr);
    EXPECT_FALSE(button(lbx, 1)->isEnabled());
    EXPECT_FALSE(button(lbx, 2)->isEnabled());
    EXPECT_TRUE(button(lbx, 3)->isEnabled());
    // A click on a disabled button does nothing.
    QTest::mouseClick(button(lbx, 1), Qt::LeftButton);
    kit::DialogDriver::settle();
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:1");

    // Rows read meanwhile bring the buttons back.
    send(lbx, "OpenTable", {Value("SELECT CLI_CODIGO, CLI_NOMBRE, CLI_SALDO FROM ZXCLI ORDER BY CLI_CODIGO")});
    EXPECT_TRUE(button(lbx, 1)->isEnabled());
    EXPECT_TRUE(button(lbx, 2)->isEnabled());
    send(lbx, "End");
    kit::DialogDriver::settle();

    // Without the right to add rows the list says so instead.
    vm.evalMacro("oZx:aMapaTab := {{'ZXCLI', .F., .T., .T., .T., .T., .T., .T., .T.}}");
    const std::size_t before = prompts->transcript().size();
    const Value empty = open("SALDOS", Value("CLI_CODIGO='9999'"));
    ASSERT_GT(prompts->transcript().size(), before);
    EXPECT_EQ(prompts->transcript().back().prompt.text, "Tabla Vacia, Sin Permiso para Incluir");
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:1");
    EXPECT_FALSE(button(empty, 1)->isEnabled());
    // Coming back to it still empty closes it.
    const Value other = open();
    const Value emptyWnd = member(empty, "oWnd");
    ASSERT_NE(kit::Window::of(emptyWnd), nullptr);
    QTest::mouseClick(grid(empty)->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    kit::DialogDriver::settle();
    EXPECT_EQ(kit::Window::of(emptyWnd), nullptr);
    EXPECT_NE(kit::Window::of(member(other, "oWnd")), nullptr);
}

TEST_F(ListHooksTest, OpenTableShowsAnotherStatementsRows) {
    const Value lbx = open();
    ASSERT_EQ(recno(lbx), 1);
    EXPECT_TRUE(send(lbx, "OpenTable", {Value("SELECT CLI_CODIGO, CLI_NOMBRE, CLI_SALDO FROM ZXCLI WHERE CLI_ZONA='S' "
                                              "ORDER BY CLI_CODIGO")})
                    .logical());
    EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"0002", "0005"}));
    EXPECT_EQ(footer(lbx, 3), "C:-2,00");
    // Refresh reads the new statement again.
    send(lbx, "Refresh");
    EXPECT_EQ(columnTexts(lbx, 1).size(), 2u);
    // Rows of another shape, or a statement that is not a SELECT, change nothing.
    EXPECT_FALSE(send(lbx, "OpenTable", {Value("SELECT CLI_CODIGO FROM ZXCLI")}).logical());
    EXPECT_FALSE(send(lbx, "OpenTable", {Value("DELETE FROM ZXCLI")}).logical());
    EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"0002", "0005"}));
    auto raw = db.connect();
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM ZXCLI"), "5");
    EXPECT_FALSE(boxes().empty());
}

TEST_F(ListHooksTest, GotFocusMakesTheListCurrent) {
    const Value first = open();
    const Value second = open("SALDOS", Value("CLI_ZONA='N'"));
    EXPECT_TRUE(same(kit::ZxSettings(vm).get("oLbx"), second));
    calls.clear();
    send(first, "GotFocus");
    EXPECT_TRUE(same(kit::ZxSettings(vm).get("oLbx"), first));
    ASSERT_EQ(callsOf("LBXGOTFOCUS").size(), 1u);
    EXPECT_TRUE(same(callsOf("LBXGOTFOCUS")[0].args[0], first));
}

// LBXMOVED at its two moments, by the mouse: a press on the window's title
// bar (where a move starts) is the mouse-down, the drag that follows moves
// the window. Keys worked on the rows move no window.
TEST_F(ListHooksTest, ThePressOnTheTitleBarAndTheDragRunLbxMovedWithDownAndMove) {
    const Value lbx = open();
    const Value wnd = member(lbx, "oWnd");
    const Value brw = member(lbx, "oBrw");
    QMdiSubWindow* s = sub(lbx);
    ASSERT_NE(s, nullptr);
    calls.clear();
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Home})
        QTest::keyClick(grid(lbx)->view(), k);
    kit::DialogDriver::settle();
    EXPECT_TRUE(callsOf("LBXMOVED").empty());

    const int titleBottom = s->widget()->geometry().top();
    ASSERT_GT(titleBottom, 4);
    const QPoint title(s->width() / 2, titleBottom / 2);
    const QPoint before = s->pos();
    hover(s, title);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, title);
    kit::DialogDriver::settle();
    const auto down = callsOf("LBXMOVED");
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(down[0].args.size(), 4u);
    EXPECT_TRUE(same(down[0].args[0], lbx));
    EXPECT_TRUE(same(down[0].args[1], wnd));
    EXPECT_TRUE(same(down[0].args[2], brw));
    EXPECT_EQ(show(down[0].args[3]), "C:DOWN");

    calls.clear();
    QTest::mouseMove(s, title + QPoint(40, 30));
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, title + QPoint(40, 30));
    kit::DialogDriver::settle();
    EXPECT_NE(s->pos(), before);
    const auto moved = callsOf("LBXMOVED");
    ASSERT_FALSE(moved.empty());
    for (const Call& c : moved) {
        ASSERT_EQ(c.args.size(), 4u);
        EXPECT_TRUE(same(c.args[0], lbx));
        EXPECT_EQ(show(c.args[3]), "C:MOVE");
    }
    send(lbx, "End");
}

// Without the menu look (lMenuXP false) a list window that gets the focus
// only checks its bar's first condition and has the frame cascade its
// windows: LBXGOTFOCUS does not run.
TEST_F(ListHooksTest, WithoutTheMenuLookTheFocusCascadesTheFramesWindows) {
    kit::ZxSettings(vm).set("lMenuXP", Value(false));
    const Value first = open();
    const Value second = open("SALDOS", Value("CLI_ZONA='S'"));
    ASSERT_FALSE(same(first, second));
    QMdiSubWindow* a = sub(first);
    QMdiSubWindow* b = sub(second);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Opened one after the other: in steps, the second in front.
    const QPoint firstAt = a->pos();
    const QPoint secondAt = b->pos();
    EXPECT_GT(secondAt.x(), firstAt.x());
    EXPECT_GT(secondAt.y(), firstAt.y());
    // A click on the rows of the one behind: the windows stand in steps again.
    calls.clear();
    QTest::mouseClick(grid(first)->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    kit::DialogDriver::settle();
    EXPECT_TRUE(callsOf("LBXGOTFOCUS").empty());
    EXPECT_EQ(a->pos(), secondAt);
    EXPECT_EQ(b->pos(), firstAt);
    send(second, "End");
    send(first, "End");
}

}  // namespace
}  // namespace zx::grid
