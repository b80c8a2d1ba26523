// The printer and preview devices: a grouped report previewed, paged and
// printed from the preview; the same report printed to a PDF file; the
// page files replayed; the data grid printed.
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>

#include "common/printer_list.h"
#include "kit/dialog_driver.h"
#include "output/printing/page_device.h"
#include "output/printing/preview_window.h"
#include "output/printing/printing_classes.h"
#include "output/printing/printing_state.h"
#include "report_fixture.h"
#include "xbase/error.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zx::output::test {
namespace {

using namespace zx::platform::literals;

// Output of a poppler tool (by argument list).
std::string runTool(const char* program, const std::string& file, QStringList args = {}) {
    // The file goes after the options, and pdftotext gets a final "-" so that it writes to
    // standard output. The exit code is not looked at: a tool that fails or takes over 30 seconds
    // shows up as missing text in the caller's checks.
    QProcess p;
    args << QString::fromStdString(file);
    if (QString(program) == "pdftotext") args << "-";
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

// Answers -1 when pdfinfo printed no page count, for example because the file does not exist, so
// that a comparison with an expected count fails instead of throwing.
int pdfPages(const std::string& file) {
    const std::string info = runTool("pdfinfo", file);
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// "Page size:      841.89 x 595.276 pts (A4)": wider than high.
bool pdfLandscape(const std::string& file) {
    // Missing or unreadable measures leave both sides at 0 and answer false, the same as an
    // upright page.
    const std::string info = runTool("pdfinfo", file);
    const auto at = info.find("Page size:");
    if (at == std::string::npos) return false;
    double w = 0, h = 0;
    std::sscanf(info.c_str() + at + 10, "%lf x %lf", &w, &h);
    return w > h;
}

// Adds the printing classes to the report fixture and supplies the report that several tests
// share. The tests drive the xBase side through run() and then look at the resulting window or PDF
// from C++.
class PrintingTest : public ReportTest {
protected:
    // The base class comes first because the registry belongs to the vm it prepares. Closing the
    // preview gives each test a start without a window.
    void SetUp() override {
        ReportTest::SetUp();
        registerPrintingClasses(vm->registry());
        run("KILLPREVIEW()");
    }
    // The reverse order of SetUp: the preview is closed while the vm can still run code.
    void TearDown() override {
        run("KILLPREVIEW()");
        ReportTest::TearDown();
    }
    // Puts the file in the test's own folder, so names need to be unique only within one test.
    std::string pdf(std::string_view name) { return (folder / std::string(name)).string(); }

    // The grouped sales report of three pages, on the preview (screen) or
    // the printer.
    void groupedReport(bool screen, std::string_view extraColumn = "") {
        // The two flags are opposites: ".F., .T." sends the report to the screen and ".T., .F." to
        // the printer. The report is kept in the variable oRpt, which its own heading block reads
        // for the page number.
        run(std::string("oRpt := TReport():New({{|| 'Ventas por ciudad'}}, {{|| 'Hoja ' + LTRIM(STR(oRpt:nPage))}},,,, "
                        ".F.,,, ") +
            (screen ? ".F., .T." : ".T., .F.") + ",,, 'Ventas')");
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(var("oRpt").isObject());
        run("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| VENTAS->CLIENTE}},,,,,,,, .T.,, oRpt))");
        run("oRpt:AddColumn(TRColumn():New({{|| 'Importe'}},, {{|| VENTAS->IMPORTE}},, {'999,999.99'},, .T.,,,, .T.,, oRpt))");
        // The extra column is given as xBase source text and evaluated for each record. It is how
        // a test makes the report wider.
        if (!extraColumn.empty()) run("oRpt:AddColumn(TRColumn():New({{|| 'Ancho'}},, {{|| " + std::string(extraColumn) + "}}))");
        // Groups on REGION, and the second block gives the "Región Norte" style of text that is
        // looked for in the PDF.
        run("oRpt:AddGroup(TRGroup():New({|| VENTAS->REGION}, {|| 'Región ' + TRIM(VENTAS->REGION)},,,, oRpt))");
        run("oRpt:cGrandTotal := 'Total general'");
    }
    // Enough records for the grouped report to fill three pages. The page labels and ranges in the
    // tests depend on that count, so a change in layout may call for another number.
    static constexpr int kThreePagesRows = 130;
};

// Walks one preview window through paging, layout, zoom, the range dialog and printing. The steps
// share the window, so each starts from the state the one before it left.
TEST_F(PrintingTest, PreviewPagesZoomAndPrintRange) {
    createSales(kThreePagesRows);
    groupedReport(true);
    run("oRpt:Activate()");
    ASSERT_EQ(run("oRpt:nPage").int64(), 3);
    PreviewWindow* w = openPreview(*vm);
    ASSERT_NE(w, nullptr);
    const QString label = QString::fromUtf8("Número de Página: ");
    EXPECT_EQ(w->pageLabelText(), label + "1 / 3");
    w->next();
    EXPECT_EQ(w->pageLabelText(), label + "2 / 3");
    w->previous();
    EXPECT_EQ(w->page(), 1);
    w->last();
    EXPECT_EQ(w->pageLabelText(), label + "3 / 3");
    // Goes back to page 2, which stays current until the end, where printing the current page must
    // give "Hoja 2".
    w->previous();
    // Screenshots of the window for the eye (ZX_SCREENSHOT_DIR, e.g. under xvfb-run).
    const char* shots = std::getenv("ZX_SCREENSHOT_DIR");
    // Does nothing unless the folder is named. Pending events are handled first so that the
    // grabbed picture shows the latest state.
    auto shot = [&](const char* name) {
        if (!shots) return;
        QCoreApplication::processEvents();
        w->grab().save(QString::fromStdString((std::filesystem::path(shots) / name).string()));
    };
    shot("preview-one-page.png");
    w->setTwoPages(true);
    EXPECT_TRUE(w->twoPages());
    shot("preview-two-pages.png");
    // Zooming and showing two pages exclude each other, so turning this on ends the two-page view.
    w->setZoom(true);
    EXPECT_TRUE(w->zoomed());
    EXPECT_FALSE(w->twoPages());
    // Compares two scales of the same page instead of fixed sizes, so the check does not depend on
    // the page's measures.
    EXPECT_GT(w->renderPage(2, 0.5).width(), w->renderPage(2, 0.25).width());
    EXPECT_EQ(w->action(9)->toolTip(), QString::fromUtf8("Ir a la siguiente página"));
    // The zoom factor: its label and message are texts the library lacks.
    EXPECT_EQ(w->zoomFactor(), 2);
    EXPECT_TRUE(w->zoomFactorLabelText().isEmpty());
    EXPECT_TRUE(w->zoomFactorMessage().isEmpty());
    w->setZoom(false);
    // 9 is cut to the highest factor, 4. Setting a factor also turns the zoom on, even though it
    // was switched off just before.
    w->setZoomFactor(9);
    EXPECT_EQ(w->zoomFactor(), 4);
    EXPECT_TRUE(w->zoomed());
    w->setZoomFactor(2);

    // The page-range dialog: 2-3 accepted, 0 and 4 refused.
    struct Case {
        const char* from;
        const char* to;
        bool accepted;
    };
    // The report has three pages, so 0 and 4 fall outside it, and 3 to 2 is refused because it
    // runs backwards.
    for (const Case& c : {Case{"2", "3", true}, Case{"0", "3", false}, Case{"2", "4", false}, Case{"3", "2", false}}) {
        // A new dialog for each case, so that a result or text left by one case cannot affect the
        // next.
        std::unique_ptr<QDialog> d = w->makePrintDialog();
        ASSERT_NE(d, nullptr);
        // Choosing the range option enables the two page fields, id106 and id107; the button id101
        // then confirms.
        d->findChild<QRadioButton*>("id105")->setChecked(true);
        EXPECT_TRUE(d->findChild<QLineEdit*>("id106")->isEnabled());
        d->findChild<QLineEdit*>("id106")->setText(c.from);
        d->findChild<QLineEdit*>("id107")->setText(c.to);
        d->findChild<QPushButton*>("id101")->click();
        // The dialog is never run modally. The click sets its result directly, and a refused range
        // leaves it other than Accepted.
        EXPECT_EQ(d->result() == QDialog::Accepted, c.accepted) << c.from << "-" << c.to;
        if (c.accepted) {
            EXPECT_EQ(d->property("zxFrom").toInt(), 2);
        }
    }

    // The current page printed: one page holding that page's text.
    printingState(*vm).printToFile = pdf("actual.pdf");
    std::unique_ptr<QDialog> d = w->makePrintDialog();
    // This option prints the current page. The dialog hands its choice over in the properties
    // zxFrom and zxTo, which printPages takes as the range.
    d->findChild<QRadioButton*>("id104")->setChecked(true);
    d->findChild<QPushButton*>("id101")->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    ASSERT_TRUE(w->printPages(d->property("zxFrom").toInt(), d->property("zxTo").toInt()));
    EXPECT_EQ(pdfPages(pdf("actual.pdf")), 1);
    const std::string text = runTool("pdftotext", pdf("actual.pdf"));
    EXPECT_NE(text.find("Hoja 2"), std::string::npos) << text;
    // Together with the check above, this shows that the right page was printed and not just some
    // single page.
    EXPECT_EQ(text.find("Hoja 1"), std::string::npos);
}

TEST_F(PrintingTest, PrintedToPdfWithTotalsAndTurnedPage) {
    createSales(kThreePagesRows);
    // Set before the report is built and activated, so that the print job goes to this file.
    printingState(*vm).printToFile = pdf("ventas.pdf");
    groupedReport(false);
    run("oRpt:Activate()");
    EXPECT_EQ(pdfPages(pdf("ventas.pdf")), 3);
    EXPECT_FALSE(pdfLandscape(pdf("ventas.pdf")));
    const std::string text = runTool("pdftotext", pdf("ventas.pdf"));
    EXPECT_NE(text.find("Total general"), std::string::npos);
    EXPECT_NE(text.find("Región Norte"), std::string::npos);

    // Too wide for the upright page: the engine turns it.
    run("VENTAS->(DBGOTOP())");
    printingState(*vm).printToFile = pdf("ancho.pdf");
    // Eighty more characters per line do not fit across the upright page. A new file name keeps
    // the first PDF apart from this one.
    groupedReport(false, "REPLICATE('x', 80)");
    run("oRpt:Activate()");
    // Orientation 2 is the turned page; the PDF's own measures confirm it below.
    EXPECT_EQ(run("oRpt:oDevice:GetOrientation()").int64(), 2);
    EXPECT_TRUE(pdfLandscape(pdf("ancho.pdf")));
}

// The target lies in a folder that does not exist, so the job cannot open its file.
TEST_F(PrintingTest, PrinterThatCannotStartEndsTheReportWithTheError) {
    createSales(4);
    printingState(*vm).printToFile = (folder / "no-existe" / "x.pdf").string();
    groupedReport(false);
    try {
        run("oRpt:Activate()");
        // Reached only if no error was raised; without it a silent failure to print would pass.
        FAIL() << "the report read as printed";
    } catch (const xbase::ErrorSignal& e) {
        xbase::ErrorView error(e.error());
        EXPECT_EQ(error.genCode(), xbase::gen::Write);
        // The search text stops before the accented letter, so the check does not depend on how
        // the message is encoded.
        EXPECT_NE(std::string(error.description()).find("No se pudo iniciar la impresi"), std::string::npos);
    }
    // The report must be marked as finished even though an error ended it.
    EXPECT_TRUE(run("oRpt:lFinish").logical());
    EXPECT_FALSE(std::filesystem::exists(folder / "no-existe" / "x.pdf"));
}

TEST_F(PrintingTest, SecondReportClosesTheFirstPreviewAndCancelStillPreviews) {
    createSales(12);
    groupedReport(true);
    run("oRpt:Activate()");
    // A QPointer turns null when its window is destroyed, which is how the test later sees that
    // the second report closed the first preview.
    QPointer<PreviewWindow> first = openPreview(*vm);
    ASSERT_FALSE(first.isNull());
    run("RPREVIEW(oRpt:oDevice)");  // a second window on top is refused
    EXPECT_NE(prompts->transcriptText().find("Ya existe una Ventana de Previsualizaci"), std::string::npos);

    run("VENTAS->(DBGOTOP())");
    // Reuses the variable oRpt, so the first report object is replaced while its preview is still
    // open.
    groupedReport(true);
    // Breaks the report off at record 3 of 12. What was laid out until then must still be
    // previewed, as one page.
    run("oRpt:bStartRecord := {|o| IIF(RECNO() == 3, o:lBreak := .T., NIL)}");
    run("oRpt:Activate()");
    EXPECT_TRUE(first.isNull());
    PreviewWindow* second = openPreview(*vm);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pageCount(), 1);
}

// Records one page, loads its file and draws both pictures in the same way. Equal pixels mean that
// saving and loading lost nothing visible.
TEST_F(PrintingTest, PageFilesReplayToTheSamePicture) {
    PageDevice device(PageDevice::Mode::Metafile, "Prueba");
    ASSERT_TRUE(device.isOpen());
    const DeviceFont font{"Arial", 0, -42};
    SayRequest say;
    say.row = 300;
    say.col = 250;
    say.text = "Año 2026 ÁÉÍ"_w;
    // The request holds only the font's address, so the font has to outlive the call to say().
    say.font = &font;
    // Drawing goes between startPage() and endPage(); the finished page is then available from
    // lastPage().
    device.startPage();
    device.say(say);
    device.box(200, 200, 600, 1800, DevicePen{3, 0x0000FF});
    device.line(700, 200, 700, 1800, DevicePen{2, 0});
    device.fillRect(800, 200, 900, 1000, 0xC0C0C0);
    device.endPage();
    // Taken before end(), to serve as the reference for what is read back from the file.
    const QPicture recorded = device.lastPage();
    device.end();
    ASSERT_EQ(device.pageFiles().size(), 1u);
    const auto page = loadPageFile(device.pageFiles()[0]);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->width, device.horzRes());
    // Draws at a quarter of the device size on white, which keeps the images small while both
    // pictures get exactly the same treatment.
    auto render = [&](const QPicture& pic) {
        QImage img(page->width / 4, page->height / 4, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(0.25, 0.25);
        p.drawPicture(0, 0, pic);
        return img;
    };
    const QImage a = render(recorded), b = render(page->picture);
    EXPECT_EQ(a, b);
    QImage blank(a.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Rules out two empty pictures, which would also be equal.
    EXPECT_NE(a, blank);
    // Not a page file: nothing.
    std::ofstream(folder / "otro.zxp") << "ZXPAGE 1\nx y\n";
    // The header line is there but the measures are not numbers, so loading answers with no value.
    // The temporary stream above has already closed the file by this point.
    EXPECT_FALSE(loadPageFile(folder / "otro.zxp").has_value());
}

TEST_F(PrintingTest, GridPrintsHeaderDateAndPageNumbers) {
    printingState(*vm).printToFile = pdf("rejilla.pdf");
    run("oDlg := TDialog():New(0, 0, 300, 500, 'Rejilla', , , , , , , , , .T.)");
    run("oBrw := TXBrowse():New(oDlg)");
    // One inner array is one row of the grid, and its three values fill the columns whose headings
    // are set next.
    run("oBrw:SetArray({{'A001', 'Tornillo', 10}, {'A002', 'Tuerca', 20}, {'A003', 'Arandela', 30}})");
    run("oBrw:aCols[1]:cHeader := 'Código'");
    run("oBrw:aCols[2]:cHeader := 'Nombre'");
    run("oBrw:aCols[3]:cHeader := 'Cantidad'");
    run("oBrw:CreateFromCode()");
    // The test goes on while the dialog is open; settle() then lets pending events run before the
    // grid is printed.
    run("oDlg:Activate(, , , , , .F.)");
    kit::DialogDriver::settle();
    // The third argument is the title, which appears on the page between asterisks.
    EXPECT_TRUE(run("oBrw:Print(.F.,, 'Artículos')").logical());
    EXPECT_EQ(pdfPages(pdf("rejilla.pdf")), 1);
    const std::string text = runTool("pdftotext", pdf("rejilla.pdf"));
    EXPECT_NE(text.find("*** Artículos ***"), std::string::npos) << text;
    EXPECT_NE(text.find("#: 1"), std::string::npos) << text;
    // The date is formatted by the xBase side, so it follows the date format in force there. It is
    // converted to UTF-8 to match the text that pdftotext gives.
    const std::string date = platform::cp1252ToUtf8(run("DTOC(DATE())").text());
    EXPECT_NE(text.find(date + "-"), std::string::npos) << text;
    for (const char* cell : {"Código", "Tornillo", "Arandela", "30"}) EXPECT_NE(text.find(cell), std::string::npos) << cell;
    run("oDlg:End()");
}

TEST_F(PrintingTest, GridCellOfSeveralLinesPrintsOneLinePerReportLine) {
    printingState(*vm).printToFile = pdf("lineas.pdf");
    run("oDlg := TDialog():New(0, 0, 300, 500, 'Notas', , , , , , , , , .T.)");
    run("oBrw := TXBrowse():New(oDlg)");
    // Row 2 holds three lines (CR LF and LF alike) and row 3 one line of 260
    // characters, printed as 250 and 10.
    run("oBrw:SetArray({{'A001', 'Una'}, {'A002', 'Primera' + CHR(13) + CHR(10) + 'Segunda' + CHR(10) + 'Tercera'}, "
        "{'A003', REPLICATE('x', 249) + 'yzzzzzzzzzz'}})");
    run("oBrw:aCols[1]:cHeader := 'Código'");
    run("oBrw:aCols[2]:cHeader := 'Nota'");
    run("oBrw:CreateFromCode()");
    run("oDlg:Activate(, , , , , .F.)");
    kit::DialogDriver::settle();
    // Places the grid on its second row, so that the check after printing can tell whether the
    // position was put back.
    run("oBrw:nArrayAt := 2");
    EXPECT_TRUE(run("oBrw:Print(.F.,, 'Notas')").logical());
    EXPECT_EQ(run("oBrw:nArrayAt").int64(), 2);
    // The layout option keeps the cells of one printed line on one line of text, which the row
    // checks below need.
    const std::string text = runTool("pdftotext", pdf("lineas.pdf"), {"-layout"});
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(' ');
        // Blank lines are dropped and leading spaces cut, so that neighbouring entries in the list
        // are neighbouring printed lines.
        if (first != std::string::npos) rows.push_back(line.substr(first));
    }
    // Gives the index of the first line that starts with the text, or -1, which the assertions
    // check before using it as an index.
    auto rowOf = [&](std::string_view start) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rfind(start, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int first = rowOf("A002");
    ASSERT_GE(first, 0) << text;
    EXPECT_NE(rows[static_cast<std::size_t>(first)].find("Primera"), std::string::npos) << text;
    // "Segunda" starts its line because the code column is left blank on the continuation lines of
    // a cell.
    EXPECT_EQ(rowOf("Segunda"), first + 1) << text;
    EXPECT_EQ(rowOf("Tercera"), first + 2) << text;
    // The carriage return of the CR LF pair must be taken as part of the line break and not
    // printed.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const int cut = rowOf("A003");
    ASSERT_GE(cut, 0) << text;
    ASSERT_LT(static_cast<std::size_t>(cut + 1), rows.size()) << text;
    // The value is 249 x, one y and ten z, so a cut after 250 characters leaves exactly the ten z
    // for the next line.
    EXPECT_EQ(rows[static_cast<std::size_t>(cut + 1)], "zzzzzzzzzz") << text;  // the page clips the first piece
    run("oDlg:End()");
}

TEST_F(PrintingTest, PrintCommandsPrintPagesOnTheDevice) {
    printingState(*vm).printToFile = pdf("comandos.pdf");
    run("oPrn := PRINTBEGIN('Etiquetas')");
    // The type is asserted first, so that the value is read only from a logical.
    ASSERT_TRUE(run("oPrn:lMeta").isLogical());
    EXPECT_FALSE(run("oPrn:lMeta").logical());
    EXPECT_EQ(run("oPrn:nLogPixelX").int64(), 300);
    EXPECT_EQ(run("oPrn:cDocument").text(), "Etiquetas");
    EXPECT_TRUE(run("oPrn:SetPage(1)").logical());  // Letter
    // 216 / 25.4 * 300 = 2551.18, of which the whole dots remain.
    EXPECT_EQ(run("oPrn:nHorzRes").int64(), 2551);  // 216 mm at 300 per inch
    EXPECT_FALSE(run("oPrn:SetPage(999)").logical());
    // Each page is opened and ended in turn, and its own number in the text tells the two apart in
    // the PDF.
    for (int page = 1; page <= 2; ++page) {
        run("PAGEBEGIN()");
        run("oPrn:Say(300, 300, 'Etiqueta " + std::to_string(page) + "')");
        run("oPrn:Box(200, 200, 600, 1800)");
        run("PAGEEND()");
    }
    // Ends the job, after which the PDF is complete and can be read.
    run("PRINTEND()");
    EXPECT_EQ(pdfPages(pdf("comandos.pdf")), 2);
    const std::string text = runTool("pdftotext", pdf("comandos.pdf"));
    EXPECT_NE(text.find("Etiqueta 2"), std::string::npos) << text;
}

TEST_F(PrintingTest, TableGridPrintsFromTheTopAndKeepsItsRow) {
    createSales(6);
    printingState(*vm).printToFile = pdf("tabla.pdf");
    run("oDlg := TDialog():New(0, 0, 300, 500, 'Ventas del mes', , , , , , , , , .T.)");
    run("oBrw := TXBrowse():New(oDlg)");
    // The alias tells the grid which table to read, so it is given before SetRDD() is called.
    run("oBrw:cAlias := 'VENTAS'");
    run("oBrw:SetRDD()");
    run("oCol := oBrw:AddCol()");
    run("oCol:cHeader := 'Cliente'");
    run("oCol:bStrData := {|| VENTAS->CLIENTE}");
    run("oBrw:CreateFromCode()");
    run("oDlg:Activate(, , , , , .F.)");
    kit::DialogDriver::settle();
    // Leaves the table on record 4 of 6. Printing must still begin at the first record and return
    // here afterwards.
    run("VENTAS->(DBGOTO(4))");
    // No title is passed, so the heading comes from the caption of the dialog.
    EXPECT_TRUE(run("oBrw:Print(.F.)").logical());
    EXPECT_EQ(run("VENTAS->(RECNO())").int64(), 4);
    const std::string text = runTool("pdftotext", pdf("tabla.pdf"));
    EXPECT_NE(text.find("*** Ventas del mes ***"), std::string::npos) << text;
    EXPECT_NE(text.find("Año Nuevo"), std::string::npos) << text;  // the first row
    EXPECT_NE(text.find("Ibáñez"), std::string::npos) << text;     // the last
    run("oDlg:End()");
}

TEST_F(PrintingTest, NoPrinterInstalledRefusesTheReport) {
    // Replaces the list of printers by an empty one. The source is shared by the whole process, so
    // the previous one is put back at the end for the tests that follow.
    auto previous = common::setPrinterSource(std::make_shared<common::FixedPrinters>(std::vector<common::PrinterInfo>{}));
    run("oPrn := TPrinter():New('Listado')");
    EXPECT_EQ(run("oPrn:cPrinter").text(), "No Instalada");
    EXPECT_EQ(run("oPrn:hDC").int64(), 0);
    createSales(2);
    // Building the report answers NIL instead of an object, so callers must test for that before
    // adding columns.
    EXPECT_TRUE(run("TReport():New({{|| 'Ventas'}},,,,, .F.,,, .T.)").isNil());
    common::setPrinterSource(previous);
}

TEST(PrintingFonts, WindowsFacesResolveToMetricCompatibleFonts) {
    // Qt's font classes need an application object, and this test does not use the fixture.
    kit::test::qtApp();
    struct Case {
        const char* windows;
        const char* debian;
    };
    for (const Case& c : {Case{"Arial", "Liberation Sans"}, Case{"Times New Roman", "Liberation Serif"},
                          Case{"Courier New", "Liberation Mono"}}) {
        QFont f(c.windows);
        f.setPixelSize(40);
        // QFont keeps the name it was asked for; QFontInfo tells which family was really chosen.
        // The machine therefore needs the Liberation fonts installed.
        EXPECT_EQ(QFontInfo(f).family(), QString(c.debian)) << c.windows;
    }
}

}  // namespace
}  // namespace zx::output::test
