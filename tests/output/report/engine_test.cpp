// The report engine on a page device of 600 pixels per inch: margins,
// centring, the turn to landscape, groups, cancel, column measures,
// alignment and the empty title lines.
#include <QCoreApplication>
#include <QTimer>

#include "report_fixture.h"

namespace zx::output::test {
namespace {

// Builds a report with macros, lays it out or prints it, and compares the result with pixel
// positions worked out by hand. newReport comes first because it fills oDev and oRpt, which the
// other helpers use; columns and groups follow, then Stabilize, which only measures, or Activate,
// which also prints. Results come back by two routes: layout values through the report's script
// members, and drawing calls and page counts through the C++ device behind oDev.
class EngineTest : public ReportTest {
protected:
    // A report on the fixed device with the given title, header and footer
    // block lists; the device is in oDev, the report in oRpt.
    void newReport(std::string_view title = "{{|| 'Ventas'}}", std::string_view head = "{}",
                   std::string_view foot = "{}") {
        run("oDev := TFixedDevice():New()");
        // Arguments are matched by position, so the number of commas must stay exact for the
        // device and the last text to land in their places. In a list such as {{|| 'Ventas'}} the
        // outer braces are the array and the inner ones a code block; {} means no lines.
        run("oRpt := TReport():New(" + std::string(title) + ", " + std::string(head) + ", " + std::string(foot) +
            ",,, .F.,,,,,, oDev, 'Prueba')");
        ASSERT_TRUE(var("oRpt").isObject());
    }
    // The pieces are pasted into macro source. The title goes between single quotes and must not
    // contain one, data is an expression evaluated for the records, and more must begin with a
    // comma because it continues the argument list: ",10" sets the argument right after the data
    // blocks.
    void addColumn(std::string_view title, std::string_view data, std::string_view more = "") {
        run("oRpt:AddColumn(TRColumn():New({{|| '" + std::string(title) + "'}},, {{|| " + std::string(data) + "}}" +
            std::string(more) + "))");
    }
    // Dereferences without a check, so oDev must already hold a fixed device.
    FixedDevice& device() { return *fixedDeviceOf(var("oDev")); }
    int member(std::string_view name) { return static_cast<int>(run("oRpt:" + std::string(name)).int64()); }
};

TEST_F(EngineTest, MarginInCentimetresAtSixHundredDpi) {
    newReport();
    EXPECT_EQ(member("nLeftMargin"), 120);  // 0.2 inch
    // The second argument picks the side, here 1 for left, and the third the unit, here 2 for
    // centimetres: 900 / 2.54 = 354.33, cut to 354.
    run("oRpt:Margin(1.5, 1, 2)");
    EXPECT_EQ(member("nLeftMargin"), 354);  // INT(600 * 1.5 / 2.54)
    // Side 5 is the bottom margin and unit 1 is inches, so one inch gives 600 pixels.
    run("oRpt:Margin(1, 5, 1)");
    EXPECT_EQ(member("nDnMargin"), 600);
    EXPECT_FALSE(run("oRpt:lStable").logical());
}

TEST_F(EngineTest, ReportCentredBetweenTheMargins) {
    createSales(4);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE", ",10,,,,,,,,,, oRpt");  // nSize 10
    run("oRpt:Margin(1.5, 1, 2)");
    run("oRpt:Activate()");
    const int width = 10 * 41;  // ten "B" of the scaled font (83 high, 41 wide)
    EXPECT_EQ(member("nRptWidth"), width);
    // 4960 - 354 - 120 - 410 leaves 4076 free pixels; half of that, 2038, plus the left margin of
    // 354 puts the report at 2392. The 120 is the right margin, still at its default.
    EXPECT_EQ(member("nMargin"), (4960 - 354 - 120 - width) / 2 + 354);
    EXPECT_EQ(run("oRpt:aColumns[1]:nCalCol").int64(), member("nMargin"));
    EXPECT_EQ(device().pagesStarted, 1);
    EXPECT_EQ(device().pagesEnded, 1);
    EXPECT_TRUE(device().ended);
}

TEST_F(EngineTest, TooWideReportTurnsToLandscapeOnce) {
    createSales(4);
    newReport();
    // 150 characters of 41 pixels: wider than the upright page (4960), not the turned one.
    addColumn("Ancho", "REPLICATE('x', 150)");
    run("oRpt:Activate()");
    // 150 * 41 = 6150 pixels, and 6390 with both default margins of 120, so one turn to 7016 is
    // enough and no question has to be asked.
    EXPECT_EQ(device().landscapeTurns, 1);
    EXPECT_EQ(member("nWidth"), 7016);
    EXPECT_TRUE(run("oRpt:lStable").logical());
    EXPECT_EQ(device().pagesEnded, 1);
    EXPECT_TRUE(prompts->transcript().empty());
}

TEST_F(EngineTest, TooWideWithoutAutomaticLandscapeAnsweredNoPrintsNothing) {
    createSales(4);
    newReport();
    addColumn("Ancho", "REPLICATE('x', 150)");
    run("oRpt:lAutoLand := .F.");
    // The answer must be queued before Activate, because the box opens during that call. The text
    // given is only a part of the question; the whole of it is compared below.
    prompts->expectNo("superior al ancho de la hoja");
    run("oRpt:Activate()");
    ASSERT_EQ(prompts->transcript().size(), 1u);
    const kit::Prompt& asked = prompts->transcript()[0].prompt;
    EXPECT_EQ(asked.text, platform::utf8ToCp1252("El ancho del listado es superior al ancho de la hoja, ¿Desea Continuar?"));
    EXPECT_EQ(asked.title, platform::utf8ToCp1252("Atención"));
    EXPECT_EQ(device().landscapeTurns, 0);
    EXPECT_EQ(device().pagesStarted, 0);
    EXPECT_TRUE(device().calls.empty());
    // Refusing the question still ends the device, although no page was started.
    EXPECT_TRUE(device().ended);
}

TEST_F(EngineTest, FirstGroupStartsOnTheFirstRecordThatPasses) {
    createSales(8);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    run("oRpt:AddGroup(TRGroup():New({|| VENTAS->CIUDAD}, {|| 'Ciudad ' + TRIM(VENTAS->CIUDAD)},,,, oRpt))");
    // The first two records (León) fail the condition.
    run("oRpt:Activate({|| RECNO() > 2})");
    const std::vector<std::string> texts = device().texts();
    const auto first = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Ciudad"); });
    ASSERT_NE(first, texts.end());
    EXPECT_EQ(*first, "Ciudad Oviedo");
    // Checking the first heading alone would miss a León heading written later, so the whole
    // output is searched.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), platform::utf8ToCp1252("Ciudad León")), 0);
}

TEST_F(EngineTest, CancelStopsAtTheNextRecordAndEndsThePagesSoFar) {
    createSales(12);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    // The counters are public variables so that the code blocks can change them and the test can
    // read them afterwards.
    setPublic("nRecords", Value(0));
    setPublic("lEndRan", Value(false));
    setPublic("lPostEndRan", Value(false));
    // The counter rises before the test for record 3, so the cancelling record is counted too: the
    // total is 3, and records 4 to 12 never reach this block.
    run("oRpt:bStartRecord := {|o| nRecords++, IIF(RECNO() == 3, o:lBreak := .T., NIL)}");
    run("oRpt:bPostEnd := {|| lPostEndRan := .T.}");
    run("oRpt:Activate(,,, {|| lEndRan := .T.})");
    EXPECT_EQ(var("nRecords").int64(), 3);
    EXPECT_FALSE(var("lEndRan").logical());
    EXPECT_FALSE(var("lPostEndRan").logical());
    // The page open at the moment of the cancel is still closed, which keeps starts and ends
    // paired.
    EXPECT_EQ(device().pagesStarted, device().pagesEnded);
    EXPECT_EQ(device().pagesEnded, 1);
    EXPECT_TRUE(device().ended);
}

TEST_F(EngineTest, EndAndPostEndRunWhenNotCancelled) {
    createSales(4);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    setPublic("cOrder", Value(""));
    run("oRpt:bPostEnd := {|| cOrder += 'P'}");
    // Each block appends its own letter, so "EP" proves both that the two ran once and that the
    // end block runs before bPostEnd.
    run("oRpt:Activate(,,, {|| cOrder += 'E'})");
    EXPECT_EQ(var("cOrder").text(), "EP");
}

TEST_F(EngineTest, ColumnWidthFromTheWidestFormattedValue) {
    createSales(6);
    newReport();
    // "999,999.99" gives ten characters ("  1.162,50"); the title is shorter.
    addColumn("Imp", "VENTAS->IMPORTE * 10", ",, {'999,999.99'}");
    // Title and picture are both two characters wide here, so the column measures 2 * 41 = 82
    // pixels.
    addColumn("Un", "VENTAS->UNIDADES", ",, {'99'}, , , , 'LEFT'");
    run("oRpt:Stabilize()");
    EXPECT_EQ(run("oRpt:aColumns[1]:nWidth").int64(), 10 * 41);
    EXPECT_EQ(run("oRpt:aColumns[2]:nWidth").int64(), 2 * 41);
    EXPECT_EQ(run("oRpt:aColumns[1]:nPad").int64(), 2);  // a number with no alignment: right
    EXPECT_EQ(run("oRpt:aColumns[2]:nPad").int64(), 1);  // asked for left
}

TEST_F(EngineTest, NumericColumnsAreWrittenRightAligned) {
    createSales(2);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    addColumn("Importe", "VENTAS->IMPORTE", ",, {'99,999.99'}");
    run("oRpt:Activate()");
    // findSay compares the whole text, padding included: the picture has nine characters, so
    // 100,00 comes with three leading spaces and a width of 9 * 41 = 369.
    const FixedDevice::Call* amount = device().findSay("   100,00");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->pad, DevicePad::Right);
    EXPECT_EQ(amount->width, 9 * 41);
    // Text columns keep the trailing blanks of the field, so they belong to the expected string.
    const FixedDevice::Call* name = device().findSay(platform::utf8ToCp1252("Año Nuevo   "));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->pad, DevicePad::Left);
}

