// The list window and the scripts share one cursor: what a script reads is
// the row the grid shows, and what it writes goes to that row. The grid is
// worked with key presses on its widget; the scripts read and write the
// list's cursor; the database is read back.
#include <QApplication>
#include <QTest>

#include "kit/dialog_driver.h"
#include "kit/window_registry.h"
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// Ordered by name: Ana 0002, Anabel 0004, Beto 0005, Carlos 0003, Mariana 0001.
const char* kClientes =
    "TITLE:=Clientes\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO\n"
    "ORDER BY:=CLI_NOMBRE\n"
    "PRIMARYKEY:=CLI_CODIGO\n"
    "BTN01_BMP:=xFind.bmp\n"
    "BTN01_TYPE:=FIND\n"
    "BTN01_ACTION:=oZxLbx:Find()\n";

class ListCursorTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        writeFile(work.path() / "FORMS" / "CLIENTES.LBX", kClientes);
        // The installation's own find window.
        const fs::path script = fs::path(ZX_SOURCE_DIR) / "demo" / "SCRIPT" / "LBXSETFIND.SCR";
        fs::create_directories(work.path() / "SCRIPT");
        fs::copy_file(script, work.path() / "SCRIPT" / "LBXSETFIND.SCR");
        runner.reset();
        runner = std::make_unique<common::ScopedHookRunner>(
            [](xbase::Vm& v, std::string_view program, std::span<const Value> args) {
                if (program == "LBXSETFIND") return common::scriptBinding(v)->runProgram(v, program, args);
                return common::HookResult{false, Value()};
            });
    }

    Value open() {
        const Value lbx = vm.call("ZXLBX", {Value("CLIENTES")});
        EXPECT_TRUE(member(lbx, "lSqlOk").logical()) << ::testing::PrintToString(boxes());
        kit::DialogDriver::settle();
        // The script side: the list's cursor as a script holds it.
        vm.memvars().declarePublic(*vm.symbol("OC"), member(lbx, "oCursor"));
        return lbx;
    }
    kit::GridControl* grid(const Value& lbx) { return kit::GridControl::of(member(lbx, "oBrw")); }
    void press(const Value& lbx, Qt::Key key) {
        QTest::keyClick(grid(lbx)->view(), key);
        kit::DialogDriver::settle();
    }
    // The find window, given a text and Enter.
    void find(const Value& lbx, const std::string& text) {
        kit::DialogScript steps;
        steps.when("Buscar", [&](kit::DialogDriver& d) { d.type(text + "{ENTER}"); });
        QTest::keyClick(grid(lbx)->view(), 'b');
        kit::DialogDriver::settle();
        EXPECT_TRUE(steps.failures().empty()) << ::testing::PrintToString(boxes());
    }
    // The grid's own painting, now.
    void paint(const Value& lbx) { grid(lbx)->view()->viewport()->repaint(); }
    std::string script(std::string_view expr) { return show(vm.evalMacro(expr)); }
    std::string shownName(const Value& lbx) {
        kit::GridControl* g = grid(lbx);
        std::string t = g->cellText(g->columns()[1]);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    std::string stored(std::string_view code) {
        auto raw = db.connect();
        return zx::test::queryValue(raw.get(),
                                    "SELECT CLI_NOMBRE FROM ZXCLI WHERE CLI_CODIGO='" + std::string(code) + "'");
    }
};

