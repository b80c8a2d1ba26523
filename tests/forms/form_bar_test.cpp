// The record form's button bar and keys: the default button table with
// its absent and greyed buttons, the keys of each mode, a button carrying a
// menu, compiled texts kept per text, the message bar and SETBOTBAR.
#include "record_form_fixture.h"

#include "kit/event_guard.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace zx::forms::test {
namespace {

class FormBarTest : public RecordFormTest {
protected:
    // A browsing form (nMode 1) over a stand-in cursor, activated.
    void open(std::initializer_list<std::string_view> before = {}) {
        writeLayout("CLI.EDT");
        run({"oCli := ZXEDIT():New('Clientes', 'CLI.EDT', 'oCli')", "oCli:nMode := 1",
             "oCli:oTable := TFORMSETTINGS()", "oCli:CreateWindow()"});
        for (std::string_view s : before) run({s});
        run({"oCli:Activate()"});
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        const Value rows = eval("oCli:aButtons");
        for (const Value& r : rows.array().items()) out.emplace_back(r.array().at(7).text());
        return out;
    }
    // {name, x} of the buttons shown, in order; greyed ones marked "*".
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        const Value rows = eval("oCli:aButtons");
        for (const Value& r : rows.array().items()) {
            kit::Window* b = kit::Window::of(r.array().at(1));
            if (b == nullptr || b->widget() == nullptr || b->widget()->isHidden()) continue;
            out.push_back(std::string(r.array().at(7).text()) + "@" + std::to_string(b->widget()->x()) +
                          (b->isEnabledNow() ? "" : "*"));
        }
        return out;
    }
    // Every action replaced by one that notes the button's name.
    void noteActions() {
        run({"AEval(oCli:aButtons, {|r| r[4] := \"oZxEdit:uValue2 := '\" + r[7] + \"'\"})"});
    }
};

TEST_F(FormBarTest, DefaultTableWithAndWithoutPrint) {
    open({"oCli:lPrint := .F."});
    const std::vector<std::string> noPrint = {"NEW",  "VIEW",    "OPEN",   "DELETE", "FIND", "BROWSE", "TOP",
                                              "NEXT", "FORWARD", "BUTTON", "CLOSE",  "SAVE", "PASTE",  "CANCEL"};
    EXPECT_EQ(names(), noPrint);
    run({"oCli:Close()"});
    open();
    std::vector<std::string> withPrint = noPrint;
    withPrint.insert(withPrint.begin() + 6, "PRINT");
    EXPECT_EQ(names(), withPrint);
    // Tooltips carry the key; TOP is row 8 once PRINT is there.
    EXPECT_EQ(text("oCli:aButtons[8][3]"), "Primero\r\nTecla [Home]");
    EXPECT_EQ(text("oCli:aButtons[1][2]"), "xNew.bmp");
    EXPECT_EQ(eval("oCli:aButtons[1][8]").num(), 73);
}

TEST_F(FormBarTest, AbsentAndGreyedButtonsAndTheRowShift) {
    open({"oCli:lPrint := .F.", "oCli:lBof := .T.", "oCli:lInc := .F."});
    // Idle: NEW absent (its when is false), the rest close the gap; TOP
    // and FORWARD greyed at the first record; SAVE, PASTE, CANCEL absent.
    const std::vector<std::string> idle = {"VIEW@3",    "OPEN@44",     "DELETE@85",  "FIND@126",
                                           "BROWSE@167", "TOP@208*",   "NEXT@249",   "FORWARD@290*",
                                           "BUTTON@331", "CLOSE@372"};
    EXPECT_EQ(shown(), idle);
    // Include mode: only SAVE and CANCEL.
    run({"oCli:nOption := 1", "oCli:CheckBtn()"});
    const std::vector<std::string> include = {"SAVE@3", "CANCEL@44"};
    EXPECT_EQ(shown(), include);
    // Find mode: PASTE and CANCEL.
    run({"oCli:nOption := 4", "oCli:CheckBtn()"});
    const std::vector<std::string> find = {"PASTE@3", "CANCEL@44"};
    EXPECT_EQ(shown(), find);
}

