// The preview resource library: where it is loaded from, what it holds, the
// module current around a report, and the progress dialog built from it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "report_fixture.h"

namespace zx::output::test {
namespace {

using kit::ResourceModule;

// The three script functions added here let code blocks look at the progress dialog and the
// current resource module while Activate() is still running. Once Activate() returns, the earlier
// module is current again, so a block has to save what it sees in a public variable for the test
// to read.
class ResourceTest : public ReportTest {
protected:
    // The base set-up has to run first, because it creates the VM whose registry receives the
    // functions.
    void SetUp() override {
        ReportTest::SetUp();
        // What the progress dialog shows, read from inside the report's hooks.
        vm->registry().add("PROGRESSSHOWN", [](xbase::Args& a) {
            // Without an open modal dialog this is null, and the function answers an empty text
            // instead of failing.
            QWidget* modal = QApplication::activeModalWidget();
            auto* label = modal ? modal->findChild<QLabel*>("id101") : nullptr;
            // The three parts are joined by bars, as in "1|Ventas del mes|PRINT_PROC". The title
            // and name are read only when the label was found, which implies that modal is not
            // null.
            a.ret(Value(label ? label->text().toStdString() + "|" + modal->windowTitle().toStdString() + "|" +
                                    modal->objectName().toStdString()
                              : std::string()));
        });
        // click() runs the connected handlers before it returns, so the cancel has taken effect
        // when the calling block goes on to its next expression.
        vm->registry().add("PRESSCANCEL", [](xbase::Args&) {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* button = modal ? modal->findChild<QPushButton*>("id2") : nullptr) button->click();
        });
        vm->registry().add("CURRENTMODULE", [](xbase::Args& a) {
            auto m = kit::currentResourceModule();
            // Zero means that no module is current. It cannot be mistaken for the loaded library,
            // whose handle is checked elsewhere to be at least 32.
            a.ret(Value(m ? m->handle() : 0));
        });
    }
    // Leaves the device in oDev and the report in oRpt, both of which the tests and TearDown()
    // reach by name. The device is built first because it is passed to the report as the twelfth
    // argument; `meta` selects the preview case.
    void newReport(bool meta = false) {
        createSales(6);
        run(std::string("oDev := TFixedDevice():New(") + (meta ? ".T." : ".F.") + ")");
        run("oRpt := TReport():New({{|| 'Ventas'}},,,,, .F.,,,,,, oDev, 'Ventas del mes')");
        run("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| VENTAS->CLIENTE}}))");
    }
    // Valid only after newReport(), which creates oDev.
    FixedDevice& device() { return *fixedDeviceOf(var("oDev")); }
};

TEST_F(ResourceTest, FoundInTheProgramFolder) {
    auto lib = ResourceModule::load("glimra32.dll");
    ASSERT_NE(lib, nullptr);
    // The name asked for ends in .dll, but the file actually opened is the .so of the same base
    // name.
    EXPECT_EQ(lib->path(), kit::programFolder() / "glimra32.so");
    EXPECT_EQ(lib->language(), 3082);
    EXPECT_NE(ResourceModule::load("GLIMRA32.DLL"), nullptr);
    EXPECT_GE(lib->handle(), 32);
    // Only by name from the program's folder.
    EXPECT_EQ(ResourceModule::load((kit::programFolder() / "glimra32.dll").string()), nullptr);
    // A folder part is refused even when it is relative, just as the full path to the right folder
    // is refused above.
    EXPECT_EQ(ResourceModule::load("../report/glimra32.dll"), nullptr);
}

TEST_F(ResourceTest, NeverFromTheWorkingFolder) {
    test_support::TempFolder empty("zxnolib");
    test_support::WorkFolder work("zxwork");
    // A real copy of the library lies in the working folder, so a null result can only mean that
    // this folder was not searched. The resource folder is empty, and TearDown() resets it for the
    // next test.
    std::filesystem::copy_file(kit::programFolder() / "glimra32.so", work.path() / "glimra32.so");
    kit::setResourceFolder(empty.path());
    EXPECT_EQ(ResourceModule::load("glimra32.dll"), nullptr);
}

TEST_F(ResourceTest, MissingLibraryShowsTheBoxAndPrintsNothing) {
    test_support::TempFolder empty("zxnolib");
    kit::setResourceFolder(empty.path());
    newReport();
    // The report is built without the library and without complaint; its absence shows only here,
    // as a single prompt and a device that received no calls.
    run("oRpt:Activate()");
    ASSERT_EQ(prompts->transcript().size(), 1u);
    EXPECT_EQ(prompts->transcript()[0].prompt.text, "Glimra32.dll not found");
    EXPECT_EQ(prompts->transcript()[0].prompt.title, "Error");
    EXPECT_EQ(prompts->transcript()[0].prompt.kind, kit::PromptKind::Stop);
    EXPECT_EQ(device().pagesStarted, 0);
    EXPECT_TRUE(device().calls.empty());
    EXPECT_EQ(kit::currentResourceModule(), nullptr);
}

TEST_F(ResourceTest, LoadedTwiceLeavesThePreviousModuleCurrent) {
    // Holding this module current gives Activate() something to restore. The library is then
    // loaded a second time, and the two copies are told apart by their handles.
    auto before = ResourceModule::load("glimra32.dll");
    kit::ResourceModuleScope outer(before);
    newReport();
    setPublic("nDuring", Value(0));
    run("oRpt:bStartRecord := {|| nDuring := CURRENTMODULE()}");
    run("oRpt:Activate()");
    // Both checks are needed: zero would mean no current module, and the handle of `before` would
    // mean that the report had not switched to its own copy.
    EXPECT_NE(var("nDuring").int64(), 0);
    EXPECT_NE(var("nDuring").int64(), before->handle());
    EXPECT_EQ(run("oRpt:hOldRes").int64(), before->handle());
    EXPECT_EQ(kit::currentResourceModule(), before);
    {
        // The preview loads it again for its own window.
        kit::ResourceModuleScope preview(ResourceModule::load("glimra32.dll"));
        // The scope makes the new copy current until the closing brace, where its destructor
        // brings `before` back.
        EXPECT_NE(kit::currentResourceModule(), before);
        EXPECT_EQ(kit::resourceString(3), platform::utf8ToCp1252("Previsualización"));
    }
    EXPECT_EQ(kit::currentResourceModule(), before);
}

TEST_F(ResourceTest, EveryStringTheProgramReadsExists) {
    // resourceString() takes no module and reads from the current one, so the scope must stay
    // alive for the whole test.
    kit::ResourceModuleScope scope(ResourceModule::load("glimra32.dll"));
    for (int id = 1; id <= 30; ++id) EXPECT_FALSE(kit::resourceString(id).empty()) << id;
    struct Case {
        int id;
        std::string_view text;
    } cases[] = {
        {2, "Imprimiendo página "},
        {3, "Previsualización"},
        {5, "El ancho del listado es superior al ancho de la hoja, ¿Desea Continuar?"},
        {6, "Atención"},
        {13, "Dos pá&ginas"},
        {19, "Número de Página: "},
        {20, "Ya existe una Ventana de Previsualización"},
        {24, "Ir a la última página"},
        {30, "Salir de la previsualización"},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::resourceString(c.id), platform::utf8ToCp1252(c.text)) << c.id;
    // An id outside 1 to 30 gives an empty text, not an error.
    EXPECT_EQ(kit::resourceString(31), "");
    EXPECT_EQ(kit::resourceString(32), "");
    EXPECT_EQ(kit::resourceString(0), "");
}

TEST_F(ResourceTest, DialogsPicturesCursorAndIcons) {
    auto lib = ResourceModule::load("glimra32.dll");
    ASSERT_NE(lib, nullptr);
    auto print = lib->dialog("PRINT_PROC");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->caption, "Imprimiendo");
    EXPECT_EQ(print->fontFace, "MS Sans Serif");
    EXPECT_EQ(std::make_tuple(print->x, print->y, print->width, print->height), std::make_tuple(173, 87, 194, 82));
    // Answers a pointer into the dialog's own control list, or null for an unknown id. The dialog
    // must outlive the pointer.
    auto control = [](const kit::ResourceDialog& d, int id) -> const kit::ResourceControl* {
        for (const auto& c : d.controls)
            if (c.id == id) return &c;
        return nullptr;
    };
    ASSERT_NE(control(*print, 2), nullptr);
    EXPECT_EQ(control(*print, 2)->text, "Cancelar");
    ASSERT_NE(control(*print, 101), nullptr);
    EXPECT_EQ(control(*print, 101)->x, 113);
    auto preview = lib->dialog("PREVIEW_PROC");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->caption, "Previsualizar");
    EXPECT_EQ(control(*preview, 2)->text, "Previsualizar");
    EXPECT_EQ(control(*preview, 101)->x, 111);
    auto range = lib->dialog("PRINT");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->fontFace, "Helv");
    for (int id : {1072, 103, 104, 105, 1089, 106, 1090, 107, 101, 102}) EXPECT_NE(control(*range, id), nullptr) << id;
    EXPECT_EQ(control(*range, 105)->text, platform::utf8ToCp1252("&Páginas"));
    // An unknown dialog name gives an empty result, which is why the others are asserted before
    // use.
    EXPECT_FALSE(lib->dialog("OTRO"));

    for (std::string_view name : {"TOP", "PREVIOUS", "NEXT", "BOTTOM", "ZOOM", "UNZOOM", "ONE_PAGE", "TWO_PAGES", "PRINTER"})
        EXPECT_EQ(lib->bitmap(name).size(), QSize(26, 26)) << name;
    EXPECT_EQ(lib->bitmap("EXIT").size(), QSize(23, 26));
    EXPECT_EQ(lib->icon("PREVIEW").size(), QSize(32, 32));
    EXPECT_EQ(lib->icon("PRINT").size(), QSize(32, 32));
    auto lupa = lib->cursor("LUPA");
    ASSERT_TRUE(lupa);
    EXPECT_EQ(lupa->hotSpot(), QPoint(9, 8));
    EXPECT_EQ(lupa->pixmap().size(), QSize(32, 32));
}

