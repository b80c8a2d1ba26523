// The cell buttons of the grid: the list button (edit types 2 and 4) and
// the lookup button (3 and 5) are real buttons of the grid that stand at
// the right edge of their cells on the selected row; a click on them, or
// on the place where they stand once the row is selected, opens the list
// or runs the lookup, and the cell holds what was picked.
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "kit/grid_control.h"
#include "kit/key_state.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "support/temp_folder.h"

namespace zx::kit::test {
namespace {

class GridCellButtonsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        folder_ = std::make_unique<test_support::WorkFolder>("zx_grid_cell_buttons");
    }
    void TearDown() override {
        KitTest::TearDown();
        folder_.reset();
    }

    // Three rows of {zone, client, note}: the zone is picked from a list
    // (a get with its list button), the client is looked up (a get with
    // its lookup button), the note is a plain get.
    void build(std::initializer_list<std::string_view> setup = {}) {
        keyState().reset();
        run({"oDlg := TDialog():New(0, 0, 260, 460, 'Pedidos', , , , , , , , , .T.)",
             "aRows := {{'N', 'Ana', ''}, {'S', 'Luis', ''}, {'E', 'Eva', ''}}", "aLog := {}", "nLook := 0",
             "oBrw := TXBrowse():New(oDlg)", "oBrw:nTop := 10", "oBrw:nLeft := 10", "oBrw:nBottom := 209",
             "oBrw:nRight := 429", "oBrw:SetArray(aRows)",
             "oZona := oBrw:aCols[1]", "oZona:cHeader := 'Zona'", "oZona:nWidth := 90", "oZona:nEditType := 4",
             "oZona:aEditListTxt := {'Norte', 'Sur', 'Este'}", "oZona:aEditListBound := {'N', 'S', 'E'}",
             "oZona:bOnPostEdit := {|o, x, k| AAdd(aLog, 'zona ' + IIF(x == NIL, 'nil', x)), IIF(x != NIL .AND. k != 27, o:VarPut(x), NIL)}",
             "oCli := oBrw:aCols[2]", "oCli:cHeader := 'Cliente'", "oCli:nWidth := 140", "oCli:nEditType := 5",
             "oCli:bEditBlock := {|r, c, o| ++nLook, 'Buscado'}",
             "oCli:bOnPostEdit := {|o, x, k| AAdd(aLog, 'cliente ' + IIF(x == NIL, 'nil', Trim(x)) + IIF(k == 0, '', ' ' + LTrim(Str(k)))), IIF(x != NIL .AND. k != 27, o:VarPut(x), NIL)}",
             "oNota := oBrw:aCols[3]", "oNota:cHeader := 'Nota'", "oNota:nWidth := 120", "oNota:nEditType := 1",
             "oNota:bOnPostEdit := {|o, x, k| o:VarPut(x)}"});
        run(setup);
        run({"oBrw:CreateFromCode()", "oDlg:Activate(, , , , , .F.)"});
        DialogDriver::settle();
        grid = GridControl::of(eval("oBrw"));
        ASSERT_NE(grid, nullptr);
        grid->view()->setFocus();
        DialogDriver::settle();
    }

    QWidget* button(std::string_view expr) {
        Window* w = Window::of(eval(expr));
        return w != nullptr ? w->widget() : nullptr;
    }
    bool visible(std::string_view expr) {
        QWidget* b = button(expr);
        return b != nullptr && b->isVisible();
    }
    // Where a cell's button must stand: the right edge of the cell on the
    // selected row, 11 pixels wide.
    QRect expectedPlace(int shownCol) {
        const QRect cell = grid->cellRect(shownCol);
        return {cell.right() - kCellButtonWidth + 1, cell.top() + 1, kCellButtonWidth, cell.height() - 2};
    }
    void key(Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid->view(), k);
        DialogDriver::settle();
    }
    std::string lastLog() {
        const Value v = eval("IIF(Empty(aLog), '', aLog[Len(aLog)])");
        return std::string(v.text());
    }
    std::string cell(int row, int col) {
        return std::string(eval("Trim(aRows[" + std::to_string(row) + "][" + std::to_string(col) + "])").text());
    }

    GridControl* grid = nullptr;

private:
    std::unique_ptr<test_support::WorkFolder> folder_;
};

