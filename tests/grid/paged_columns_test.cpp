// The paged browse's columns and its pick, on the fixture's server: the
// column blocks scripts also build, coded fields shown by their option
// text in the option's colour, and a pick by a real double click that
// hands the key to the calling get (its when-condition, the focus, Enter).
#include <QApplication>
#include <QTest>

#include "kit/dialog_driver.h"
#include "kit/get_control.h"
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// Adds a small table with a coded field, ESTADO, and the options that give its codes a text and a
// colour.
class PagedColumnsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXEST (ID INT PRIMARY KEY, ESTADO CHAR(1), IMPORTE DECIMAL(10,2), "
                                     "NIVEL INT) ENGINE=InnoDB");
        // Code C in row 4 has no option below, which covers the value without a text. The amounts
        // include a negative one and a zero.
        zx::test::execSql(raw.get(), "INSERT INTO ZXEST VALUES (1,'A',1520.3,1),(2,'B',-40,0),(3,'A',7,2),(4,'C',0,0)");
        zx::test::execSql(raw.get(), "CREATE TABLE ZXCAMPOSOP (OPC_TABLE CHAR(20), OPC_CAMPO CHAR(20), "
                                     "OPC_TITULO CHAR(40), OPC_COLOR INT) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXCAMPOSOP VALUES ('ZXEST','ESTADO','Activo',255),"
                                     "('ZXEST','ESTADO','Baja',65280)");
        db::DataDictionary& dict = db::DataDictionary::of(vm);
        dict.addTable("0104", "ZXCAMPOSOP", db.name());
        // The options are loaded after their table is registered; going on with fewer than two
        // would make the colour checks meaningless.
        ASSERT_EQ(vm.call("LOADCAMPOSOPC").array().size(), 2u);
        dict.addTable("0103", "ZXEST", db.name());
        // The two pane colours alternate by row. Column 3 sets its own text colour, and column 4
        // shows its value as a bitmap through COL04_VIEW.
        writeFile(work.path() / "FORMS" / "ESTADOS.BRW",
                  "TITLE:=Estados\nTABLE:=ZXEST\nORDER BY:=ID\nLIMIT:=10\nCOLORPANE1:=100\nCOLORPANE2:=200\n"
                  "COL01_HEADER:=Id\nCOL01_FIELD:=ID\n"
                  "COL02_HEADER:=Estado\nCOL02_FIELD:=ESTADO\n"
                  "COL03_HEADER:=Importe\nCOL03_FIELD:=IMPORTE\nCOL03_PICTURE:=9,999.99\nCOL03_CLRTEXT:=128\n"
                  "COL04_HEADER:=Nivel\nCOL04_FIELD:=NIVEL\nCOL04_VIEW:=2\n");
    }
    // The browse's grid while its dialog is up: `work` runs with it.
    void whileShown(const std::function<void(const Value& browse, const Value& grid)>& work, const Value& get = Value()) {
        // The script must exist before ZXBRWPAG is called, as the dialog is handled during that
        // call. The work passed in has to end the dialog itself, by Escape or by a pick. A get
        // handed over here receives the picked key.
        kit::DialogScript script;
        script.when("Estados", [&](kit::DialogDriver&) {
            const Value browse = kit::ZxSettings(vm).get("oZxBrw");
            work(browse, member(browse, "oBrw"));
        });
        vm.memvars().declarePublic(*vm.symbol("NVAL"), Value());
        vm.call("ZXBRWPAG", {Value("ESTADOS.BRW"), get, Value(), Value("ID")});
        EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    }
    kit::GridControl* gridOf(const Value& grid) { return kit::GridControl::of(grid); }
    Value column(const Value& grid, int n) { return member(grid, "aCols").array().at(static_cast<std::size_t>(n)); }
    // The middle of a cell in the grid's own coordinates, with row counted from 1. With rows 20
    // high, row 3 has its middle 50 below dataTop: two full rows and a half.
    QPoint cellPoint(kit::GridControl* g, int row, int shownCol) {
        const kit::GridMetrics m = g->metrics();
        for (const kit::ColumnPlace& p : g->columnPlaces(m))
            if (p.shown == shownCol) return {p.x + p.width / 2, m.dataTop + (row - 1) * m.rowHeight + m.rowHeight / 2};
        // A column without a place gives the point 0, 0, which lies in no data cell that a test
        // asks for.
        return {};
    }
};