TEST_F(EngineTest, CentredGroupTotalIsCentredOnItsOwnWidth) {
    createSales(4);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    addColumn("Unidades totales", "VENTAS->UNIDADES", ",, {'99999'}, , .T., , 'CENTER', , , , oRpt");
    run("oRpt:AddGroup(TRGroup():New({|| VENTAS->REGION},,,,, oRpt))");
    run("oRpt:Activate()");
    // Norte: units 1 + 2 = 3, written "    3" (five characters of 41 pixels).
    const int col = static_cast<int>(run("oRpt:aColumns[2]:nCalCol").int64());
    const int width = static_cast<int>(run("oRpt:aColumns[2]:nWidth").int64());
    EXPECT_EQ(width, 16 * 41);  // the title is the widest
    const FixedDevice::Call* total = nullptr;
    // Text alone is not enough to pick out the total, so the width must match too; with no break,
    // the last match wins.
    for (const FixedDevice::Call& c : device().calls)
        if (c.kind == "say" && c.text == "    3" && c.width == 5 * 41) total = &c;
    ASSERT_NE(total, nullptr);
    // The column is 656 pixels wide and the total 205, so it starts (656 - 205) / 2 = 225 pixels
    // into the column, rounded down.
    EXPECT_EQ(total->col, col + (width - 5 * 41) / 2);
    EXPECT_NE(device().findSay("Total..."), nullptr);
}

