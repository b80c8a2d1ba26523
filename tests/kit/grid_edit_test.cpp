// Editing in the grid's cells: the editor over the cell, what the post-edit
// block receives for each edit type and last key, the valid clause, the
// edit list, the lookup (F6), padding, the edit trace, and a valid that
// keeps refusing while the focus leaves.
#include <QApplication>
#include <QTest>

#include "kit/grid_control.h"
#include "kit/key_state.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "support/temp_folder.h"

namespace zx::kit::test {
namespace {

// The tests run script statements through run(), read the state back with eval(), and send keys
// and clicks with the driver. Names made in build(), such as oCol and aLog, stay alive from one
// call to the next.
class GridEditTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        folder_ = std::make_unique<test_support::WorkFolder>("zx_grid_edit");
    }
    void TearDown() override {
        KitTest::TearDown();
        folder_.reset();
    }

    // A grid over two rows of {text, number}; the first column's post-edit
    // block logs what it receives; an "Otro" button beside the grid.
    void build(std::initializer_list<std::string_view> setup) {
        // The default block logs each value with its key and stores it unless the key is 27,
        // Escape.
        run({"oDlg := TDialog():New(0, 0, 300, 500, 'Edición', , , , , , , , , .T.)",
             "aRows := {{'Ana', 1}, {'Luis', 2}}", "aLog := {}",
             "oBrw := TXBrowse():New(oDlg)", "oBrw:nTop := 10", "oBrw:nLeft := 10", "oBrw:nBottom := 209",
             "oBrw:nRight := 409", "oBrw:SetArray(aRows)", "oCol := oBrw:aCols[1]", "oCol:nEditType := 1",
             "oCol:nWidth := 120",
             "oCol:bOnPostEdit := {|o, x, k| AAdd(aLog, {x, k}), IIF(k != 27, o:VarPut(x), NIL)}",
             "oBrw:aCols[2]:nEditType := 1",
             "oOtro := TButton():New(250, 10, 'Otro', oDlg, {|| NIL}, 80, 24, , , , .T.)"});
        // Runs between the column defaults and CreateFromCode, so a test can override a default
        // before the grid is created.
        run(setup);
        run({"oBrw:CreateFromCode()", "oDlg:Activate(, , , , , .F.)"});
        DialogDriver::settle();
        driver = std::make_unique<DialogDriver>(*Window::of(eval("oDlg")));
    }

    void type(std::string_view keys) {
        driver->type(keys);
        DialogDriver::settle();
    }
    bool editorOpen() { return eval("oCol:oEditGet").isObject(); }
    // The last entry as value|key, so {'Eva', 13} reads Eva|13; "" shows that the block has logged
    // nothing. The value is joined with +, so a block that logs must log text.
    std::string log() {
        return platform::cp1252ToUtf8(
            eval("IIF(Empty(aLog), '', aLog[Len(aLog)][1] + '|' + LTrim(Str(aLog[Len(aLog)][2])))").text());
    }

    std::unique_ptr<DialogDriver> driver;

private:
    std::unique_ptr<test_support::WorkFolder> folder_;
};

TEST_F(GridEditTest, EnterHandsTheValueOnAndGoesToTheNextCell) {
    build({});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    type("Eva{ENTER}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "Eva|13");
    EXPECT_EQ(eval("aRows[1][1]").text(), "Eva");
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 2);  // the next column is editable
}