TEST_F(PagedColumnsTest, CodedFieldsShowTheirOptionTextInTheirColour) {
    whileShown([&](const Value& browse, const Value& grid) {
        // Step 10 of a page: the option texts, the coded column recorded.
        const Value colours = member(browse, "aColColor");
        // One entry, because ESTADO is the only coded field: it holds the column number 2 and, in
        // third place, the field name.
        ASSERT_EQ(colours.array().size(), 1u);
        EXPECT_EQ(show(colours.array().at(1).array().at(1)), "N:2");
        EXPECT_EQ(show(colours.array().at(1).array().at(3)), "C:ESTADO");
        kit::GridControl* g = gridOf(grid);
        ASSERT_NE(g, nullptr);
        const Value estado = column(grid, 2);
        EXPECT_EQ(g->cellText(estado), " Activo");
        const Value clr = vm.eval(member(estado, "bClrStd"), {});
        // The text colour 255 belongs to the option Activo, the background to the row: 200 on odd
        // rows and 100 on even ones, as row 2 shows below.
        EXPECT_EQ(show(clr), "{N:255,N:200}");  // row 1: the second pane
        // cellText reads the current row, so the grid has to move, and its events have to be
        // worked off, before the next text is read.
        QTest::keyClick(g->view(), Qt::Key_Down);
        kit::DialogDriver::settle();
        EXPECT_EQ(g->cellText(estado), " Baja");
        EXPECT_EQ(show(vm.eval(member(estado, "bClrStd"), {})), "{N:65280,N:100}");
        // A value without an option shows itself.
        QTest::keyClick(g->view(), Qt::Key_Down);
        // Two more steps lead from row 2 to row 4, the one with code C.
        QTest::keyClick(g->view(), Qt::Key_Down);
        kit::DialogDriver::settle();
        EXPECT_EQ(g->cellText(estado), " C");
        // The picture, the column's text colour, the view's bitmaps without text.
        QTest::keyClick(g->view(), Qt::Key_Home, Qt::ControlModifier);
        kit::DialogDriver::settle();
        // Back on the first row: 1520.3 under the picture 9,999.99 gets its thousands comma and a
        // second decimal.
        EXPECT_EQ(g->cellText(column(grid, 3)), "1,520.30");
        EXPECT_EQ(show(vm.eval(member(column(grid, 3), "bClrStd"), {})), "{N:128,N:200}");
        EXPECT_EQ(g->cellText(column(grid, 4)), "");
        // The bitmap number is the NIVEL of the row, 1 here, while the cell's text above stays
        // empty.
        EXPECT_EQ(show(vm.eval(member(column(grid, 4), "bBmpData"), {})), "N:1");
        // The pick still takes the key itself, not a text.
        QTest::keyClick(g->view(), Qt::Key_Escape);
    });
}

// BRWSETPICTURE, BUILDMACRO, BRWCOLSETCOLOR, BRWCOLSETCOLORDEF and
// GETCOLOR_OPC over a grid's rows, as scripts build their columns.
TEST_F(PagedColumnsTest, TheColumnBuildersReadTheGridsRow) {
    // A value of its own, so that the GETCOLOR_OPC case can tell this setting from the colours
    // passed as arguments.
    vm.evalMacro("oZx:nClrOptions := 4242");
    vm.memvars().declarePublic(*vm.symbol("OB"), vm.evalMacro("TXBrowse():New(TDialog():New(0, 0, 100, 100, 'x'))"));
    // Two rows with a number, a text, a number and a logical; the column numbers in the cases
    // below count along these.
    vm.evalMacro("oB:aArrayData := {{1, 'uno', 1520.3, .T.}, {2, 'dos', -4, .F.}}");
    struct Case {
        // Run once for each row. Column 9 lies beyond the four values and gives NIL. With 0 as its
        // second pane colour, BRWCOLSETCOLORDEF uses 100 on both rows instead of alternating.
        const char* block;
        const char* row1;
        const char* row2;
    } cases[] = {
        {"BRWSETPICTURE(oB, 3, '9,999.99')", "C:1,520.30", "C:   -4.00"},
        {"BRWSETPICTURE(oB, 2, '')", "C:uno", "C:dos"},
        {"BRWSETPICTURE(oB, 4, '')", "C:Si", "C:No"},
        {"BUILDMACRO(oB, 1)", "N:1", "N:2"},
        {"BUILDMACRO(oB, 9)", "U", "U"},
        {"BRWCOLSETCOLOR(oB, 128, 100, 200)", "{N:128,N:200}", "{N:128,N:100}"},
        {"BRWCOLSETCOLORDEF(oB, 7, 100, 0)", "{N:7,N:100}", "{N:7,N:100}"},
        {"GETCOLOR_OPC(oB, 100, 200)", "{N:4242,N:200}", "{N:4242,N:100}"},
    };
    for (const Case& c : cases) {
        // Built once and evaluated twice with nArrayAt changed in between, so a block that kept
        // the row it was built on would fail on the second.
        const Value block = vm.evalMacro(c.block);
        ASSERT_TRUE(block.isBlock()) << c.block;
        vm.evalMacro("oB:nArrayAt := 1");
        EXPECT_EQ(show(vm.eval(block, {})), c.row1) << c.block;
        vm.evalMacro("oB:nArrayAt := 2");
        EXPECT_EQ(show(vm.eval(block, {})), c.row2) << c.block;
    }
}