TEST_F(FormBarTest, KeysPerMode) {
    open({"oCli:lPrint := .F."});
    noteActions();
    struct Case {
        int option;
        int key;
        const char* pressed;  // "" when nothing runs
    };
    const Case cases[] = {
        {0, 73, "NEW"},     {0, 69, "DELETE"}, {0, 83, "NEXT"},    {0, 36, "TOP"},  {0, 76, ""},
        {0, 121, ""},       {1, 27, "CANCEL"}, {3, 27, "CANCEL"},  {4, 27, "CANCEL"}, {1, 121, "SAVE"},
        {3, 121, "SAVE"},   {2, 121, ""},      {1, 73, ""},        {0, 112, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + "/" + std::to_string(c.key));
        run({"oCli:uValue2 := ''", "oCli:nOption := " + std::to_string(c.option)});
        EXPECT_TRUE(eval("oCli:RunKey(" + std::to_string(c.key) + ")").logical());
        EXPECT_EQ(text("oCli:uValue2"), c.pressed);
    }
    // A button whose when is false does not run by its key either.
    run({"oCli:nOption := 0", "oCli:lEli := .F.", "oCli:uValue2 := ''", "oCli:RunKey(69)"});
    EXPECT_EQ(text("oCli:uValue2"), "");
    // "L" looks for a button named LIST.
    run({"AAdd(oCli:aButtons, {NIL, 'x.bmp', 'Lista', \"oZxEdit:uValue2 := 'LIST'\", '.T.', {|| .T.}, 'LIST', 0})",
         "oCli:RunKey(76)"});
    EXPECT_EQ(text("oCli:uValue2"), "LIST");
    // Esc in idle mode closes the form.
    run({"oCli:RunKey(27)"});
    EXPECT_TRUE(eval("oCli:lSalir").logical());
}

TEST_F(FormBarTest, AButtonWithAMenuIsLarger) {
    open({"oCli:BtnSetMnu('NEW', 'uno', 'dos', 'xNuevo.bmp')"});
    kit::Window* newBtn = kit::Window::of(eval("oCli:aButtons[1][1]"));
    kit::Window* viewBtn = kit::Window::of(eval("oCli:aButtons[2][1]"));
    ASSERT_NE(newBtn, nullptr);
    ASSERT_NE(viewBtn, nullptr);
    EXPECT_EQ(newBtn->width(), 70);
    EXPECT_EQ(newBtn->height(), 85);
    EXPECT_EQ(viewBtn->width(), 40);
    EXPECT_EQ(viewBtn->widget()->x(), 3 + 70 + 1);
}

TEST_F(FormBarTest, CompiledTextsAreKeptPerText) {
    open();
    noteActions();
    RecordForms& forms = recordForms(*vm);
    run({"oCli:RunBtn(1, .T.)"});
    const std::size_t once = forms.compiledCount();
    for (int i = 0; i < 5; ++i) run({"oCli:RunBtn(1, .T.)", "oCli:CheckBtn()"});
    EXPECT_EQ(forms.compiledCount(), once);
    EXPECT_EQ(text("oCli:uValue2"), "NEW");
}

TEST_F(FormBarTest, APressWhilePendingMessagesAreProcessedDoesNotStart) {
    open();
    noteActions();
    run({"oCli:uValue2 := ''"});
    Value form = eval("oCli");
    Value pressed;
    QTimer::singleShot(0, [&] { pressed = runButton(*vm, form, 1, true); });
    kit::processPendingEvents();
    EXPECT_TRUE(pressed.isLogical() && !pressed.logical());
    EXPECT_EQ(text("oCli:uValue2"), "");
    EXPECT_EQ(kit::OperationGuard::lastRefused(), "RunBtn");
    // Outside the processing it runs.
    run({"oCli:RunBtn(1, .T.)"});
    EXPECT_EQ(text("oCli:uValue2"), "NEW");
}

TEST_F(FormBarTest, MessageBarItems) {
    open({"oCli:SetMsgItem('Uno', 60, 'oZxEdit:uValue3 := 1')", "oCli:SetMsgItem('Dos')"});
    EXPECT_TRUE(eval("oCli:lMsgBar").logical());
    EXPECT_EQ(text("oCli:oWnd:oMsgBar:ClassName()"), "TMSGBAR");
    EXPECT_EQ(text("oCli:aMsgItem[1][4]:ClassName()"), "TMSGITEM");
    run({"oCli:SetMsgItemText(2, 'Otro')", "oCli:SetMsgItemText(9, 'nada')"});
    EXPECT_EQ(text("oCli:aMsgItem[2][1]"), "Otro");
}