TEST_F(GridEditTest, EscapeRestoresTheCell) {
    build({"oCol:bOnPostEdit := NIL"});  // the array grid's own post-edit
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    type("Zoe{ESC}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(eval("aRows[1][1]").text(), "Ana");
    EXPECT_EQ(eval("oBrw:nColSel").int64(), 1);
    // Editing again shows that the same built-in post-edit which dropped Zoe on Escape does store
    // it on Enter.
    run({"oCol:Edit()"});
    EXPECT_TRUE(editorOpen());
    type("Zoe{ENTER}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(eval("aRows[1][1]").text(), "Zoe");
}

TEST_F(GridEditTest, ARefusedValidKeepsTheEditorOpen) {
    build({"oCol:bEditValid := {|x, k, o| !Empty(x)}"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    // Three deletes blank out Ana, so !Empty(x) refuses Enter. The valid is asked before the
    // post-edit block, which is why the log stays empty.
    type("{DEL}{DEL}{DEL}{ENTER}");
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(log(), "");
    type("Rut{ENTER}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "Rut|13");
}

TEST_F(GridEditTest, LeavingWithTheMouseHandsNothing) {
    build({});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    type("Xyz");
    // Unlike Enter, a click elsewhere drops the typed text without calling the post-edit block.
    driver->press("Otro");
    DialogDriver::settle();
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(eval("aRows[1][1]").text(), "Ana");
}

TEST_F(GridEditTest, ACellEditorShowsItsColumnsColoursAndTheFocusRulesOfTheGrid) {
    // With the settings' focus colours present the cell editor still takes
    // its column's edit colours: the grid gives the editor its own focus
    // blocks, which replace those of a plain field.
    makeSettings();
    run({"oZx:GET_nClrText := 0", "oZx:GET_nClrPane := 13171443"});
    // These colours differ from the settings' pair, so the checks below can tell which one won.
    build({"oCol:bClrEdit := {|| {255, 65535}}"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(eval("oCol:oEditGet:nClrText").int64(), 255);
    EXPECT_EQ(eval("oCol:oEditGet:nClrPane").int64(), 65535);
    EXPECT_TRUE(eval("oZx:oGetFocus == oCol:oEditGet").logical());
    type("Xyz");
    EXPECT_EQ(eval("oCol:oEditGet:nClrPane").int64(), 65535);
    // Leaving with the mouse hands nothing on, whatever key was typed last.
    driver->press("Otro");
    DialogDriver::settle();
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(eval("aRows[1][1]").text(), "Ana");
}

TEST_F(GridEditTest, AListPicksABoundValueAndEscapePicksNothing) {
    // Text and bound value match by position. The block turns the number, or NIL, into text
    // because log() joins with +.
    build({"oCol2 := oBrw:aCols[2]", "oCol2:nEditType := 2", "oCol2:aEditListTxt := {'Uno', 'Dos', 'Tres'}",
           "oCol2:aEditListBound := {1, 2, 3}",
           "oCol2:bOnPostEdit := {|o, x, k| AAdd(aLog, {IIF(x == NIL, 'nil', Str(x, 1)), k})}"});
    run({"oBrw:SetFocus()", "oBrw:SelectCol(2)", "oCol2:Edit()"});
    ASSERT_TRUE(eval("oCol2:oEditLbx").isObject());
    EXPECT_EQ(eval("oCol2:oEditLbx:VarGet()").int64(), 1);  // the item bound to the cell's value
    type("{DOWN}{ENTER}");
    EXPECT_FALSE(eval("oCol2:oEditLbx").isObject());
    // Down moves from Uno to Dos, whose bound value is 2. The key is 0, not 13, although Enter
    // made the choice.
    EXPECT_EQ(log(), "2|0");
    run({"oCol2:Edit()"});
    type("{ESC}");
    // Escape does call the block here, with NIL and key 0, so a block that stores cannot rely on
    // key 27 to spot it.
    EXPECT_EQ(log(), "nil|0");
}

TEST_F(GridEditTest, PaddingToTheLengthAndTheEditTrace) {
    build({"oCol:nLen := 10", "oCol:cField := '../NOM BRE'"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    EXPECT_EQ(eval("oCol:oEditGet:VarGet()").text(), "Ana       ");
    // The value is traced with its seven blanks of padding, then a blank and the type. The file
    // name drops the dots, slash and space of the field name. The trace is there before any key is
    // typed.
    EXPECT_EQ(test_support::slurp("TEMP/field_edit_NOMBRE.TXT"), "Ana        Type=C");
    type("{ESC}");
}

TEST_F(GridEditTest, RowsOfSeveralLinesEditInAMultiLineEditor) {
    build({"oBrw:nDataLines := 2"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(eval("oCol:oEditGet:ClassName()").text(), "TMULTIGET");
    // Enter ends the edit here too instead of adding a line.
    type("{END} Ruiz{ENTER}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "Ana Ruiz|13");
}

TEST_F(GridEditTest, ABitmapGetHasAButtonWaitingForItsAction) {
    build({"oCol:lBmpGet := .T."});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    // A lookup field (TBMPGET) with the picture BITMAPS\xfindxcol.bmp.
    EXPECT_EQ(eval("oCol:oEditGet:ClassName()").text(), "TBMPGET");
    EXPECT_EQ(eval("oCol:oEditGet:cBmpFile").text(), "BITMAPS\\xfindxcol.bmp");
    // Kept so that the button can still be asked for after its field is gone; Window::of then
    // answers null.
    const Value button = eval("oCol:oEditGet:oBmp");
    ASSERT_TRUE(button.isObject());
    ASSERT_NE(Window::of(button), nullptr);
    QTest::mouseClick(Window::of(button)->widget(), Qt::LeftButton);
    DialogDriver::settle();
    ASSERT_FALSE(prompts->transcript().empty());
    EXPECT_EQ(prompts->transcript().back().prompt.text, platform::utf8ToCp1252("Falta Acción"));
    type("{ESC}");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(Window::of(button), nullptr);  // the button went with its field
}

TEST_F(GridEditTest, F6RunsTheLookup) {
    // The block's value is its last expression, so it counts the call and answers Buscado. That
    // arrives with key 0, which the default post-edit block stores, since only 27 is held back.
    build({"nLook := 0", "oCol:nEditType := 5", "oCol:bEditBlock := {|r, c, o| ++nLook, 'Buscado'}"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    ASSERT_TRUE(editorOpen());
    type("{F6}");
    EXPECT_EQ(eval("nLook").int64(), 1);
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "Buscado|0");
}

TEST_F(GridEditTest, EditingWithoutAPostEditBlockStops) {
    build({"oBrw:aCols[2]:bOnPostEdit := NIL", "oBrw:aCols[2]:nEditType := 0"});
    // The block is cleared after creation: cleared before it, as in EscapeRestoresTheCell, the
    // array grid supplies its own and the edit goes ahead.
    run({"oCol2 := oBrw:aCols[2]", "oCol2:nEditType := 1", "oCol2:bOnPostEdit := NIL"});
    EXPECT_FALSE(eval("oCol2:Edit()").logical());
    ASSERT_FALSE(prompts->transcript().empty());
    EXPECT_EQ(prompts->transcript().back().prompt.text, "oCol:bOnPostEdit not defined");
}

TEST_F(GridEditTest, AValidThatKeepsRefusingWhileTheFocusLeavesEnds) {
    build({"oCol:bEditValid := {|| .F.}"});
    run({"oBrw:SetFocus()", "oCol:Edit()"});
    type("{ENTER}");
    ASSERT_TRUE(editorOpen());
    // Each SetFocus is one more attempt to leave against a valid that refuses them all. The editor
    // has to give up within ten, and the bound ends the loop if it does not.
    for (int i = 0; i < 10 && editorOpen(); ++i) {
        run({"oOtro:SetFocus()"});
        DialogDriver::settle();
    }
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace zx::kit::test
