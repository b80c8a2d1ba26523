// The other controls: labels, combo and list boxes, check boxes, radio
// menus, meters, folders with their pages, frames, pictures, memo fields,
// and the fonts and colours windows paint with.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <filesystem>

#include "kit/window.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class ControlsTest : public KitTest {
protected:
    Window* peer(std::string_view name) { return Window::of(eval(name)); }
    template <class W>
    W* widget(std::string_view name) {
        Window* w = peer(name);
        return w != nullptr ? qobject_cast<W*>(w->widget()) : nullptr;
    }
};

TEST_F(ControlsTest, LabelsShowTheirValueThroughThePicture) {
    run({"nTotal := 1234.5",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Etiquetas', , , , , , , , , .T.)",
         "oSay := TSay():New(1, 1, {|| nTotal}, oDlg, '@E 999,999.99')",
         "oPlain := TSay():New(2, 1, 'Cliente &Nuevo', oDlg)",
         "oDlg:Activate(, , , , , .F.)"});
    EXPECT_EQ(widget<QLabel>("oSay")->text(), QString("  1.234,50"));
    EXPECT_EQ(widget<QLabel>("oPlain")->text(), QString("Cliente Nuevo"));
    run({"nTotal := 5", "oSay:Refresh()"});
    EXPECT_EQ(widget<QLabel>("oSay")->text(), QString("      5,00"));
    // SetText shows a value; VarPut waits for Refresh.
    run({"oSay:SetText(7)"});
    EXPECT_EQ(widget<QLabel>("oSay")->text(), QString("      7,00"));
    run({"oSay:VarPut(8)"});
    EXPECT_EQ(widget<QLabel>("oSay")->text(), QString("      7,00"));
    run({"oSay:Refresh()"});
    EXPECT_EQ(widget<QLabel>("oSay")->text(), QString("      8,00"));
    EXPECT_EQ(eval("oSay:ClassName()").text(), "TSAY");
}

TEST_F(ControlsTest, ComboAndListBoxesChooseItems) {
    run({"cDia := 'Martes'", "nMes := 2", "aCambios := {}",
         "oDlg := TDialog():New(0, 0, 300, 300, 'Listas', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(10, 10, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes', 'Miércoles'},"
         " 100, 120, oDlg, , {|o, v| AAdd(aCambios, v)}, , , , .T., , , , , , , , , , , 'cDia')",
         "oLbx := TListBox():New(60, 10, {|u| IIF(u == NIL, nMes, nMes := u)}, {'Enero', 'Febrero', 'Marzo'},"
         " 100, 80, {|o| AAdd(aCambios, o:nAt)}, oDlg, , , , .T.)",
         "oDlg:Activate(, , , , , .F.)"});
    auto* combo = widget<QComboBox>("oCbx");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QString("Martes"));
    EXPECT_EQ(eval("oCbx:nAt").int64(), 2);
    Q_EMIT combo->activated(2);  // the user picks the third item
    EXPECT_EQ(platform::cp1252ToUtf8(var("cDia").text()), "Miércoles");
    EXPECT_EQ(eval("oCbx:nAt").int64(), 3);
    auto* list = widget<QListWidget>("oLbx");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentRow(), 1);
    list->setCurrentRow(0);  // as a click would
    EXPECT_EQ(var("nMes").int64(), 1);
    EXPECT_EQ(eval("Len(aCambios)").int64(), 2);
    EXPECT_EQ(platform::cp1252ToUtf8(eval("aCambios[1]").text()), "Miércoles");
    EXPECT_EQ(eval("aCambios[2]").int64(), 1);
    // Items change from code.
    run({"oCbx:Add('Jueves')", "oCbx:Set('Jueves')"});
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(var("cDia").text(), "Jueves");
    run({"oLbx:Del(1)", "oLbx:Select(2)"});
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(var("nMes").int64(), 2);
    EXPECT_EQ(eval("oLbx:GetSelText()").text(), "Marzo");
}