TEST_F(GridCellButtonsTest, TheSelectedRowShowsEachCellsButtonAtItsRightEdge) {
    build();
    // Each column got its two buttons; only the one of its edit type shows.
    ASSERT_NE(button("oZona:oBtnList"), nullptr);
    ASSERT_NE(button("oZona:oBtnElip"), nullptr);
    ASSERT_NE(button("oCli:oBtnElip"), nullptr);
    EXPECT_TRUE(visible("oZona:oBtnList"));
    EXPECT_FALSE(visible("oZona:oBtnElip"));
    EXPECT_TRUE(visible("oCli:oBtnElip"));
    EXPECT_FALSE(visible("oCli:oBtnList"));
    EXPECT_FALSE(visible("oNota:oBtnList"));
    EXPECT_FALSE(visible("oNota:oBtnElip"));
    // Children of the grid, on the first row; a button never takes the
    // keyboard from the cell.
    EXPECT_EQ(button("oZona:oBtnList")->parentWidget(), grid->view()->viewport());
    EXPECT_EQ(button("oZona:oBtnList")->geometry(), expectedPlace(1));
    EXPECT_EQ(button("oCli:oBtnElip")->geometry(), expectedPlace(2));
    EXPECT_EQ(button("oCli:oBtnElip")->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(eval("oCli:oBtnElip:lCancel").logical());

    // Down: the buttons go with the selected row.
    const int firstTop = button("oZona:oBtnList")->y();
    key(Qt::Key_Down);
    EXPECT_EQ(eval("oBrw:nArrayAt").int64(), 2);
    EXPECT_EQ(button("oZona:oBtnList")->y(), firstTop + grid->metrics().rowHeight);
    EXPECT_EQ(button("oCli:oBtnElip")->geometry(), expectedPlace(2));

    // A column made a lookup column gets its button at once.
    run({"oNota:bEditBlock := {|| 'x'}", "oNota:nEditType := 3"});
    DialogDriver::settle();
    EXPECT_TRUE(visible("oNota:oBtnElip"));
    EXPECT_EQ(button("oNota:oBtnElip")->geometry(), expectedPlace(3));
    run({"oNota:nEditType := 0"});
    DialogDriver::settle();
    EXPECT_FALSE(visible("oNota:oBtnElip"));

    // The look of the grid with its buttons.
    grid->view()->window()->grab().save("/tmp/t59_cell_buttons.png");
}

TEST_F(GridCellButtonsTest, ClickingTheButtonsOpensTheListOrRunsTheLookup) {
    build();
    key(Qt::Key_Down);  // Luis's row
    // The lookup button: the lookup runs once and the cell holds its result.
    QTest::mouseClick(button("oCli:oBtnElip"), Qt::LeftButton);
    DialogDriver::settle();
    EXPECT_EQ(eval("nLook").int64(), 1);
    EXPECT_EQ(lastLog(), "cliente Buscado");
    EXPECT_EQ(cell(2, 2), "Buscado");
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 2);  // the clicked cell's column is the current one

    // The list button: the list opens under the cell on the cell's value;
    // Down and Enter pick the next zone.
    QTest::mouseClick(button("oZona:oBtnList"), Qt::LeftButton);
    DialogDriver::settle();
    ASSERT_TRUE(eval("oZona:oEditLbx").isObject());
    EXPECT_EQ(eval("oZona:oEditLbx:VarGet()").int64(), 2);  // "Sur", the row's zone
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 1);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(eval("oZona:oEditLbx").isObject());
    EXPECT_EQ(lastLog(), "zona E");
    EXPECT_EQ(cell(2, 1), "E");
    // Escape in the list picks nothing: nothing is handed on and the cell
    // keeps its value.
    QTest::mouseClick(button("oZona:oBtnList"), Qt::LeftButton);
    DialogDriver::settle();
    ASSERT_TRUE(eval("oZona:oEditLbx").isObject());
    key(Qt::Key_Escape);
    EXPECT_FALSE(eval("oZona:oEditLbx").isObject());
    EXPECT_EQ(eval("Len(aLog)").int64(), 2);
    EXPECT_EQ(cell(2, 1), "E");
    EXPECT_EQ(eval("nLook").int64(), 1);
}

TEST_F(GridCellButtonsTest, AClickWhereAnotherRowsButtonStandsSelectsTheRowAndRunsIt) {
    build();
    // Eva's row, at the right edge of the client cell: the grid selects the
    // row and hands the click to the button now standing there.
    const QRect rect = grid->cellRect(2);
    const QPoint at(rect.right() - 4, rect.center().y() + 2 * grid->metrics().rowHeight);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    DialogDriver::settle();
    EXPECT_EQ(eval("oBrw:nArrayAt").int64(), 3);
    EXPECT_EQ(eval("nLook").int64(), 1);
    EXPECT_EQ(cell(3, 2), "Buscado");
    EXPECT_EQ(cell(1, 2), "Ana");
    EXPECT_EQ(button("oCli:oBtnElip")->geometry(), expectedPlace(2));
    // A click in the middle of the cell selects it and runs nothing.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellRect(2).center() -
                                                                              QPoint(0, grid->metrics().rowHeight));
    DialogDriver::settle();
    EXPECT_EQ(eval("oBrw:nArrayAt").int64(), 2);
    EXPECT_EQ(eval("nLook").int64(), 1);
}

TEST_F(GridCellButtonsTest, WithTheEditorOpenTheLookupButtonAndF6TakeThePlaceOfTheTypedText) {
    build();
    key(Qt::Key_Right);  // the client column
    key(Qt::Key_Return);  // its editor opens; the button stays beside it
    ASSERT_TRUE(eval("oCli:oEditGet").isObject());
    EXPECT_TRUE(visible("oCli:oBtnElip"));
    QTest::keyClicks(QApplication::focusWidget(), "Ma");
    // The lookup button is a cancel button: the typed text is not handed
    // on, the lookup's result is.
    QTest::mouseClick(button("oCli:oBtnElip"), Qt::LeftButton);
    DialogDriver::settle();
    EXPECT_FALSE(eval("oCli:oEditGet").isObject());
    EXPECT_EQ(eval("Len(aLog)").int64(), 1) << eval("aLog[1]").text();
    EXPECT_EQ(lastLog(), "cliente Buscado");
    EXPECT_EQ(cell(1, 2), "Buscado");
    // F6 in the editor does what the button does.
    key(Qt::Key_Return);
    ASSERT_TRUE(eval("oCli:oEditGet").isObject());
    key(Qt::Key_F6);
    EXPECT_FALSE(eval("oCli:oEditGet").isObject());
    EXPECT_EQ(eval("nLook").int64(), 2);
    EXPECT_EQ(eval("Len(aLog)").int64(), 2);
}

}  // namespace
}  // namespace zx::kit::test