TEST_F(PagedColumnsTest, ADoubleClickPicksAndTheGetGoesOnWithEnter) {
    vm.memvars().declarePublic(*vm.symbol("NID"), Value::integer(0));
    vm.memvars().declarePublic(*vm.symbol("NWHEN"), Value::integer(0));
    vm.memvars().declarePublic(*vm.symbol("ATECLAS"), Value::newArray(0));
    vm.memvars().declarePublic(*vm.symbol("ODLGPED"), vm.evalMacro("TDialog():New(0, 0, 200, 300, 'Pedido')"));
    // The block both reads and writes nId: called with NIL it gives the value, otherwise it stores
    // the argument.
    const Value get = vm.evalMacro("TGet():New(10, 10, {|u| IIF(u == NIL, nId, nId := u)}, oDlgPed, 80, 20)");
    const Value other = vm.evalMacro("TGet():New(40, 10, {|u| IIF(u == NIL, nWhen, nWhen := u)}, oDlgPed, 80, 20)");
    (void)other;
    // Counts how often the first get's when-condition is asked, and always lets the get be
    // entered.
    vm.evalMacro("oDlgPed:aControls[1]:bWhen := {|| ++nWhen, .T.}");
    // Collects the keys that reach the get, to show that the Enter after a pick arrives there.
    vm.evalMacro("oDlgPed:aControls[1]:bKeyDown := {|k| AADD(aTeclas, k), NIL}");
    vm.evalMacro("oDlgPed:Activate(,,,,, .F.)");
    kit::DialogDriver::settle();
    // Showing the dialog may already have asked the condition, so the check below looks for an
    // increase and not for a fixed count.
    const std::int64_t whenBefore = vm.evalMacro("nWhen").int64();
    whileShown(
        [&](const Value&, const Value& grid) {
            kit::GridControl* g = gridOf(grid);
            ASSERT_NE(g, nullptr);
            // A real double click on row 3 of the first column, which holds id 3. It picks and
            // closes the browse in one go.
            QTest::mouseDClick(g->clientWidget(), Qt::LeftButton, Qt::NoModifier, cellPoint(g, 3, 1));
        },
        get);
    kit::DialogDriver::settle();
    EXPECT_EQ(show(vm.evalMacro("nId")), "N:3");
    EXPECT_GT(vm.evalMacro("nWhen").int64(), whenBefore);
    // Exactly one key, 13 for Enter: the get goes on as if the user had typed the value and
    // confirmed it.
    EXPECT_EQ(show(vm.evalMacro("aTeclas")), "{N:13}");
    // The get has the keyboard back.
    EXPECT_EQ(kit::windowOfWidget(QApplication::focusWidget()), kit::Window::of(get));
    EXPECT_EQ(show(kit::ZxSettings(vm).get("cWhereBrw")), "C:ID=3");
    vm.evalMacro("oDlgPed:End()");
}

TEST_F(PagedColumnsTest, ClosingWithoutAPickLeavesTheGetAlone) {
    vm.memvars().declarePublic(*vm.symbol("NID"), Value::integer(77));
    vm.memvars().declarePublic(*vm.symbol("ATECLAS"), Value::newArray(0));
    vm.memvars().declarePublic(*vm.symbol("ODLGPED"), vm.evalMacro("TDialog():New(0, 0, 200, 300, 'Pedido')"));
    const Value get = vm.evalMacro("TGet():New(10, 10, {|u| IIF(u == NIL, nId, nId := u)}, oDlgPed, 80, 20)");
    vm.evalMacro("oDlgPed:aControls[1]:bKeyDown := {|k| AADD(aTeclas, k), NIL}");
    vm.evalMacro("oDlgPed:Activate(,,,,, .F.)");
    kit::DialogDriver::settle();
    // Escape closes the browse without a pick, so the get must keep its 77.
    whileShown([&](const Value&, const Value& grid) { QTest::keyClick(gridOf(grid)->view(), Qt::Key_Escape); }, get);
    EXPECT_EQ(show(vm.evalMacro("nId")), "N:77");
    // No Enter is sent either, so the get does not move on by itself.
    EXPECT_EQ(show(vm.evalMacro("aTeclas")), "{}");
    vm.evalMacro("oDlgPed:End()");
}

}  // namespace
}  // namespace zx::grid
