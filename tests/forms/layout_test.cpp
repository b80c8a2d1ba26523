// Layouts on windows: saving a window with its controls, reading it back
// (cached), applying it, numbering controls, combo boxes and damaged lines.
#include <QComboBox>

#include <filesystem>
#include <fstream>

#include "common/component_package.h"
#include "forms_fixture.h"
#include "kit/kit_slots.h"
#include "kit/zx_settings.h"
#include "support/temp_folder.h"

namespace zx::forms::test {
namespace {

namespace fs = std::filesystem;
using zx::test_support::slurp;

// The helpers build a window by script, write its layout into the work folder and apply it again,
// so tests can compare files, geometry and cache contents. Script variables such as oDlg and oGet
// outlive a run() call, which lets helpers and test bodies share one window. save() and apply()
// need oDlg to exist already.
class LayoutTest : public FormsTest {
protected:
    // A window with a font, a two-line label holding "|", an edit field,
    // a combo box, a folder with a control on each page and a button.
    void makeWindow() {
        // Constructors take row before column, while QRect wants x before y: oGet at (50, 10), 100
        // wide and 22 high, is QRect(10, 50, 100, 22). The ids from AUTOID, together with the
        // class, later tie a layout line to its control.
        run({"cGet := 'x'", "cGet2 := 'y'", "cCbx := 'A'",
             "oDlg := TDialog():New(0, 0, 299, 499, 'Clientes', , , , , , , , , .T.)",
             "oFont := TFont():New('Arial', 0, -12, .F., .T.)",
             "oSay := TSay():New(10, 10, 'Nombre | Apellido' + Chr(13) + Chr(10) + 'segunda línea', oDlg, , oFont, , , , .T., , , 160, 30)",
             "oGet := TGet():New(50, 10, {|u| IIF(u == NIL, cGet, cGet := u)}, oDlg, 100, 22, , , , , , , , .T.)",
             "oCbx := TComboBox():New(80, 10, {|u| IIF(u == NIL, cCbx, cCbx := u)}, {'A', 'B'}, 120, 200, oDlg, , , , , , .T.)",
             "oFld := TFolder():New(110, 10, {'Uno', 'Dos'}, , oDlg, 1, , , .T., , 300, 150)",
             "oGet2 := TGet():New(10, 10, {|u| IIF(u == NIL, cGet2, cGet2 := u)}, oFld:aDialogs[1], 80, 22, , , , , , , , .T.)",
             "oSay2 := TSay():New(12, 12, 'Página dos', oFld:aDialogs[2], , , , , , .T., , , 90, 18)",
             "oBtn := TButton():New(260, 400, '&Aceptar', oDlg, {|| NIL}, 80, 24, , , , .T.)",
             "oZx:aId := {}", "AUTOID(oDlg)", "oForm:cFileRtf := 'AYUDA.RTF'", "oDlg:Activate(, , , , , .F.)"});
    }
    // Design mode has to be on, since SAVEDLG writes nothing without it and still answers true. It
    // stays on afterwards. The raw bytes returned let callers compare two saves exactly.
    std::string save(std::string_view file) {
        run({"oForm:lDesign := .T."});
        EXPECT_TRUE(eval("SAVEDLG(oDlg, .T., '" + std::string(file) + "', .F., 'CLIENTES', .T., oForm)").logical());
        return slurp(work.path() / file);
    }
    // The load comes first: PUTCONTROLS is given no file name and works on the layout LOADFILEEDT
    // left behind. Without oForm no control would be placed.
    void apply(std::string_view file) {
        run({"LOADFILEEDT('" + std::string(file) + "', oForm)", "PUTCONTROLS(oDlg, .T., .F., , , oForm)"});
    }
};

TEST_F(LayoutTest, SavedLayoutReadsBackByteIdentical) {
    makeWindow();
    const std::string first = save("CLIENTES.EDT");
    const auto lines = parseLayout(first);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0].field(1), "TDIALOG");
    EXPECT_EQ(lines[0].field(2), "1");
    EXPECT_EQ(lines[0].field(11), "Clientes");
    // The controls in order, the folder's pages right after it.
    std::vector<std::string> classes;
    for (const LayoutLine& l : lines) classes.emplace_back(l.field(1));
    const std::vector<std::string> expected = {"TDIALOG", "TSAY", "TGET", "TCOMBOBOX", "TFOLDER", "TGET", "TSAY",
                                               "TBUTTON", "FONT", "FILERTF"};
    EXPECT_EQ(classes, expected);
    // The label's own "|" and line break must not be taken for the file's field and line
    // separators, so the text has to come through parsing whole.
    EXPECT_EQ(lines[1].field(11), platform::utf8ToCp1252("Nombre | Apellido\r\nsegunda línea"));
    EXPECT_EQ(lines[1].field(9), "1");
    EXPECT_EQ(lines[7].field(11), "&Aceptar");
    // An edit field's content is not part of the layout: oGet holds 'x', yet its text is saved
    // empty.
    EXPECT_EQ(lines[2].field(11), "");
    EXPECT_EQ(lines[9].field(2), "AYUDA.RTF");