TEST_F(ListCursorTest, AScriptReadsAndWritesTheRowTheGridShows) {
    const Value lbx = open();
    press(lbx, Qt::Key_Down);
    press(lbx, Qt::Key_Down);
    ASSERT_EQ(shownName(lbx), "Beto");
    EXPECT_EQ(script("oC:nArrayAt"), "N:3");
    EXPECT_EQ(script("oC:_FieldGet(1)"), "C:0005");
    EXPECT_EQ(script("oC:CLI_CODIGO"), "C:0005");
    EXPECT_EQ(script("oC:Recno()"), "N:3");

    // An edit not written yet: painting the grid leaves it and the row alone.
    vm.evalMacro("oC:CLI_NOMBRE := 'CAMBIADO'");
    paint(lbx);
    EXPECT_EQ(script("oC:CLI_NOMBRE"), "C:CAMBIADO");
    EXPECT_EQ(script("oC:nArrayAt"), "N:3");
    EXPECT_EQ(shownName(lbx), "Beto");

    // The grid moves on: the members follow the new row, the edit left
    // behind is dropped, and a commit keyed on the row shown writes that
    // row with its own values.
    press(lbx, Qt::Key_Down);
    EXPECT_EQ(shownName(lbx), "Carlos");
    EXPECT_EQ(script("oC:nArrayAt"), "N:4");
    EXPECT_EQ(script("ALLTRIM(oC:CLI_NOMBRE)"), "C:Carlos");
    EXPECT_EQ(script("ALLTRIM(oC:aRecord[2])"), "C:Carlos");
    EXPECT_EQ(script("oC:Commit(\" WHERE CLI_CODIGO='\" + oC:CLI_CODIGO + \"'\")"), "L:.T.");
    EXPECT_EQ(stored("0003"), "Carlos");
    EXPECT_EQ(stored("0005"), "Beto");

    // An edit written before the move reaches the row it was made on, and
    // only that row.
    press(lbx, Qt::Key_Up);
    vm.evalMacro("oC:Replace('CLI_NOMBRE', 'Beto Cambiado')");
    EXPECT_EQ(script("oC:Commit(\" WHERE CLI_CODIGO='\" + oC:CLI_CODIGO + \"'\")"), "L:.T.");
    EXPECT_EQ(stored("0005"), "Beto Cambiado");
    EXPECT_EQ(stored("0003"), "Carlos");
    paint(lbx);
    EXPECT_EQ(shownName(lbx), "Beto Cambiado");
    press(lbx, Qt::Key_Down);
    EXPECT_EQ(script("oC:Commit(\" WHERE CLI_CODIGO='\" + oC:CLI_CODIGO + \"'\")"), "L:.T.");
    EXPECT_EQ(stored("0003"), "Carlos");
    EXPECT_EQ(stored("0005"), "Beto Cambiado");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(ListCursorTest, TheListsFindMovesTheScriptsRowToo) {
    const Value lbx = open();
    press(lbx, Qt::Key_Down);
    vm.evalMacro("oC:CLI_NOMBRE := 'OTRO'");
    find(lbx, "Mari");
    ASSERT_EQ(shownName(lbx), "Mariana");
    EXPECT_EQ(script("oC:nArrayAt"), "N:5");
    EXPECT_EQ(script("oC:_FieldGet(1)"), "C:0001");
    EXPECT_EQ(script("ALLTRIM(oC:CLI_NOMBRE)"), "C:Mariana");
    EXPECT_EQ(script("oC:Commit(\" WHERE CLI_CODIGO='\" + oC:CLI_CODIGO + \"'\")"), "L:.T.");
    EXPECT_EQ(stored("0001"), "Mariana");
    EXPECT_EQ(stored("0004"), "Anabel");

    vm.evalMacro("oC:Replace('CLI_NOMBRE', 'Mariana Sol')");
    EXPECT_EQ(script("oC:Commit(\" WHERE CLI_CODIGO='\" + oC:CLI_CODIGO + \"'\")"), "L:.T.");
    find(lbx, "Ana");
    EXPECT_EQ(script("oC:nArrayAt"), "N:1");
    EXPECT_EQ(script("oC:_FieldGet(1)"), "C:0002");
    EXPECT_EQ(stored("0001"), "Mariana Sol");
    EXPECT_EQ(stored("0002"), "Ana");
}

// A script that moves the cursor moves the grid's row: the grid shows the
// row the script stands on.
TEST_F(ListCursorTest, AScriptsMoveIsTheGridsRow) {
    const Value lbx = open();
    vm.evalMacro("oC:GoBottom()");
    EXPECT_EQ(shownName(lbx), "Mariana");
    press(lbx, Qt::Key_Up);
    EXPECT_EQ(shownName(lbx), "Carlos");
    EXPECT_EQ(script("oC:CLI_CODIGO"), "C:0003");
}

// Refresh after the save of one row reads that row alone by its key; a
// row whose place in the order changed, or one no longer in the list, is
// handled as the whole list would show it.
TEST_F(ListCursorTest, RefreshAfterASaveReadsTheSavedRowOnly) {
    const Value lbx = open();
    const auto names = [&] {
        std::vector<std::string> out;
        for (std::string t : columnTexts(lbx, 2)) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            out.push_back(t);
        }
        return out;
    };
    auto raw = db.connect();
    press(lbx, Qt::Key_Down);
    press(lbx, Qt::Key_Down);
    // Another workstation changed 0001 meanwhile; here 0005 was saved.
    zx::test::execSql(raw.get(), "UPDATE ZXCLI SET CLI_SALDO=99 WHERE CLI_CODIGO='0001'");
    zx::test::execSql(raw.get(), "UPDATE ZXCLI SET CLI_NOMBRE='Beto', CLI_SALDO=55 WHERE CLI_CODIGO='0005'");
    EXPECT_EQ(show(send(lbx, "Refresh", {Value(true), Value("0005")})), "L:.T.");
    EXPECT_EQ(script("oC:CLI_SALDO"), "N:55.00");
    EXPECT_EQ(script("oC:nArrayAt"), "N:3");
    EXPECT_EQ(shownName(lbx), "Beto");
    // The saved row keeps its place on the page: the view does not jump.
    EXPECT_EQ(grid(lbx)->rowSel(), 3);
    EXPECT_EQ(script("oC:aDataFill[5][3]"), "N:10.50");  // 0001 as read before
    // So does the row after the whole list is read again.
    EXPECT_EQ(show(send(lbx, "Refresh", {Value(true)})), "L:.T.");
    EXPECT_EQ(script("oC:nArrayAt"), "N:3");
    EXPECT_EQ(grid(lbx)->rowSel(), 3);

    // The saved row moves in the order: the list is read again whole.
    zx::test::execSql(raw.get(), "UPDATE ZXCLI SET CLI_NOMBRE='Zoilo' WHERE CLI_CODIGO='0005'");
    EXPECT_EQ(show(send(lbx, "Refresh", {Value(true), Value("0005")})), "L:.T.");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ana", "Anabel", "Carlos", "Mariana", "Zoilo"}));
    EXPECT_EQ(shownName(lbx), "Zoilo");
    EXPECT_EQ(script("oC:aDataFill[4][3]"), "N:99.00");
    // A row deleted elsewhere and refreshed by its key leaves the list.
    zx::test::execSql(raw.get(), "DELETE FROM ZXCLI WHERE CLI_CODIGO='0002'");
    EXPECT_EQ(show(send(lbx, "Refresh", {Value(true), Value("0002")})), "L:.T.");
    EXPECT_EQ(names(), (std::vector<std::string>{"Anabel", "Carlos", "Mariana", "Zoilo"}));
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

}  // namespace
}  // namespace zx::grid