TEST_F(EngineTest, EmptyTitleHeaderAndFooterTakeNoHeight) {
    createSales(2);
    newReport("{{|| ''}}", "{}", "{{|| ''}}");
    addColumn("Cliente", "VENTAS->CLIENTE");
    run("oRpt:Stabilize()");
    EXPECT_EQ(run("oRpt:oTitle:nHeight").int64(), 0);
    EXPECT_EQ(run("oRpt:oHeader:nHeight").int64(), 0);
    EXPECT_EQ(run("oRpt:oFooter:nHeight").int64(), 0);
    EXPECT_EQ(member("nTitleRow"), member("nTopMargin"));
    EXPECT_EQ(member("nBottomRow"), 7016 - member("nDnMargin"));
    // Ends the first report before newReport puts new objects in oDev and oRpt.
    run("oRpt:End()");

    newReport("{{|| 'Ventas'}, {|| 'del mes'}}", "{{|| 'Empresa'}}", "{{|| 'Pie'}}");
    addColumn("Cliente", "VENTAS->CLIENTE");
    run("oRpt:Stabilize()");
    EXPECT_EQ(run("oRpt:oTitle:nHeight").int64(), 2 * 83);
    // One header line and two title lines of 83 pixels push the row down by 249; the single footer
    // line raises the bottom row by 83.
    EXPECT_EQ(member("nTitleRow"), member("nTopMargin") + 3 * 83);
    EXPECT_EQ(member("nBottomRow"), 7016 - member("nDnMargin") - 83);
}

TEST_F(EngineTest, SecondReportRefusedWhilePendingEventsRun) {
    createSales(4);
    newReport();
    addColumn("Cliente", "VENTAS->CLIENTE");
    // The second report gets its own device, so a page started by it could not be mistaken for one
    // of the first report.
    run("oDev2 := TFixedDevice():New()");
    run("oRpt2 := TReport():New({{|| 'Otro'}},,,,, .F.,,,,,, oDev2, 'Otro')");
    run("oRpt2:AddColumn(TRColumn():New({{|| 'X'}},, {{|| 'x'}}))");
    // While the first record prints, a click that starts a second report
    // arrives; it is handled when the loop lets pending events run.
    xbase::Vm* machine = vm.get();
    vm->registry().add("POSTSECONDREPORT", [machine](xbase::Args&) {
        // A zero timer only queues the call. It fires when Qt next processes events, so the second
        // Activate arrives from inside the first report's loop and not from the block that posted
        // it.
        QTimer::singleShot(0, [machine]() { machine->evalMacro("oRpt2:Activate()"); });
    });
    run("oRpt:bStartRecord := {|| IIF(RECNO() == 1, POSTSECONDREPORT(), NIL)}");
    run("oRpt:Activate()");
    EXPECT_EQ(fixedDeviceOf(var("oDev2"))->pagesStarted, 0);
    // The guard keeps the name of the refused operation, which tells a refusal from a second
    // report that simply had nothing to print.
    EXPECT_EQ(kit::OperationGuard::lastRefused(), platform::utf8ToCp1252("Informe"));
    EXPECT_EQ(device().pagesEnded, 1);
    run("oRpt2:End()");
}

}  // namespace
}  // namespace zx::output::test