    // Moved away, the layout puts them back.
    run({"oGet:Move(1, 1, 30, 30)", "oSay2:Move(70, 70, 20, 20)", "oBtn:Move(5, 5, 10, 10)", "oSay:SetText('otro')",
         "oZx:lLabel := .T."});
    apply("CLIENTES.EDT");
    EXPECT_EQ(geometryOf("oGet"), QRect(10, 50, 100, 22));
    EXPECT_EQ(geometryOf("oBtn"), QRect(400, 260, 80, 24));
    EXPECT_EQ(geometryOf("oSay2"), QRect(12, 12, 90, 18));
    EXPECT_EQ(eval("oSay:cCaption").text(), platform::utf8ToCp1252("Nombre | Apellido\r\nsegunda línea"));
    EXPECT_EQ(eval("oForm:cFileRtf").text(), "AYUDA.RTF");
    EXPECT_EQ(eval("oZx:cHelpRtf").text(), "AYUDA.RTF");
    // Saving after applying gives the first file again, so nothing drifts on the round trip, and a
    // further save changes nothing either.
    EXPECT_EQ(save("CLIENTES.EDT"), first);
    EXPECT_EQ(save("CLIENTES.EDT"), first);
}

TEST_F(LayoutTest, ControlsWithoutALineKeepTheirPlace) {
    makeWindow();
    save("CLIENTES.EDT");
    // The new field is made after the save and gets id 999, so the file has no line for it. Moving
    // oGet shows that the same pass does place the controls it knows.
    run({"cNew := ''", "oNew := TGet():New(200, 200, {|u| IIF(u == NIL, cNew, cNew := u)}, oDlg, 60, 22, , , , , , , , .T.)",
         "oNew:nId := 999", "oGet:Move(0, 0, 10, 10)"});
    apply("CLIENTES.EDT");
    EXPECT_EQ(geometryOf("oNew"), QRect(200, 200, 60, 22));
    EXPECT_EQ(geometryOf("oGet"), QRect(10, 50, 100, 22));
    // Without a form the layout places no control.
    run({"oGet:Move(0, 0, 10, 10)", "LOADFILEEDT('CLIENTES.EDT')", "PUTCONTROLS(oDlg, .T.)"});
    EXPECT_EQ(geometryOf("oGet"), QRect(0, 0, 10, 10));
}

