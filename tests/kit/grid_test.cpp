// The data grid: navigation over an array, a source given only by blocks
// and a DBF work area; the incremental seek; open members and unknown
// messages; row-by-row entry; the layout as text; logical cells.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "kit/grid_control.h"
#include "kit/key_state.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "support/temp_folder.h"
#include "xbase/rdd/table_runtime.h"

namespace zx::kit::test {
namespace {

class GridTest : public KitTest {
protected:
    // A dialog with a grid 200 pixels high; `setup` fills the grid before
    // it is created.
    void build(std::initializer_list<std::string_view> setup) {
        run({"oDlg := TDialog():New(0, 0, 300, 500, 'Rejilla', , , , , , , , , .T.)",
             "oBrw := TXBrowse():New(oDlg)", "oBrw:nTop := 10", "oBrw:nLeft := 10", "oBrw:nBottom := 209",
             "oBrw:nRight := 409"});
        run(setup);
        run({"oBrw:CreateFromCode()", "oDlg:Activate(, , , , , .F.)"});
        DialogDriver::settle();
    }

    GridControl& grid() { return *GridControl::of(eval("oBrw")); }
    int page() { return grid().metrics().pageRows; }

    struct Step {
        std::string action;  // a message to the grid, or a key "KeyChar:<c>"
        std::int64_t keyNo;
        int rowSel;
    };

    void check(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            run({"oBrw:" + s.action});
            SCOPED_TRACE(s.action);
            EXPECT_EQ(grid().source().keyNo(), s.keyNo);
            EXPECT_EQ(eval("oBrw:nRowSel").int64(), s.rowSel);
        }
    }

    // The table every source goes through: top, bottom, past both ends,
    // page moves.
    std::vector<Step> navigation(std::int64_t n) {
        const int p = page();
        return {{"GoTop()", 1, 1},
                {"GoUp()", 1, 1},
                {"GoDown()", 2, 2},
                {"PageDown()", 2 + p, 2},
                {"PageUp()", 2, 2},
                {"PageUp()", 1, 1},
                {"GoBottom()", n, p},
                {"GoDown()", n, p},
                {"PageDown()", n, p},
                {"PageUp()", n - p, p},
                {"GoUp()", n - p - 1, p - 1},
                {"GoTop()", 1, 1},
                {"PageUp()", 1, 1}};
    }

    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& e : prompts->transcript()) out.push_back(e.prompt.title + "|" + e.prompt.text);
        return out;
    }
};

TEST_F(GridTest, NavigatesAHundredThousandRowArray) {
    build({"aRows := Array(100000)", "AEval(aRows, {|x, i| aRows[i] := {i, 'Fila ' + Str(i)}})",
           "oBrw:SetArray(aRows)"});
    ASSERT_GT(page(), 3);
    check(navigation(100000));
    EXPECT_EQ(eval("Len(oBrw:aCols)").int64(), 2);
}

TEST_F(GridTest, NavigatesASourceGivenOnlyByBlocks) {
    build({"nPos := 1", "nTotal := 100000", "oBrw:bGoTop := {|| nPos := 1}",
           "oBrw:bGoBottom := {|| nPos := nTotal}",
           "oBrw:bSkip := {|n| nOld := nPos, nPos := Max(1, Min(nTotal, nPos + n)), nPos - nOld}",
           "oBrw:bBof := {|| .F.}", "oBrw:bEof := {|| .F.}", "oBrw:bKeyNo := {|| nPos}",
           "oBrw:bKeyCount := {|| nTotal}", "oBrw:bBookMark := {|n| IIF(n == NIL, nPos, nPos := n)}",
           "oBrw:bSeek := {|c| nTry := Val(c), IIF(nTry >= 1 .AND. nTry <= nTotal, (nPos := nTry, .T.), .F.)}",
           "oCol := oBrw:AddCol()", "oCol:cHeader := 'Número'", "oCol:bStrData := {|| StrZero(nPos, 6)}"});
    check(navigation(100000));
    // Painting reads other rows and puts the owner's row back.
    run({"oBrw:GoTop()", "oBrw:GoDown()", "oBrw:GoDown()"});
    grid().view()->viewport()->grab();
    EXPECT_EQ(var("nPos").int64(), 3);

    // The incremental seek: each key lengthens the text, Backspace
    // shortens it; a failed seek puts the row back.
    check({{"KeyChar(Asc('1'), 0)", 1, 1},
           {"KeyChar(Asc('2'), 0)", 12, 1},
           {"KeyChar(Asc('3'), 0)", 123, 1},
           {"KeyChar(Asc('4'), 0)", 1234, 1},
           {"KeyChar(Asc('5'), 0)", 12345, 1},
           {"KeyChar(Asc('9'), 0)", 12345, 1},
           {"KeyChar(8, 0)", 1234, 1}});
    EXPECT_EQ(eval("oBrw:cSeek").text(), "1234");
}