TEST_F(FormBarTest, BotBarAndButtonBarOfAScript) {
    run({"oDlg := TDialog():New(0, 0, 299, 499, 'Barra', , , , , , , , , .T.)",
         "oGrp := TGroup():New(60, 10, 200, 300, 'Datos', oDlg, , , .T.)", "oDlg:Activate(, , , , , .F.)",
         "oBar := SETBOTBAR(oDlg)"});
    EXPECT_EQ(text("oBar:ClassName()"), "TBAR");
    // SETBTNBAR(40, 60): the bar's buttons at 16, 76, 136.
    run({"oF := ZXEDIT():New('Barra', , 'oF')",
         "oB2 := TBar():New(oDlg, 60, 40)",
         "b1 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)",
         "b2 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)",
         "b3 := TBtnBmp():New(0, 0, 50, 30, , , , , {|| NIL}, oB2)", "oF:SETBTNBAR(40, 60, oB2)"});
    EXPECT_EQ(peer("b1")->widget()->x(), 16);
    EXPECT_EQ(peer("b2")->widget()->x(), 76);
    EXPECT_EQ(peer("b3")->widget()->x(), 136);
    EXPECT_TRUE(eval("oF:lMdiBar").logical());
    EXPECT_TRUE(eval("oB2:Cargo[1]").logical());
}

constexpr std::string_view kBodyHooks = R"(FUNCTION Main()
RETURN NIL
FUNCTION RUNSCRCOL(oForm, cField, uValue)
oZx:cCol := oZx:cCol + cField + "=" + IIF(ValType(uValue) == "N", LTrim(Str(uValue)), uValue) + ";"
RETURN .T.
)";

TEST_F(FormBarTest, GridColumnsEditTheFormsFields) {
    writeScript("BODYHOOKS", kBodyHooks);
    open({"oCli:SetScript('BODYHOOKS')"});
    run({"oZx:cCol := ''", "oCli:NOMBRE := 'Ana'", "oCli:PRECIO := 10", "oCli:ACTIVO := .T.",
         "oBrw := TXBrowse():New(oCli:oDlg)", "oBrw:nTop := 60", "oBrw:nLeft := 10", "oBrw:nBottom := 159",
         "oBrw:nRight := 309", "oBrw:SetArray({{'Ana', 10, .T.}})", "oBrw:CreateFromCode()",
         "oC1 := oBrw:aCols[1]", "oC2 := oBrw:aCols[2]", "oC3 := oBrw:aCols[3]", "oCli:oBody := TFORMSETTINGS()", "oCli:oBody:oBrw := oBrw",
         "oCli:oBody:aEditType := {0, 2, 1}", "PUTPOSTEDIT(oBrw, oCli, 1, 'NOMBRE')", "PUTPOSTEDIT(oBrw, oCli, 2, 'PRECIO')",
         "PUTPOSTEDIT(oBrw, oCli, 3, 'ACTIVO')"});
    // The first column has no post-edit; a logical shows "Si" / "No ".
    EXPECT_EQ(text("ValType(oC1:bOnPostEdit) + ValType(oC2:bOnPostEdit) + ValType(oC3:bStrData)"), "UBB");
    EXPECT_EQ(text("Eval(oC3:bStrData)"), "Si");
    run({"oCli:ACTIVO := .F."});
    EXPECT_EQ(text("Eval(oC3:bStrData)"), "No ");
    // An edit goes into the form; edit type 2 asks the script's RUNSCRCOL.
    run({"Eval(oC2:bOnPostEdit, oC2, 25)"});
    EXPECT_EQ(eval("oCli:PRECIO").num(), 25);
    EXPECT_EQ(text("oZx:cCol"), "PRECIO=25;");
    // Edit type 1 sets the form without the check; the button action asks with "BTN".
    run({"Eval(oC3:bOnPostEdit, oC3, .T.)"});
    EXPECT_TRUE(eval("oCli:ACTIVO").logical());
    EXPECT_EQ(text("oZx:cCol"), "PRECIO=25;");
    run({"Eval(oC2:bBtnAction)"});
    EXPECT_EQ(text("oZx:cCol"), "PRECIO=25;PRECIO=BTN;");
}