TEST_F(ControlsTest, CheckBoxRadioMenuAndMeter) {
    run({"lSi := .F.", "nOpcion := 2", "nHecho := 0",
         "oDlg := TDialog():New(0, 0, 300, 300, 'Opciones', , , , , , , , , .T.)",
         "oChk := TCheckBox():New(10, 10, 'Sí', {|u| IIF(u == NIL, lSi, lSi := u)}, oDlg, 80, 20, , , , , , , , .T.)",
         "oRad := TRadMenu():New(40, 10, {'Uno', 'Dos', 'Tres'}, {|u| IIF(u == NIL, nOpcion, nOpcion := u)}, oDlg,"
         " , , , , , , , , , , , .T.)",
         "oMeter := TMeter():New(120, 10, {|u| IIF(u == NIL, nHecho, nHecho := u)}, 200, oDlg, 150, 16, , .T.)"});
    DialogScript script;
    script.when("Opciones", [&](DialogDriver& d) {
        d.press("Sí");
        EXPECT_TRUE(var("lSi").logical());
        EXPECT_EQ(eval("oRad:nOption").int64(), 2);
        eval("oRad:SetOption(3)");
        EXPECT_EQ(var("nOpcion").int64(), 3);
        eval("oMeter:Set(50)");
        EXPECT_EQ(var("nHecho").int64(), 50);
        auto* bar = widget<QProgressBar>("oMeter");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), QString("25%"));
        eval("oMeter:SetTotal(100)");
        EXPECT_EQ(bar->text(), QString("50%"));
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

// A control taken from a dialog resource: ReDefine makes it through New
// with its own argument order, keeps the resource id and answers the control.
TEST_F(ControlsTest, ReDefineMakesTheControlWithItsResourceId) {
    run({"cDia := 'Martes'", "nMes := 2", "lSi := .T.", "nHecho := 0", "nTotal := 5",
         "oDlg := TDialog():New(0, 0, 300, 300, 'Recursos', , , , , , , , , .T.)"});
    struct Case {
        const char* make;   // assigns oC
        int id;
        const char* check;  // an expression on oC that must be true
    };
    const Case cases[] = {
        {"oC := TSay():ReDefine(201, {|| nTotal}, oDlg, '999.99', 255, 65535)", 201,
         "oC:nClrText == 255 .AND. oC:nClrPane == 65535"},
        {"oC := TComboBox():ReDefine(202, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes'}, oDlg, 7, , ,"
         " 255, 65535, 'Día', .T., {|| .F.})",
         202, "oC:nHelpId == 7 .AND. oC:cMsg == 'Día' .AND. oC:lUpdate .AND. !Eval(oC:bWhen)"},
        {"oC := TListBox():ReDefine(203, {|u| IIF(u == NIL, nMes, nMes := u)}, {'Enero', 'Febrero'}, {|| 1}, oDlg, 8,"
         " , 255, 65535, {|| 2}, 'Mes', .T., {|| .F.})",
         203, "Eval(oC:bChange) == 1 .AND. Eval(oC:bLDblClick) == 2 .AND. oC:cMsg == 'Mes' .AND. !Eval(oC:bWhen)"},
        {"oC := TCheckBox():ReDefine(204, {|u| IIF(u == NIL, lSi, lSi := u)}, oDlg, 9, , , 255, 65535, 'Marca', .T.,"
         " {|| .F.})",
         204, "oC:nHelpId == 9 .AND. oC:cMsg == 'Marca' .AND. oC:lUpdate .AND. !Eval(oC:bWhen)"},
        {"oC := TMeter():ReDefine(205, {|u| IIF(u == NIL, nHecho, nHecho := u)}, 200, oDlg, .T., , 'Hecho', , 65535,"
         " 255)",
         205, "oC:nTotal == 200 .AND. oC:nClrText == 255"},
        {"oC := TButton():ReDefine(206, {|| 3}, oDlg, 10, 'Pulsar', .T., {|| .F.}, , 'Aceptar')", 206,
         "oC:cCaption == 'Aceptar' .AND. Eval(oC:bAction) == 3 .AND. oC:cMsg == 'Pulsar' .AND. !Eval(oC:bWhen)"},
        {"oC := TBitmap():ReDefine(207, , , oDlg, {|| 4}, , , , 'Imagen', .T., {|| .F.})", 207,
         "Eval(oC:bLClicked) == 4 .AND. oC:cMsg == 'Imagen' .AND. !Eval(oC:bWhen)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        run({c.make});
        EXPECT_EQ(eval("oC:nId").int64(), c.id);
        EXPECT_TRUE(eval(c.check).logical());
    }
    run({"oDlg:End()"});
}

TEST_F(ControlsTest, FolderPagesAreDialogsHoldingControls) {
    run({"cA := 'a'", "cB := 'b'", "aPaginas := {}",
         "oDlg := TDialog():New(0, 0, 300, 400, 'Carpeta', , , , , , , , , .T.)",
         "oFld := TFolder():New(10, 10, {'General', 'Otros'}, {'P1', 'P2'}, oDlg, 1, , , .T., , 300, 200, ,"
         " {|n, nOld| AAdd(aPaginas, n)})",
         "oA := TGet():New(10, 10, {|u| IIF(u == NIL, cA, cA := u)}, oFld:aDialogs[1], 80, 20, , , , , , , , .T.)",
         "oB := TGet():New(10, 10, {|u| IIF(u == NIL, cB, cB := u)}, oFld:aDialogs[2], 80, 20, , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)"});
    EXPECT_EQ(eval("Len(oFld:aDialogs)").int64(), 2);
    EXPECT_EQ(eval("oFld:aDialogs[1]:ClassName()").text(), "TDIALOG");
    EXPECT_GT(eval("oFld:aDialogs[2]:hWnd").int64(), 0);
    EXPECT_GT(eval("oB:hWnd").int64(), 0);
    auto* tabs = widget<QTabWidget>("oFld");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);  // the user picks the second tab
    EXPECT_EQ(eval("oFld:nOption").int64(), 2);
    EXPECT_EQ(eval("Len(aPaginas)").int64(), 1);
    run({"oFld:SetOption(1)"});
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(eval("Len(aPaginas)").int64(), 1);  // from code: no ON CHANGE
    run({"oDlg:End()"});
    EXPECT_EQ(eval("oB:hWnd").int64(), 0);
    EXPECT_EQ(eval("oFld:aDialogs[1]:hWnd").int64(), 0);
}

TEST_F(ControlsTest, PicturesFramesAndMemoFields) {
    const auto file = std::filesystem::temp_directory_path() / "zx_kit_picture.png";
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    run({"cMemo := 'uno' + Chr(13) + Chr(10) + 'dos'",
         "oDlg := TDialog():New(0, 0, 300, 400, 'Dibujos', , , , , , , , , .T.)",
         "oGrp := TGroup():New(5, 5, 100, 200, 'Marco', oDlg, , , .T.)",
         "oBmp := TBitmap():New(10, 10, , , , '" + file.string() + "', .T., oDlg, , , , , , , , , .T.)",
         "oMemo := TMultiGet():New(120, 10, {|u| IIF(u == NIL, cMemo, cMemo := u)}, oDlg, 200, 60, , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)"});
    EXPECT_EQ(eval("oBmp:nWidth()").int64(), 24);
    EXPECT_EQ(eval("oBmp:nHeight()").int64(), 16);
    EXPECT_EQ(eval("oGrp:nWidth()").int64(), 195);
    auto* memo = widget<QPlainTextEdit>("oMemo");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QString("uno\ndos"));
    memo->setPlainText("tres\ncuatro");
    EXPECT_EQ(var("cMemo").text(), "tres\r\ncuatro");
    EXPECT_EQ(var("cMemo").typeLetter(), 'M');
    std::filesystem::remove(file);
}