TEST_F(GridTest, NavigatesADbfWorkArea) {
    test_support::WorkFolder folder("zx_grid_dbf");
    xbase::TableRuntime tables(*vm);
    run({"DbCreate('clientes', {{'CODIGO', 'N', 6, 0}, {'NOMBRE', 'C', 20, 0}})",
         "DbUseArea(.T., , 'clientes', 'CLI')"});
    for (int i = 1; i <= 50; ++i)
        run({"CLI->(DbAppend())", "CLI->(FieldPut(1, " + std::to_string(i) + "))", "CLI->(FieldPut(2, 'Cliente'))"});
    build({"oBrw:cAlias := 'CLI'", "oBrw:SetRDD()", "oCol := oBrw:AddCol()", "oCol:cHeader := 'Código'",
           "oCol:bStrData := {|| CLI->CODIGO}"});
    check(navigation(50));
    EXPECT_EQ(eval("CLI->(RecNo())").int64(), 1);
    run({"oBrw:GoBottom()"});
    grid().view()->viewport()->grab();
    EXPECT_EQ(eval("CLI->(RecNo())").int64(), 50);
    EXPECT_FALSE(eval("CLI->(Eof())").logical());
    run({"CLI->(DbCloseArea())"});
}

TEST_F(GridTest, ASortedArraySeeksInTheSortedColumnAndSortsByHeader) {
    // In byte order "Martos" comes before "Marín".
    build({"aRows := {{'Pérez', 3}, {'Molina', 1}, {'Marín', 2}, {'López', 4}, {'Martos', 5}}",
           "oBrw:SetArray(aRows, .T.)"});
    run({"oBrw:SortBy(1)"});
    EXPECT_EQ(eval("aRows[1][1]").text(), platform::utf8ToCp1252("López"));
    run({"oBrw:GoTop()"});
    check({{"KeyChar(Asc('M'), 0)", 2, 1}, {"KeyChar(Asc('o'), 0)", 4, 1}, {"KeyChar(Asc('x'), 0)", 4, 1},
           {"KeyChar(8, 0)", 2, 1}});
    EXPECT_EQ(eval("oBrw:cSeek").text(), "M");
    check({{"KeyChar(8, 0)", 1, 1}});
    run({"oBrw:SortBy(1)"});  // the second click: descending
    EXPECT_EQ(eval("aRows[1][1]").text(), platform::utf8ToCp1252("Pérez"));
    EXPECT_TRUE(eval("oBrw:lSortDesc").logical());
}

TEST_F(GridTest, LogicalCellsShowSiAndNo) {
    build({"oBrw:SetArray({{.T.}, {.F.}})"});
    GridControl& g = grid();
    const Value c = eval("oBrw:aCols[1]");
    run({"oBrw:GoTop()"});
    EXPECT_EQ(g.cellText(c), "Si");
    run({"oBrw:GoDown()"});
    EXPECT_EQ(g.cellText(c), "No ");
}

