// The program's edit fields, combo boxes, labels and lookup fields: focus
// colours, the Spanish edit menu, the combo box's second valid and its
// VarPut, TLABEL, the link label TSayRef (what it may open), and TBmpGet
// (its button's place, F6, dates).
#include <filesystem>
#include <fstream>
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>

#include "kit/get_control.h"
#include "kit/script_hooks.h"
#include "kit_fixture.h"
#include "support/temp_folder.h"

namespace zx::kit::test {
namespace {

class EditLookupTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        makeSettings();
        // The common library's value list, as far as these tests look.
        vm->registry().add("VP", [](xbase::Args& a) {
            static std::map<std::string, Value> entries;
            const std::string name(a.text(1));
            if (a.count() >= 2 && !a[2].isNil()) entries[name] = a[2];
            a.ret(entries[name]);
        });
    }
    Window* peer(std::string_view name) { return Window::of(eval(name)); }
    // "TBmpGet():New(...)" with the arguments given by position (1-based),
    // the others left out.
    static std::string bmpGetNew(std::map<int, std::string> args) {
        int last = 0;
        for (const auto& [n, text] : args) last = std::max(last, n);
        std::string out = "TBmpGet():New(";
        for (int n = 1; n <= last; ++n) {
            if (n > 1) out += ", ";
            if (auto it = args.find(n); it != args.end()) out += it->second;
        }
        return out + ")";
    }
    static std::map<int, std::string> field(std::string_view var, int row) {
        return {{1, std::to_string(row)},
                {2, "10"},
                {3, "{|u| IIF(u == NIL, " + std::string(var) + ", " + std::string(var) + " := u)}"},
                {4, "oDlg"},
                {5, "120"},
                {6, "24"},
                {14, ".T."}};
    }
    static std::map<int, std::string> with(std::map<int, std::string> base, std::map<int, std::string> more) {
        for (auto& [n, text] : more) base[n] = text;
        return base;
    }
    Window* focused() { return windowOfWidget(QApplication::focusWidget()); }
    std::string picture(std::string_view name, int size) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::red);
        const auto path = folder.path() / name;
        image.save(QString::fromStdString(path.string()), "BMP");
        return path.string();
    }
    test_support::TempFolder folder{"zx_kit_lookup"};
};