TEST_F(ControlsTest, FontsAndColoursReachTheWidgets) {
    run({"cX := 'x'", "oFont := TFont():New('Arial', 0, -15, .F., .T., 0, 0, 0, .T.)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Colores', , , , , 255, 16777215, , , .T., , oFont)",
         "oSay := TSay():New(1, 1, {|| 'Rojo'}, oDlg)",
         "oGet := TGet():New(40, 10, {|u| IIF(u == NIL, cX, cX := u)}, oDlg, 80, 20, , , 16711680, 65535, , , , .T.)"});
    run({"oDlg:Activate(, , , , , .F.)"});
    Window* dlg = peer("oDlg");
    const QFont font = dlg->widget()->font();
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(peer("oSay")->widget()->font().pixelSize(), 15);  // controls take the dialog's font
    EXPECT_EQ(dlg->widget()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(peer("oSay")->widget()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(peer("oGet")->widget()->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(peer("oGet")->widget()->palette().color(QPalette::Base), QColor(255, 255, 0));
    run({"oGet:SetColor(0, 16777215)"});
    EXPECT_EQ(peer("oGet")->widget()->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(eval("oGet:nClrPane").int64(), 16777215);
    EXPECT_EQ(eval("RGB(1, 2, 3)").int64(), 1 + 2 * 256 + 3 * 65536);
}

}  // namespace
}  // namespace zx::kit::test