TEST_F(GridTest, ChangeRunsWhenTheRowChanges) {
    build({"oBrw:SetArray({{1}, {2}, {3}, {4}})", "aVistas := {}",
           "oBrw:bChange := {|| AADD(aVistas, oBrw:nArrayAt)}"});
    run({"oBrw:GoTop()", "oBrw:GoUp()", "oBrw:GoDown()", "oBrw:GoRight()", "oBrw:GoBottom()"});
    EXPECT_EQ(eval("LEN(aVistas)").int64(), 2);
    EXPECT_EQ(eval("aVistas[1]").int64(), 2);
    EXPECT_EQ(eval("aVistas[2]").int64(), 4);
    // A block that moves the grid on is told of the row it reached.
    run({"aVistas := {}", "oBrw:bChange := {|| AADD(aVistas, oBrw:nArrayAt), IIF(oBrw:nArrayAt == 2, oBrw:GoUp(), NIL)}",
         "oBrw:GoUp()", "oBrw:GoUp()"});
    EXPECT_EQ(eval("LEN(aVistas)").int64(), 3);
    EXPECT_EQ(eval("oBrw:nArrayAt").int64(), 1);
}

TEST_F(GridTest, OpenMembersAndUnknownMessages) {
    build({"oBrw:SetArray({{1}})"});
    run({"oBrw:cNuevo := 'hola'", "oBrw:Add('nOtro', 3)"});
    EXPECT_EQ(eval("oBrw:cNuevo").text(), "hola");
    EXPECT_EQ(eval("oBrw:Get('nOtro')").int64(), 3);
    EXPECT_TRUE(eval("oBrw:IsDef('nOtro')").logical());
    EXPECT_FALSE(eval("oBrw:IsDef('nNada')").logical());
    EXPECT_EQ(eval("oBrw:Set('nOtro', 4):nOtro").int64(), 4);
    // No script program: one box, NIL.
    EXPECT_TRUE(eval("oBrw:Calcula(1, 2)").isNil());
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(platform::utf8ToCp1252("Función no existe ")), std::string::npos);
    EXPECT_NE(shown[0].find("FUNCTION CALCULA"), std::string::npos);
    // Print waits for the report engine.
    EXPECT_FALSE(eval("oBrw:Print()").logical());
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(GridTest, RowByRowEntry) {
    struct Case {
        const char* name;
        std::vector<std::string> setup;
        int startCol;
        std::string result;  // GoNextCtrl's value as text
        std::int64_t keyNo;
        int colSel;
        bool downAuto;
    };
    const std::vector<Case> cases = {
        {"pre-save refuses", {"oBrw:bPreSave := {|| .F.}", "oBrw:nLastEditCol := 2"}, 2, "L:.F.", 1, 2, false},
        {"post-save moves down", {"oBrw:bPostSave := {|| .T.}"}, 2, "L:.T.", 2, 1, true},
        {"post-save stays", {"oBrw:bPostSave := {|| .F.}"}, 2, "L:.F.", 1, 2, false},
        {"moves right", {}, 1, "L:.T.", 1, 2, false},
        {"down once automatic", {"oBrw:lDownAuto := .T."}, 1, "L:.T.", 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build({"oBrw:SetArray({{1, 2}, {3, 4}, {5, 6}})", "oBrw:lFastEdit := .T.", "AEval(oBrw:aCols, {|o| o:nEditType := 1})"});
        run({"oBrw:GoTop()", "oBrw:SelectCol(" + std::to_string(c.startCol) + ")"});
        for (const std::string& s : c.setup) run({s});
        const Value r = eval("oBrw:GoNextCtrl()");
        EXPECT_EQ(std::string(1, r.typeLetter()) + ":" + (r.logical() ? ".T." : ".F."), c.result);
        EXPECT_EQ(grid().source().keyNo(), c.keyNo);
        EXPECT_EQ(eval("oBrw:nColSel").int64(), c.colSel);
        EXPECT_EQ(eval("oBrw:lDownAuto").logical(), c.downAuto);
        run({"oDlg:End()"});
    }
}

TEST_F(GridTest, SaveAndRestoreTheLayout) {
    build({"oBrw:SetArray({{1, 2, 3}})", "oBrw:nRowHeight := 20", "AEval(oBrw:aCols, {|o, i| o:nWidth := 50 + i})"});
    EXPECT_EQ(eval("oBrw:SaveState()").text(), "20;1:51:S;2:52:S;3:53:S");
    run({"oBrw:RestoreState('30;3:70:S;1:40:H')"});  // fewer columns: unchanged
    EXPECT_EQ(eval("oBrw:SaveState()").text(), "20;1:51:S;2:52:S;3:53:S");
    run({"oBrw:RestoreState('0;3:70:S;1:40:H;2:10:S')"});  // no row height: unchanged
    EXPECT_EQ(eval("oBrw:SaveState()").text(), "20;1:51:S;2:52:S;3:53:S");
    run({"oBrw:RestoreState('30;3:70:S;1:40:H;2:10:S')"});
    EXPECT_EQ(eval("oBrw:SaveState()").text(), "30;3:70:S;1:40:H;2:10:S");
    EXPECT_EQ(eval("Len(oBrw:aCols)").int64(), 3);
    EXPECT_EQ(grid().shownColumns().size(), 2u);
}

TEST_F(GridTest, KeysMoveThroughRowsAndColumns) {
    build({"aRows := Array(1000)", "AEval(aRows, {|x, i| aRows[i] := {i, i * 2, i * 3}})", "oBrw:SetArray(aRows)"});
    const int p = page();
    check({{"KeyDown(40, 0)", 2, 2},
           {"KeyDown(34, 0)", 2 + p, 2},
           {"KeyDown(33, 0)", 2, 2},
           {"KeyChar(3, 0)", 2 + p, 2},
           {"KeyChar(18, 0)", 2, 2},
           {"KeyDown(38, 0)", 1, 1}});
    run({"oBrw:KeyDown(39, 0)", "oBrw:KeyDown(39, 0)"});
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 3);
    run({"oBrw:KeyDown(36, 0)"});
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 1);
    run({"oBrw:KeyDown(35, 0)"});
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 3);
    // Enter with bSelect answers the block; Escape ends the dialog.
    run({"oBrw:bSelect := {|o| o:nArrayAt * 10}"});
    EXPECT_EQ(eval("oBrw:KeyDown(13, 0)").int64(), 10);
    EXPECT_NE(eval("oDlg:hWnd").int64(), 0);
    run({"oBrw:KeyDown(27, 0)"});
    DialogDriver::settle();
    EXPECT_EQ(eval("oDlg:hWnd").int64(), 0);
}