TEST_F(ResourceTest, ProgressDialogCountsPages) {
    newReport();
    setPublic("aShown", Value(xbase::Array::make()));
    run("oRpt:bEndPage := {|o| AADD(aShown, PROGRESSSHOWN())}");
    run("oRpt:nHeight := 900");  // a short page: several pages for six records
    run("oRpt:Activate()");
    // With a single page the counter would never move, so at least two are required before the
    // labels are compared.
    ASSERT_GE(device().pagesEnded, 2);
    const xbase::Array& shown = var("aShown").array();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(device().pagesEnded));
    // Script arrays count from one, so element i belongs to page i: the second entry must read
    // "2|Ventas del mes|PRINT_PROC".
    for (std::size_t i = 1; i <= shown.size(); ++i)
        EXPECT_EQ(shown.at(i).text(), std::to_string(i) + "|Ventas del mes|PRINT_PROC");
}

TEST_F(ResourceTest, ProgressCancelSetsBreak) {
    newReport();
    setPublic("nRecords", Value(0));
    // The counter goes up before the button is pressed, so the record on which the cancel happens
    // is counted too. Pressing it on record 2 of 6 must leave nRecords at 2.
    run("oRpt:bStartRecord := {|| nRecords++, IIF(RECNO() == 2, PRESSCANCEL(), NIL)}");
    run("oRpt:Activate()");
    EXPECT_TRUE(run("oRpt:lBreak").logical());
    EXPECT_EQ(var("nRecords").int64(), 2);
    // The page that was open at the cancel is still closed, so starts and ends stay paired.
    EXPECT_EQ(device().pagesStarted, device().pagesEnded);
    EXPECT_GE(device().pagesEnded, 1);
}

TEST_F(ResourceTest, PreviewUsesItsOwnDialogThenShowsThePages) {
    newReport(true);
    setPublic("cShown", Value(""));
    setPublic("lPreviewed", Value(false));
    // The block overwrites cShown on each record, so the value checked later comes from the last
    // one; all six records fit on page 1.
    run("oRpt:bStartRecord := {|| cShown := PROGRESSSHOWN()}");
    run("oRpt:bPreview := {|oDevice| lPreviewed := oDevice:lMeta}");
    run("oRpt:Activate()");
    EXPECT_TRUE(run("oRpt:lScreen").logical());
    EXPECT_EQ(var("cShown").text(), "1|Ventas del mes|PREVIEW_PROC");
    EXPECT_TRUE(var("lPreviewed").logical());
    EXPECT_FALSE(device().ended);  // the preview keeps the pages
}

}  // namespace
}  // namespace zx::output::test