TEST_F(LayoutTest, AutoIdNumbersPerClassAndKeepsReservedIds) {
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'Ids', , , , , , , , , .T.)",
         "oA := TGet():New(1, 1, , oDlg, 50, 20, , , , , , , , .T.)",
         "oB := TSay():New(30, 1, 'b', oDlg, , , , , , .T., , , 50, 20)",
         "oC := TGet():New(60, 1, , oDlg, 50, 20, , , , , , , , .T.)",
         "oD := TGet():New(90, 1, , oDlg, 50, 20, , , , , , , , .T.)", "oD:nId := 10050",
         "oE := TGet():New(120, 1, , oDlg, 50, 20, , , , , , , , .T.)", "oE:nId := 10101",
         "oFld := TFolder():New(150, 1, {'Uno', 'Dos'}, , oDlg, 1, , , .T., , 200, 100)",
         "oP1 := TGet():New(1, 1, , oFld:aDialogs[1], 50, 20, , , , , , , , .T.)",
         "oP2 := TGet():New(1, 1, , oFld:aDialogs[2], 50, 20, , , , , , , , .T.)",
         "oP3 := TGet():New(30, 1, , oFld:aDialogs[2], 50, 20, , , , , , , , .T.)"});
    auto ids = [&] {
        std::vector<long long> out;
        for (const char* n : {"oA", "oB", "oC", "oD", "oE", "oFld", "oP1", "oP2", "oP3"})
            out.push_back(eval(std::string(n) + ":nId").int64());
        return out;
    };
    run({"oZx:aId := {}", "AUTOID(oDlg, 0, '', .T.)"});
    // Numbers rise by 5 within a class, so the first TGET and the first TSAY both get 5. oD keeps
    // its 10050 but still uses up the step to 15, which is why oE goes from 10101 to 20. Controls
    // on a folder page start from page times 100: 105 on page 1, then 205 and 210 on page 2.
    const std::vector<long long> expected = {5, 5, 10, 10050, 20, 5, 105, 205, 210};
    EXPECT_EQ(ids(), expected);
    EXPECT_TRUE(eval("oB:lClrPaneZx").logical());
    EXPECT_FALSE(eval("oA:lClrPaneZx").logical());
    run({"oZx:aId := {}", "AUTOID(oDlg, 0, '', .F.)"});
    EXPECT_EQ(ids(), expected);
    run({"oZx:aId := {}", "AUTOID(oDlg, 1000)"});
    // The second argument is a base added to the step, 1000 + 5; the reserved 10050 is not shifted
    // by it.
    EXPECT_EQ(eval("oA:nId").int64(), 1005);
    EXPECT_EQ(eval("oD:nId").int64(), 10050);
}

TEST_F(LayoutTest, ComboBoxGetsItsDropDownHeightAndDamagedLinesAreSkipped) {
    // AUTOID gives all three controls id 5, each being the first of its class. The lines of
    // COMBO.EDT share that number too, so only class and id together pick the right control.
    run({"cCbx := 'A'", "cGet := ''", "oDlg := TDialog():New(0, 0, 200, 300, 'Combo', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(5, 5, {|u| IIF(u == NIL, cCbx, cCbx := u)}, {'A', 'B'}, 90, 100, oDlg, , , , , , .T.)",
         "oGet := TGet():New(40, 5, {|u| IIF(u == NIL, cGet, cGet := u)}, oDlg, 90, 22, , , , , , , , .T.)",
         "oSay := TSay():New(80, 5, 'a', oDlg, , , , , , .T., , , 50, 20)",
         "oZx:aId := {}", "AUTOID(oDlg)", "oDlg:Activate(, , , , , .F.)"});
    const int closed = geometryOf("oCbx").height();
    // Fields 3 to 6 are row, column, width and height, and field 7 is the pane colour. The TSAY
    // line breaks off after four fields; the TGET line behind it shows that reading goes on past a
    // damaged line.
    work.write("COMBO.EDT",
               "TDIALOG|1|0|0|300|200|0|0|0|1|Combo|.f.|\r\n"
               "TCOMBOBOX|5|30|40|120|20|255|0|0|1||.f.|\r\n"
               "TSAY|5|1|2|\r\n"
               "TGET|5|60|70|80|24|65280|0|0|1||.f.|\r\n");
    run({"oZx:lTracer := .T.", "oZx:cFileToScr := 'TRAZA.TXT'"});
    apply("COMBO.EDT");
    // For a combo box the line's height does not set the closed height: the box takes position and
    // width but stays as tall as before. The drop-down height is kept apart and comes out at 140,
    // not at the 20 written in the line.
    EXPECT_EQ(geometryOf("oCbx"), QRect(40, 30, 120, closed));
    EXPECT_EQ(comboDropHeight(*peer("oCbx")), 140);
    auto* combo = qobject_cast<QComboBox*>(peer("oCbx")->widget());
    // The drop-down height includes the closed box, so the list gets what is left. Divided by a
    // row of font height plus 2, that is the least number of rows to show.
    EXPECT_GE(combo->maxVisibleItems(), (140 - closed) / (QFontMetrics(combo->font()).height() + 2));
    EXPECT_EQ(geometryOf("oGet"), QRect(70, 60, 80, 24));
    EXPECT_EQ(eval("oGet:nClrPane").int64(), 65280);
    EXPECT_EQ(geometryOf("oSay"), QRect(5, 80, 50, 20));
    ASSERT_EQ(layoutCache(*vm).traces().size(), 1u);
    EXPECT_NE(layoutCache(*vm).traces()[0].find("TSAY|5|1|2|"), std::string::npos);
    EXPECT_NE(slurp(work.path() / "TRAZA.TXT").find("TSAY|5|1|2|"), std::string::npos);
    // A larger setting makes it higher.
    run({"oZx:nComboHeight := 180"});
    apply("COMBO.EDT");
    EXPECT_EQ(comboDropHeight(*peer("oCbx")), 180);
    run({"oForm:lDesign := .T.", "SAVEDLG(oDlg, .T., 'COMBO.EDT', .F., '', .T., oForm)"});
    // The height saved is the drop-down's 180, not the closed height, so the next load does not
    // lose it.
    EXPECT_EQ(parseLayout(slurp(work.path() / "COMBO.EDT"))[1].field(6), "180");
}