TEST_F(EditLookupTest, FieldsMadeInCodeShowTheFocusColours) {
    run({"cUno := Space(5)", "cDos := Space(5)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Colores', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , 255, 65535, , , , .T., , , , , , , , , , , , , , , , 'cUno')",
         "oDos := TGet():ReDefine(101, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, , , , 255, 65535)",
         "oDos:Move(40, 10, 90, 20)"});
    EXPECT_EQ(eval("oUno:nClrDef").int64(), 65535);
    EXPECT_EQ(eval("oDos:nClrDef").int64(), 65535);
    DialogScript script;
    script.when("Colores", [&](DialogDriver& d) {
        d.focus("cUno");
        EXPECT_EQ(eval("oUno:nClrText").int64(), 0);
        EXPECT_EQ(eval("oUno:nClrPane").int64(), 13171443);  // red 243, green 250, blue 200
        EXPECT_TRUE(eval("oZx:oGetFocus == oUno").logical());
        eval("oZx:GET_nClrPane := 12345");
        d.focus("TGET:2");
        EXPECT_EQ(eval("oUno:nClrText").int64(), 255);
        EXPECT_EQ(eval("oUno:nClrPane").int64(), 65535);
        // A field of a template keeps its own colours with the focus.
        EXPECT_EQ(eval("oDos:nClrPane").int64(), 65535);
        d.focus("cUno");
        EXPECT_EQ(eval("oUno:nClrPane").int64(), 12345);
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(EditLookupTest, TheEditMenuIsSpanishAndFollowsTheField) {
    run({"cUno := 'abcde'", "cDos := Space(5)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Menu', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , .T., , , , , , , , , 'cUno')",
         "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cDos')"});
    auto entries = [this] {
        std::string out;
        QMenu* menu = GetControl::openMenu();
        if (menu == nullptr) return out;
        for (QAction* act : menu->actions())
            out += act->isSeparator() ? std::string("-|") : act->text().toStdString() + (act->isEnabled() ? "+|" : "|");
        menu->close();
        // The dialog is the active window again, as after a menu closes.
        Window::of(eval("oDlg"))->widget()->activateWindow();
        DialogDriver::settle();
        return out;
    };
    DialogScript script;
    script.when("Menu", [&](DialogDriver& d) {
        QApplication::clipboard()->setText("pegado");
        // Read-only: only copying (with a selection) and selecting all.
        eval("oUno:RButtonDown(5, 5, 0)");
        EXPECT_EQ(entries(), "&Deshacer|-|&Cortar|C&opiar|&Pegar|&Borrar|-|&Seleccionar Todo+|");
        eval("oUno:SetSel(0, 2)");
        eval("oUno:RButtonDown(5, 5, 0)");
        EXPECT_EQ(entries(), "&Deshacer|-|&Cortar|C&opiar+|&Pegar|&Borrar|-|&Seleccionar Todo+|");
        // A field that may change, with a selection and text to paste.
        d.type("cDos", "xy");
        EXPECT_EQ(focused(), peer("oDos"));
        eval("oDos:SetSel(0, 1)");
        eval("oDos:RButtonDown(5, 5, 0)");
        EXPECT_EQ(entries(), "&Deshacer+|-|&Cortar+|C&opiar+|&Pegar+|&Borrar+|-|&Seleccionar Todo+|");
        // A block of the program's own replaces the menu.
        eval("oDos:bRClicked := {|| 'propio'}");
        EXPECT_EQ(eval("oDos:RButtonDown(5, 5, 0)").text(), "propio");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(EditLookupTest, TheComboSecondValidRunsOnlyOnNavigationKeys) {
    run({"cDia := 'Lunes'", "cOtro := Space(3)", "nDos := 0", "aKeys := {}",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Combo', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(10, 10, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes'}, 100, 100, oDlg,"
         " , , , , , .T., , , , , , , , , , , 'cDia')",
         "oOtro := TGet():New(40, 10, {|u| IIF(u == NIL, cOtro, cOtro := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cOtro')",
         "oCbx:bValidDos := {|o| nDos++, AAdd(aKeys, VP('nLastKey')), .T.}"});
    DialogScript script;
    script.when("Combo", [&](DialogDriver& d) {
        d.focus("cDia");
        d.focus("cOtro");  // by the mouse: not run
        EXPECT_EQ(var("nDos").int64(), 0);
        d.type("cDia", "{ENTER}");
        EXPECT_EQ(var("nDos").int64(), 1);
        EXPECT_EQ(eval("aKeys[1]").int64(), 13);
        EXPECT_EQ(eval("VP('nLastKey')").int64(), 0);
        EXPECT_EQ(focused(), peer("oOtro"));
        d.type("cDia", "{TAB}");
        EXPECT_EQ(var("nDos").int64(), 2);
        EXPECT_EQ(eval("aKeys[2]").int64(), 9);
        // A refusal keeps the focus in the combo.
        eval("oCbx:bValidDos := {|| .F.}");
        d.type("cDia", "{TAB}");
        EXPECT_EQ(focused(), peer("oCbx"));
        eval("oCbx:bValidDos := NIL");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(EditLookupTest, ComboVarPutChoosesTheFirstItemBeginningWithTheText) {
    run({"cVal := ''", "oDlg := TDialog():New(0, 0, 200, 300, 'VarPut', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(10, 10, {|u| IIF(u == NIL, cVal, cVal := u)}, {'XA', 'ABC', 'AB'}, 100, 100, oDlg,"
         " , , , , , .T.)"});
    struct {
        const char* text;
        int at;
    } cases[] = {{"AB", 2}, {"", 1}, {"X", 1}, {"AB ", 0}, {"ZZ", 0}};
    for (const auto& c : cases) {
        run({"oCbx:Select(0)"});
        run({std::string("oCbx:VarPut('") + c.text + "')"});
        EXPECT_EQ(eval("oCbx:nAt").int64(), c.at) << c.text;
        EXPECT_EQ(var("cVal").text(), c.text);
    }
}

TEST_F(EditLookupTest, TLabelIsTheLabelUnderASecondName) {
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'Etiqueta', , , , , , , , , .T.)",
         "oLbl := TLABEL():New(1, 2, {|| 'Hola'}, oDlg)"});
    EXPECT_EQ(eval("oLbl:ClassName()").text(), "TLABEL");
    EXPECT_TRUE(eval("oLbl:IsKindOf('TSAY')").logical());
    EXPECT_EQ(eval("oLbl:nTop").int64(), 17);
    EXPECT_EQ(eval("oLbl:nLeft").int64(), 12);
    run({"oLbl:VarPut(12)", "oLbl:Refresh()"});
    EXPECT_EQ(eval("oLbl:GetText()").text(), "12");
}

TEST_F(EditLookupTest, LinkLabelsOpenOnlyWhatIsSafe) {
    std::vector<std::string> opened;
    int mails = 0;
    ScopedLinkOpener opener([&](const std::string& target) { opened.push_back(target); });
    ScopedKitScriptRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value>, Value&) {
        if (program == "MAILTO") ++mails;
        return program == "MAILTO";
    });
    const auto doc = folder.path() / "informe.txt";
    const auto prog = folder.path() / "programa";
    const auto exe = folder.path() / "instala.exe";
    for (const auto& p : {doc, prog, exe}) {
        std::ofstream(p) << "x";
        std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::filesystem::permissions(prog, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'Enlaces', , , , , , , , , .T.)",
         "oRef := TSayRef():New(1, 1, {|| 'Ver'}, oDlg, '')"});
    EXPECT_EQ(eval("oRef:ClassName()").text(), "TSAYREF");
    struct {
        std::string ref;
        std::string opens;  // "" nothing, "=" as given, else the path
        int mails;
    } cases[] = {
        {"https://example.com/ayuda?x=1", "=", 0},
        {"HTTP://example.com", "=", 0},
        {"ventas@empresa.com", "", 1},
        {doc.string(), std::filesystem::absolute(doc).string(), 0},
        {prog.string(), "", 0},
        {exe.string(), "", 0},
        {(folder.path() / "no_existe.pdf").string(), "", 0},
        {"file:///etc/passwd", "", 0},
        {"javascript:alert(1)", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        opened.clear();
        mails = 0;
        prompts->clear();
        run({"oRef:cHRef := '" + c.ref + "'"});
        EXPECT_EQ(eval("oRef:LButtonUp(1, 1, 0)").int64(), 0);
        EXPECT_EQ(mails, c.mails);
        if (c.opens.empty()) {
            EXPECT_TRUE(opened.empty());
            if (c.mails == 0) {
                EXPECT_NE(prompts->transcriptText().find("No se puede abrir"), std::string::npos);
            }
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.opens == "=" ? c.ref : c.opens);
        }
    }
    // With an action only the action runs; a left-button-up block first.
    run({"nAccion := 0", "oRef:cHRef := 'https://example.com'", "oRef:bAction := {|| ++nAccion}"});
    opened.clear();
    EXPECT_EQ(eval("oRef:LButtonUp(1, 1, 0)").int64(), 1);
    EXPECT_TRUE(opened.empty());
    run({"oRef:bLButtonUp := {|| 'arriba'}"});
    EXPECT_EQ(eval("oRef:LButtonUp(1, 1, 0)").text(), "arriba");
    EXPECT_EQ(var("nAccion").int64(), 1);
}

TEST_F(EditLookupTest, LookupFieldsPlaceTheirButtonAndRunTheActionOnF6) {
    const std::string bmp = picture("lupa.bmp", 16);
    vm->memvars().declarePublic(*vm->symbol("CBMP"), Value(bmp));
    run({"aRun := {}", "cCod := Space(6)", "cDer := Space(6)", "cSin := Space(6)", "cNada := Space(6)",
         "oDlg := TDialog():New(0, 0, 300, 300, 'Busca', , , , , , , , , .T.)",
         "oCod := " + bmpGetNew(with(field("cCod", 10), {{31, "cBmp"}, {32, "{|o| AAdd(aRun, o)}"}})),
         "oDer := " + bmpGetNew(with(field("cDer", 40), {{19, ".T."}, {31, "cBmp"}, {32, "{|o| AAdd(aRun, 'der')}"}})),
         "oSin := " + bmpGetNew(with(field("cSin", 70), {{32, "{|o| AAdd(aRun, 'sin')}"}})),
         "oNada := " + bmpGetNew(with(field("cNada", 100), {{31, "cBmp"}})),
         "oDlg:Activate(, , , , , .F.)"});
    // Top: the smaller of 2 and half the free height; left: 5 from the
    // right edge, or 2 in a right-aligned field.
    EXPECT_EQ(eval("oCod:oBmp:nTop").int64(), 2);
    EXPECT_EQ(eval("oCod:oBmp:nLeft").int64(), 120 - 16 - 5);
    EXPECT_EQ(eval("oDer:oBmp:nLeft").int64(), 2);
    EXPECT_TRUE(eval("oSin:oBmp == NIL").logical());   // no picture: no button
    EXPECT_TRUE(eval("oNada:oBmp == NIL").logical());  // no action: no button
    EXPECT_EQ(eval("Len(oDlg:aControls)").int64(), 4);
    // F6 runs the action (before the function-key table) and answers its value.
    run({"oZx:aKeyFK := {{117, {|| AAdd(aRun, 'tabla')}}}"});
    eval("oCod:KeyDown(117, 0)");
    eval("oSin:KeyDown(117, 0)");
    ASSERT_EQ(eval("Len(aRun)").int64(), 2);
    EXPECT_TRUE(eval("aRun[1] == oCod").logical());
    EXPECT_EQ(eval("aRun[2]").text(), "sin");
    // Without an action F6 is an ordinary key (the table runs).
    eval("oNada:KeyDown(117, 0)");
    EXPECT_EQ(eval("aRun[3]").text(), "tabla");
    // The button's click: the field takes the focus and the action runs.
    eval("Eval(oCod:bBmpAction)");
    EXPECT_EQ(eval("Len(aRun)").int64(), 4);
    EXPECT_EQ(focused(), peer("oCod"));
    // SetBitmap and DelBitmap.
    run({"oNada:SetBitmap(, cBmp, {|| AAdd(aRun, 'nada')})"});
    EXPECT_EQ(eval("oNada:oBmp:nLeft").int64(), 99);
    run({"oNada:DelBitmap()"});
    EXPECT_TRUE(eval("oNada:oBmp == NIL .AND. oNada:bAction == NIL").logical());
    run({"oDlg:End()"});
}

TEST_F(EditLookupTest, TheLookupButtonIsGreyWhileDisabledAndKeepsToTheRightEdge) {
    const std::string bmp = picture("lupa.bmp", 16);
    vm->memvars().declarePublic(*vm->symbol("CBMP"), Value(bmp));
    run({"cCod := Space(6)", "cDer := Space(6)", "oDlg := TDialog():New(0, 0, 300, 400, 'Busca', , , , , , , , , .T.)",
         "oCod := " + bmpGetNew(with(field("cCod", 10), {{31, "cBmp"}, {32, "{|| .T.}"}})),
         "oDer := " + bmpGetNew(with(field("cDer", 40), {{19, ".T."}, {31, "cBmp"}, {32, "{|| .T.}"}})),
         "oDlg:Activate(, , , , , .F.)"});
    QWidget* button = peer("oCod:oBmp")->widget();
    ASSERT_NE(button, nullptr);
    auto centre = [&] { return button->grab().toImage().pixelColor(8, 8); };
    EXPECT_EQ(centre(), QColor(Qt::red));
    // Disabled: the picture is drawn grey; enabled again: in its colours.
    run({"oCod:Disable()"});
    const QColor grey = centre();
    EXPECT_NE(grey, QColor(Qt::red));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    run({"oCod:Enable()"});
    EXPECT_EQ(centre(), QColor(Qt::red));
    // A resize keeps the button 5 pixels from the right edge; a
    // right-aligned field keeps it at the left.
    struct Case {
        int width;
        int codLeft;
    };
    for (const Case c : {Case{200, 200 - 16 - 5}, Case{80, 80 - 16 - 5}}) {
        run({"oCod:SetSize(" + std::to_string(c.width) + ", 24)", "oDer:SetSize(" + std::to_string(c.width) + ", 24)"});
        DialogDriver::settle();
        EXPECT_EQ(button->x(), c.codLeft) << c.width;
        EXPECT_EQ(eval("oCod:oBmp:nLeft").int64(), c.codLeft) << c.width;
        EXPECT_EQ(eval("oDer:oBmp:nLeft").int64(), 2) << c.width;
    }
    run({"oDlg:End()"});
}

TEST_F(EditLookupTest, LookupFieldsTakeTheProgramsDateFormatAndKeysWithoutTheMenuLook) {
    run({"oZx:cFormatoFecha := '@D'", "dFecha := CTOD('')", "xNada := NIL", "nValid := 0", "aRun := {}",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Fechas', , , , , , , , , .T.)",
         "oFecha := TBmpGet():New(10, 10, {|u| IIF(u == NIL, dFecha, dFecha := u)}, oDlg, 120, 24, , , , , , , , .T.)",
         "oNada := TBmpGet():New(40, 10, {|u| IIF(u == NIL, xNada, xNada := u)}, oDlg, 120, 24, '@D', , , , , , , .T.)"});
    EXPECT_EQ(eval("oFecha:cPicture").text(), "@D");
    EXPECT_EQ(eval("ValType(xNada)").text(), "D");
    EXPECT_TRUE(eval("oFecha:bKeyDown == NIL").logical());
    // Without the menu look: Enter runs the valid, F6 the action.
    run({"oZx:lMenuXP := .F.", "cClave := Space(4)", "cLibre := Space(4)",
         "oClave := " + bmpGetNew(with(field("cClave", 70), {{8, "{|| ++nValid, .T.}"}, {32, "{|| AAdd(aRun, 'f6')}"}})),
         "oLibre := " + bmpGetNew(field("cLibre", 100))});
    EXPECT_EQ(eval("ValType(oClave:bKeyDown)").text(), "B");
    eval("Eval(oClave:bKeyDown, 13, 0, oClave)");
    eval("Eval(oClave:bKeyDown, 117, 0, oClave)");
    EXPECT_EQ(var("nValid").int64(), 1);
    EXPECT_EQ(eval("aRun[1]").text(), "f6");
    EXPECT_TRUE(eval("Eval(oLibre:bKeyDown, 13, 0, oLibre) == NIL").logical());
    EXPECT_EQ(var("nValid").int64(), 1);
    EXPECT_TRUE(eval("BMPGETKEYDOWN(oLibre)").logical());
}

}  // namespace
}  // namespace zx::kit::test