// Keys pressed on the grid's widget, as a user presses them: the grid moves
// by them, and the keys it does not take reach its key handlers (Enter on a
// row that is not edited included).
TEST_F(GridTest, PressedKeysMoveTheGridAndReachItsHandlers) {
    build({"aRows := Array(60)", "AEval(aRows, {|x, i| aRows[i] := {i, i * 2}})", "oBrw:SetArray(aRows)",
           "aTeclas := {}", "oBrw:bKeyDown := {|n| AAdd(aTeclas, 'D' + LTrim(Str(n))), NIL}",
           "oBrw:bKeyChar := {|n| AAdd(aTeclas, 'C' + LTrim(Str(n))), NIL}"});
    QWidget* view = grid().view();
    const int p = page();
    const auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view, static_cast<Qt::Key>(k), mods);
        DialogDriver::settle();
    };
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(grid().source().keyNo(), 3);
    key(Qt::Key_PageDown);
    EXPECT_EQ(grid().source().keyNo(), 3 + p);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid().source().keyNo(), 60);
    EXPECT_EQ(grid().rowsOnPage(), p);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid().source().keyNo(), 1);
    key(Qt::Key_Right);
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 2);
    // The grid's own keys stay with it (Ctrl alone goes on).
    EXPECT_EQ(eval("AScan(aTeclas, {|c| c != 'D17'})").int64(), 0);
    run({"aTeclas := {}"});
    key(Qt::Key_Return);
    QTest::keyClick(view, 'x');
    DialogDriver::settle();
    EXPECT_EQ(eval("Len(aTeclas)").int64(), 3);
    EXPECT_EQ(eval("aTeclas[1] + ' ' + aTeclas[2] + ' ' + aTeclas[3]").text(), "D13 D88 C120");
}

// The grid takes the keyboard from a click on a row and by Tab like any
// other control (its viewport hands the focus on to it).
TEST_F(GridTest, AClickOnARowGivesTheGridTheFocus) {
    build({"aRows := Array(20)", "AEval(aRows, {|x, i| aRows[i] := {i, i * 2}})", "oBrw:SetArray(aRows)"});
    QWidget* view = grid().view();
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(grid().takesFocus());
    view->window()->activateWindow();
    view->window()->setFocus();
    DialogDriver::settle();
    ASSERT_FALSE(view->hasFocus());
    QTest::mouseClick(grid().view()->viewport(), Qt::LeftButton, Qt::NoModifier, grid().cellRect(1).center());
    DialogDriver::settle();
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Down);
    DialogDriver::settle();
    EXPECT_EQ(grid().source().keyNo(), 2);
}