TEST_F(LayoutTest, LayoutsAreCachedUntilOneIsSaved) {
    work.write("A.EDT", "TDIALOG|1|0|0|300|200|0|0|0|1|A|.f.|\r\nTGET|5|1|2|3|4|0|0|0|1||.f.|\r\nFILERTF|A.RTF|");
    Value first = eval("LOADFILEEDT('a.edt', oForm)");
    ASSERT_TRUE(first.isArray());
    ASSERT_EQ(first.array().size(), 3u);
    EXPECT_TRUE(eval("ValType(LOADFILEEDT('A.EDT')[2][3]) == 'N'").logical());
    EXPECT_EQ(eval("LOADFILEEDT('A.EDT')[3][1]").text(), "FILERTF");
    work.write("A.EDT", "TDIALOG|1|0|0|300|200|0|0|0|1|Nuevo|.f.|");
    EXPECT_EQ(eval("LOADFILEEDT('A.EDT', oForm)[1][11]").text(), "A");
    EXPECT_EQ(eval("oForm:cFileRtf").text(), "A.RTF");
    // The copy in oZx:aPutControls is the program's to change.
    run({"oZx:aPutControls[1][11] := 'cambiado'"});
    EXPECT_EQ(eval("LOADFILEEDT('A.EDT')[1][11]").text(), "A");
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'A', , , , , , , , , .T.)", "oForm:lDesign := .T.",
         "SAVEDLG(oDlg, .T., 'B.EDT', .F., '', .T., oForm)"});
    // Saving B.EDT empties the whole cache, not just its own entry, which is why A.EDT is read
    // anew and shows its changed title.
    EXPECT_EQ(layoutCache(*vm).size(), 0u);
    EXPECT_EQ(eval("LOADFILEEDT('A.EDT')[1][11]").text(), "Nuevo");
    EXPECT_EQ(eval("Len(LOADFILEEDT('FALTA.EDT'))").int64(), 0);
}