TEST_F(FormBarTest, TheBodysButtonsSitUnderItsGrid) {
    open();
    run({"oBrw := TXBrowse():New(oCli:oDlg)", "oBrw:nTop := 60", "oBrw:nLeft := 20", "oBrw:nBottom := 159",
         "oBrw:nRight := 309", "oBrw:SetArray({{1}})", "oBrw:CreateFromCode()",
         "b1 := TBtnBmp():New(0, 0, 20, 20, , , , , {|| NIL}, oCli:oDlg)",
         "b2 := TBtnBmp():New(0, 0, 20, 20, , , , , {|| NIL}, oCli:oDlg)",
         "b3 := TBtnBmp():New(0, 0, 20, 20, , , , , {|| NIL}, oCli:oDlg)", "oCli:oBody := TFORMSETTINGS()",
         "oCli:oBody:oBrw := oBrw", "oCli:oBody:aEditType := {0}", "oCli:oBody:aBtns := {b1, b2, b3}",
         "oCli:oBody:aBtnsWhen := {{|| .T.}, {|| .F.}, {|| .T.}}", "AJUSTBUTTONS(oCli)"});
    kit::Window* grid = peer("oBrw");
    ASSERT_NE(grid, nullptr);
    const QRect g = grid->widget()->geometry();
    // Shown ones 35 by 35, 36 apart, 5 pixels under the grid; the refused one hidden.
    EXPECT_FALSE(peer("b1")->widget()->isHidden());
    EXPECT_EQ(peer("b1")->widget()->geometry(), QRect(g.left(), g.bottom() + 6, 35, 35));
    EXPECT_TRUE(peer("b2")->widget()->isHidden());
    EXPECT_EQ(peer("b3")->widget()->geometry(), QRect(g.left() + 36, g.bottom() + 6, 35, 35));
    // Without a body nothing happens.
    run({"oCli:oBody := NIL", "AJUSTBUTTONS(oCli)"});
}

TEST_F(FormBarTest, EditButtonsForMemoImageAndAttachments) {
    writeScript("FILEBMP", "FUNCTION Main(oForm, cField, cFile, cTitle)\r\nRETURN 'foto.jpg'\r\n");
    open({"oCli:MEMO := 0", "oCli:FOTO := ''", "oCli:ADJUNTO := 0", "oCli:SetMemo('MEMO')", "oCli:SetBmp('FOTO')",
          "oCli:SetAdjuntos('ADJUNTO')"});
    const auto rows = names();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
              (std::vector<std::string>{"xMemo2.bmp", "bitmap.bmp", "adjuntar.bmp", "CANCEL"}));
    // Idle: the edit buttons are absent; in include they show before "Cancelar".
    for (const auto& s : shown()) EXPECT_EQ(s.find("adjuntar"), std::string::npos) << s;
    run({"oCli:nOption := 1", "oCli:CheckBtn()"});
    const auto on = shown();
    ASSERT_GE(on.size(), 4u);
    EXPECT_EQ(on[on.size() - 2].substr(0, 12), "adjuntar.bmp");
    // The attachment subsystem is not there: its button says so.
    prompts->clear();
    const int n = static_cast<int>(rows.size()) - 1;
    run({"oCli:RunBtn(" + std::to_string(n) + ", .T.)"});
    EXPECT_EQ(countShown("Archivos Adjuntos no disponible"), 1);
    // The image button puts the file the script picked into the field.
    run({"oCli:RunBtn(" + std::to_string(n - 1) + ", .T.)"});
    EXPECT_EQ(text("oCli:FOTO"), "foto.jpg");
    // A field the form lacks is named.
    prompts->clear();
    EXPECT_FALSE(eval("oCli:SetBmp('NOHAY')").logical());
    EXPECT_EQ(countShown("Campo NOHAY No Existe"), 1);
}

TEST_F(FormBarTest, BackgroundBrushFromTheBitmapsFolder) {
    std::filesystem::create_directories(work.path() / "BITMAPS");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((work.path() / "BITMAPS" / "FONDO.BMP").string()), "BMP"));
    writeLayout("CLI.EDT");
    run({"oF := ZXEDIT():New('Fondo', 'CLI.EDT', 'oF')", "oF:cFileBmp := 'FONDO.BMP'", "oF:CreateWindow()",
         "oF:Activate()"});
    EXPECT_EQ(text("oF:oBrush:ClassName()"), "TBRUSH");
    EXPECT_EQ(text("oF:oBrush:cBmpFile"), "BITMAPS\\FONDO.BMP");
    kit::Window* dlg = peer("oF:oDlg");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->widget()->palette().brush(QPalette::Window).style(), Qt::TexturePattern);
    // A bitmap that is not there gives no brush.
    run({"oG := ZXEDIT():New('Sin fondo', 'CLI.EDT', 'oG')", "oG:cFileBmp := 'NOHAY.BMP'", "oG:CreateWindow()"});
    EXPECT_TRUE(eval("oG:oBrush == NIL").logical());
}

}  // namespace
}  // namespace zx::forms::test