// The mouse on the header: a click sorts a sortable array grid, dragging a
// column's right edge resizes it, dragging a header cell onto another
// moves the column there.
TEST_F(GridTest, TheMouseOnTheHeaderSortsResizesAndMovesColumns) {
    build({"aRows := {{3, 'c', 1}, {1, 'a', 2}, {2, 'b', 3}}", "oBrw:SetArray(aRows, .T.)",
           "AEval(oBrw:aCols, {|o| o:nWidth := 60})"});
    QWidget* vp = grid().view()->viewport();
    const int y = grid().metrics().headerHeight / 2;
    const int x0 = grid().metrics().selectorWidth;
    auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF local(x, y);
        QMouseEvent e(type, local, vp->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    auto drag = [&](int from, int to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    drag(x0 + 30, x0 + 30);  // a click on the first header
    EXPECT_EQ(eval("aRows[1][1]").int64(), 1);
    drag(x0 + 60, x0 + 90);  // the first column's right edge, 30 pixels right
    EXPECT_EQ(eval("oBrw:aCols[1]:nWidth").int64(), 90);
    drag(x0 + 20, x0 + 90 + 60 + 30);  // the first header onto the third
    EXPECT_EQ(eval("oBrw:aCols[3]:nCreationOrder").int64(), 1);
    EXPECT_EQ(eval("oBrw:aCols[1]:nCreationOrder").int64(), 2);
}

// A click on the header of a sortable array grid orders names as a Spanish
// reader does: case and accents aside; a second click reverses.
TEST_F(GridTest, AHeaderClickOrdersNamesWithoutCaseOrAccents) {
    build({"aRows := {{'Valencia'}, {'Ávila'}, {'bilbao'}, {'Ñandú'}, {'Álava'}, {'Zamora'}, {'Oviedo'}}",
           "oBrw:SetArray(aRows, .T.)", "AEval(oBrw:aCols, {|o| o:nWidth := 120})"});
    const QPoint header(grid().metrics().selectorWidth + 60, grid().metrics().headerHeight / 2);
    const auto names = [&] {
        std::string all;
        for (int i = 1; i <= 7; ++i) all += platform::cp1252ToUtf8(eval("aRows[" + std::to_string(i) + "][1]").text()) + " ";
        return all;
    };
    QTest::mouseClick(grid().view()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_EQ(names(), "Álava Ávila bilbao Ñandú Oviedo Valencia Zamora ");
    QTest::mouseClick(grid().view()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_EQ(names(), "Zamora Valencia Oviedo Ñandú bilbao Ávila Álava ");
}

// The header's tip: a pop-up under the header, its text in lines of at most
// 252 characters; a move off the header ends it.
TEST_F(GridTest, TheHeaderTipShowsItsLinesAndGoesOffTheHeader) {
    build({"oBrw:SetArray({{1, 2}})", "oBrw:aCols[1]:cToolTip := 'Código'"});
    run({"oBrw:ShowToolTip(5, 40, Replicate('x', 300), 1)"});
    auto tips = [] {
        std::vector<QLabel*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->isVisible() && (l->windowFlags() & Qt::ToolTip))
                out.push_back(l);
        return out;
    };
    ASSERT_EQ(tips().size(), 1u);
    const QStringList lines = tips()[0]->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 252);
    EXPECT_EQ(lines[1].size(), 48);
    EXPECT_EQ(tips()[0]->palette().color(QPalette::Window), QColor(255, 255, 225));
    QWidget* vp = grid().view()->viewport();
    const QPointF below(40, grid().metrics().headerHeight + 5);
    QMouseEvent move(QEvent::MouseMove, below, vp->mapToGlobal(below), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    DialogDriver::settle();
    EXPECT_TRUE(tips().empty());
}

}  // namespace
}  // namespace zx::kit::test