TEST_F(LayoutTest, InPackageModeLayoutsComeFromTheComponentPackage) {
    // The package object is shared by the whole process, so it is closed before and after the test
    // to keep its state from passing between tests.
    common::processPackage().close();
    common::writePackageType(work.folder("ZXSTD"), "EDT",
                             {{"PAQUETE", "TDIALOG|1|0|0|300|200|0|0|0|1|Empaquetado|.f.|\r\nTGET|5|1|2|3|4|0|0|0|1||.f.|"}});
    // With lZxStd off the package is not consulted. The empty answer does not stick: the same name
    // is found once the setting is on.
    EXPECT_EQ(eval("Len(LOADFILEEDT('PAQUETE.EDT'))").int64(), 0);
    run({"oZx:lZxStd := .T."});
    EXPECT_EQ(eval("LOADFILEEDT('PAQUETE.EDT')[1][11]").text(), "Empaquetado");
    // A plain file of the name wins.
    layoutCache(*vm).clear();
    // The cache had to be cleared first, because it holds the packaged layout under this same
    // name.
    work.write("PAQUETE.EDT", "TDIALOG|1|0|0|300|200|0|0|0|1|Suelto|.f.|");
    EXPECT_EQ(eval("LOADFILEEDT('PAQUETE.EDT')[1][11]").text(), "Suelto");
    EXPECT_EQ(eval("Len(LOADFILEEDT('NOHAY.EDT'))").int64(), 0);
    common::processPackage().close();
}

TEST_F(LayoutTest, SavingReplacesTheFileWholeOrNotAtAll) {
    makeWindow();
    work.write("CLIENTES.EDT", "viejo");
    save("CLIENTES.EDT");
    EXPECT_NE(slurp(work.path() / "CLIENTES.EDT"), "viejo");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(work.path())) ++files;
    EXPECT_EQ(files, 1u);
    // A folder that does not exist: false, a stop box, nothing written.
    prompts->expect(kit::PromptKind::Stop, "NOEXISTE", kit::Answer::ok());
    run({"oForm:lDesign := .T."});
    EXPECT_FALSE(eval("SAVEDLG(oDlg, .T., 'NOEXISTE/X.EDT', .F., '', .T., oForm)").logical());
    EXPECT_TRUE(promptFailures.empty());
    // Outside design mode nothing is written.
    run({"oForm:lDesign := .F."});
    // The answer is true here as well, so true alone does not prove that a file was written.
    EXPECT_TRUE(eval("SAVEDLG(oDlg, .T., 'OTRO.EDT', .F., '', .T., oForm)").logical());
    EXPECT_FALSE(fs::exists(work.path() / "OTRO.EDT"));
    // The last argument switches design mode on while it is evaluated and then yields oForm, so
    // the missing dialog is tried with saving enabled.
    EXPECT_FALSE(eval("SAVEDLG(NIL, .T., 'OTRO.EDT', .F., '', .T., (oForm:lDesign := .T., oForm))").logical());
}

TEST_F(LayoutTest, FontsBecomeKitFonts) {
    run({"oFont := OFONT('Courier New,0,-14,.F.,.T.,0,0,700,.T.,.T.,.F.,0,0,0,0')"});
    EXPECT_EQ(eval("oFont:cFaceName").text(), "Courier New");
    EXPECT_EQ(eval("oFont:nHeight").int64(), -14);
    EXPECT_TRUE(eval("oFont:lItalic").logical());
    EXPECT_TRUE(eval("oFont:lUnderline").logical());
    EXPECT_EQ(eval("CFONT(oFont)").text(), "Courier New,0,-14,.F.,.T.,0,0,700,.T.,.T.,.F.,0,0,0,0");
    EXPECT_TRUE(eval("OFONT('nada') == NIL").logical());
    run({"oZx:aFonts := {}"});
    EXPECT_EQ(eval("GETNFONT(oFont)").int64(), 1);
    EXPECT_EQ(eval("GETNFONT(OFONT('Arial,0,-12,.F.,.F.,0,0,400,.F.,.F.,.F.,0,0,0,0'))").int64(), 2);
    // A new object with the same description gets number 1 back: fonts are matched by content, not
    // by identity.
    EXPECT_EQ(eval("GETNFONT(OFONT('Courier New,0,-14,.F.,.T.,0,0,700,.T.,.T.,.F.,0,0,0,0'))").int64(), 1);
    EXPECT_EQ(eval("GETNFONT(NIL)").int64(), 0);
    EXPECT_EQ(eval("ZXLANG('G', 'K', 'Texto')").text(), "Texto");
}

}  // namespace
}  // namespace zx::forms::test
