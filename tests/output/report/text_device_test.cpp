// Reports to text files: the golden pages of a grouped report and of the
// browse export, the page device's rows and control bytes, and a report
// whose file cannot be written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "output/report/text_page_device.h"
#include "platform/text_file.h"
#include "report_fixture.h"
#include "shell/settings_object.h"
#include "xbase/error.h"

namespace zx::output::test {
namespace {

using test_support::slurp;

class TextDeviceTest : public ReportTest {
protected:
    // Files go into the fixture's temporary folder.
    std::string path(std::string_view name) { return (folder / name).string(); }

    // The file against its golden copy in data/; ZX_UPDATE_GOLDEN=1 writes
    // the copy instead.
    void expectGolden(const std::string& produced, std::string_view goldenName) {
        const std::filesystem::path golden = std::filesystem::path(ZX_TEST_DATA_DIR) / goldenName;
        const std::string text = slurp(produced);
        if (const char* update = std::getenv("ZX_UPDATE_GOLDEN"); update && *update == '1') {
            // The stream is a temporary, closed at the end of this statement, so the comparison
            // below already reads the new copy.
            std::ofstream(golden, std::ios::binary) << text;
        }
        EXPECT_EQ(text, slurp(golden)) << "produced: " << produced;
    }

    // The grouped sales report: regions and cities with headers and
    // "Total..." footers, totals of amount and units, page and grand totals,
    // double rules around the titles and under the pages, single ones under
    // the groups, and the grid.
    void groupedReport(const std::string& file, bool browse) {
        // The report writes to the file given as the eleventh argument. The twelfth, left out
        // here, is where a ready-made device would go, and the thirteenth is the report's name.
        run("oRpt := TReport():New({{|| 'Ventas por ciudad'}}, {{|| 'Zentrix'}}, {{|| 'Fin de página'}},,, .F.,,,,, '" +
            file + "',, 'Ventas')");
        ASSERT_TRUE(var("oRpt").isObject());
        run("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| VENTAS->CLIENTE}},,,,,,,, .T.,, oRpt))");
        // The seventh argument, .T. here and for the units but left out for the customer, marks a
        // column to be totalled. The eleventh is .T. in all three columns and draws the grid.
        run("oRpt:AddColumn(TRColumn():New({{|| 'Importe'}},, {{|| VENTAS->IMPORTE}},, {'99,999.99'},, .T.,,,, .T.,, oRpt))");
        run("oRpt:AddColumn(TRColumn():New({{|| 'Unidades'}},, {{|| VENTAS->UNIDADES}},, {'9999'},, .T.,,,, .T.,, oRpt))");
        // Groups are added from the outside in: region becomes level 1 and city level 2, the
        // numbers seen in the browse export.
        run("oRpt:AddGroup(TRGroup():New({|| VENTAS->REGION}, {|| 'Región ' + TRIM(VENTAS->REGION)},,,, oRpt))");
        // The key includes the region, so a city group would also break where the region changes
        // but the city name stays the same.
        run("oRpt:AddGroup(TRGroup():New({|| VENTAS->REGION + VENTAS->CIUDAD}, {|| 'Ciudad ' + TRIM(VENTAS->CIUDAD)},,,, oRpt))");
        run("oRpt:cPageTotal := 'Suma y sigue'");
        run("oRpt:cGrandTotal := 'Total general'");
        if (browse) {
            run("oRpt:lBrowse := .T.");
            run("oRpt:cChar := '#'");
        }
    }
};

TEST_F(TextDeviceTest, GroupedReportGoldenPages) {
    // Units run from 1 to 48, so the grand total is known in advance: 48 * 49 / 2 = 1176.
    createSales(48);
    const std::string file = path("ventas.txt");
    groupedReport(file, false);
    run("oRpt:Activate()");
    expectGolden(file, "grouped_report.txt");

    const std::string text = slurp(file);
    // Rules and grid in code-page-437 box characters, data text in OEM.
    for (char c : {'\xCD', '\xD1', '\xD8', '\xC4', '\xC1', '\xB3', '\xCF'})
        EXPECT_NE(text.find(c), std::string::npos) << static_cast<int>(static_cast<unsigned char>(c));
    EXPECT_NE(text.find("A\xA4o Nuevo"), std::string::npos);  // "Año"
    EXPECT_NE(text.find("A\xA5O VIEJO"), std::string::npos);  // "AÑO": converted too
    EXPECT_NE(text.find("Regi\xA2n Norte"), std::string::npos);
    // Byte D1 is Ñ in Windows-1252 but a box character in code page 437. Finding it between these
    // letters would mean that the text had skipped the conversion.
    EXPECT_EQ(text.find("A\xD1O"), std::string::npos);

    // Two pages of 64 rows, each ended by a form feed.
    const auto pageEnd = text.find('\x0C');
    ASSERT_NE(pageEnd, std::string::npos);
    const std::string page1 = text.substr(0, pageEnd);
    const std::string page2 = text.substr(pageEnd + 1);
    EXPECT_EQ(std::count(page1.begin(), page1.end(), '\n'), 64);
    ASSERT_NE(page2.find('\x0C'), std::string::npos);

    // The total under page 1 is the units of page 1; under page 2, of both.
    const std::regex dataRow("\\xB3 *[^\\xB3]+ *\\xB3 *[0-9.,]+ *\\xB3 *([0-9]+) *\\xB3");
    // Adds up the third cell of each grid row. Footer rows of the groups match the same pattern,
    // so those containing "Total" are left out; otherwise their units would be counted again.
    auto unitsOf = [&](const std::string& page) {
        int sum = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), dataRow); it != std::sregex_iterator(); ++it)
            if (it->str().find("Total") == std::string::npos) sum += std::stoi((*it)[1]);
        return sum;
    };
    auto totalOn = [&](const std::string& page, const std::string& label) {
        const auto at = page.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        const std::string row = page.substr(at, page.find('\r', at) - at);
        // The units picture is four wide and ends the row, so the slice runs from three places
        // before the last digit up to that digit. For 1176 it is the whole number; a three-digit
        // sum brings a leading blank, which stoi skips.
        return std::stoi(row.substr(row.find_last_of("0123456789") - 3, 4));
    };
    const int units1 = unitsOf(page1);
    // Guards against a pattern that matches nothing, which would make the sum zero.
    EXPECT_GT(units1, 0);
    EXPECT_EQ(totalOn(page1, "Suma y sigue"), units1);
    EXPECT_EQ(totalOn(page2, "Total general"), 48 * 49 / 2);
    EXPECT_EQ(units1 + unitsOf(page2), 48 * 49 / 2);
}

TEST_F(TextDeviceTest, BrowseExportMarkers) {
    createSales(6);
    const std::string file = path("export.txt");
    groupedReport(file, true);
    // The device exists as soon as the report is built, and the flag has to be cleared before
    // Activate() writes any page. It is what keeps the form feed out of the file.
    run("oRpt:oDevice:lPrint := .F.");
    run("oRpt:Activate()");
    expectGolden(file, "browse_export.txt");
    const std::string text = slurp(file);
    // The marker character set in cChar surrounds the group level: "(1)" for a region header and
    // "(2)" for a city header. The footers carry the level after "Total...".
    EXPECT_NE(text.find("#(1)#Regi\xA2n Norte"), std::string::npos);
    EXPECT_NE(text.find("#(2)#Ciudad Le\xA2n"), std::string::npos);
    EXPECT_NE(text.find("Total...#1#%"), std::string::npos);
    EXPECT_NE(text.find("Total...#2#%"), std::string::npos);
    EXPECT_EQ(text.find('\x0C'), std::string::npos);
}

TEST_F(TextDeviceTest, CondensedAndFormFeedOnlyWithPrintControls) {
    struct Case {
        bool print;
        int length;
        bool condensed;
        bool formFeed;
    } cases[] = {{true, 120, true, true}, {false, 120, false, false}, {true, 80, false, true}};
    // The 120-character line switches to condensed print and the 80-character one does not. With
    // lPrint off, even the long line leaves no control byte at either end.
    for (const Case& c : cases) {
        const std::string file = path("page.txt");
        run("oDev := TRFile():New('" + file + "')");
        run(std::string("oDev:lPrint := ") + (c.print ? ".T." : ".F."));
        run("oDev:StartPage()");
        run("oDev:Say(0, 1, REPLICATE('x', " + std::to_string(c.length) + "))");
        run("oDev:EndPage()");
        // The file is read only after End(), and the next pass creates it again under the same
        // name.
        run("oDev:End()");
        const std::string text = slurp(file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.front() == '\x0F', c.condensed) << c.length << c.print;
        EXPECT_EQ(text.back() == '\x0C', c.formFeed) << c.length << c.print;
    }
}

TEST_F(TextDeviceTest, ReportRowsLandOnPageRowsPlusOne) {
    const std::string file = path("rows.txt");
    run("oDev := TRFile():New('" + file + "')");
    run("oDev:lPrint := .F.");
    run("oDev:StartPage()");
    // Rows may be filled in any order: the last one is written here before the first.
    run("oDev:Say(63, 1, 'última')");
    // Rows count from 0 to 63 for the caller. Row 64 and row -1 fall outside the page and are
    // dropped without an error.
    run("oDev:Say(64, 1, 'fuera')");
    run("oDev:Say(-1, 1, 'antes')");
    run("oDev:Say(0, 5, 'Año')");
    run("oDev:EndPage()");
    run("oDev:End()");
    const std::vector<std::string> rows = platform::splitLines(slurp(file));
    // All 64 rows are written although only two hold text.
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows[63], "\xA3ltima");
    // Columns count from one, so column 5 leaves four blanks in front.
    EXPECT_EQ(rows[0], "    A\xA4o");
    EXPECT_EQ(slurp(file).find("fuera"), std::string::npos);
    EXPECT_EQ(slurp(file).find("antes"), std::string::npos);
}

TEST_F(TextDeviceTest, SettingsObjectGetsItsSeparator) {
    shell::defineTPublic(vm->registry());
    setPublic("oZx", run("TPublic():New()"));
    // The property starts as NIL; the first Say() has turned it into an empty text by the time it
    // returns.
    EXPECT_TRUE(run("oZx:cSep").isNil());
    run("oDev := TRFile():New('" + path("sep.txt") + "')");
    run("oDev:Say(0, 1, 'x')");
    EXPECT_EQ(run("oZx:cSep").text(), "");
    // Tells a real empty text from NIL, which the comparison above might not do.
    EXPECT_TRUE(run("oZx:cSep").isText());
    run("oZx:cSep := '|'");
    run("oDev:Say(1, 1, 'y')");
    EXPECT_EQ(run("oZx:cSep").text(), "|");  // kept once it exists
}

TEST_F(TextDeviceTest, PlacingTextOnARow) {
    struct Case {
        std::string_view old;
        int col;
        std::string_view text;
        int width;
        bool right;
        std::string_view sep;
        std::string_view expected;
    } cases[] = {
        {"", 5, "ab", 4, false, "", "    ab  "},
        {"", 3, " ab ", 4, true, "", "    ab"},
        {"0123456789", 3, "xyz", 2, false, "", "01xy456789"},
        {"01", 5, "x", 1, false, "|", "01  x|"},
        {"0123", 1, "abcdef", 3, false, "", "abc3"},
    };
    // Columns count from one, and a row too short is filled with blanks up to the start. The text
    // is trimmed, then cut or padded to the width: " ab " set right in 4 becomes "  ab", and "xyz"
    // in 2 replaces "23" by "xy". What follows on the old row stays, as the 3 in "abc3".
    for (const Case& c : cases)
        EXPECT_EQ(placeOnRow(c.old, c.col, c.text, c.width, c.right, c.sep), c.expected) << c.expected;
}

TEST_F(TextDeviceTest, TenCharacterColumnWidensTheDeviceByTenSeparators) {
    createSales(2);
    const std::string file = path("narrow.txt");
    run("oRpt := TReport():New({{|| ''}},,,,, .F.,,,,, '" + file + "')");
    run("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| VENTAS->CLIENTE}}, 10,,,,,,,,, oRpt))");
    // Works out the layout without printing, so the widths can be read before any page exists.
    run("oRpt:Stabilize()");
    EXPECT_EQ(run("oRpt:nSeparator").int64(), 1);
    EXPECT_EQ(run("oRpt:nRptWidth").int64(), 10);
    // The report is 10 wide, and ten separators of width 1 bring the device to 20.
    EXPECT_EQ(run("oRpt:oDevice:nWidth").int64(), 20);
    EXPECT_EQ(run("oRpt:nWidth").int64(), 20);
    // The column leaves 10 of the 20 free, and 5 is half of that.
    EXPECT_EQ(run("oRpt:aColumns[1]:nCalCol").int64(), 5);
    run("oRpt:End()");
}

TEST_F(TextDeviceTest, ReportOntoAFullDeviceEndsWithAnError) {
    createSales(4);
    // /dev/full can be opened but refuses each write with ENOSPC, so the report is created
    // normally and fails only once it prints.
    run("oRpt := TReport():New({{|| 'Ventas'}},,,,, .F.,,,,, '/dev/full')");
    ASSERT_TRUE(var("oRpt").isObject());
    run("oRpt:AddColumn(TRColumn():New({{|| 'Cliente'}},, {{|| VENTAS->CLIENTE}}))");
    try {
        run("oRpt:Activate()");
        FAIL() << "the report read as done";
    } catch (const xbase::ErrorSignal& e) {
        xbase::ErrorView error(e.error());
        EXPECT_EQ(error.genCode(), xbase::gen::Write);
        EXPECT_EQ(error.osCode(), ENOSPC);
        EXPECT_NE(std::string(error.description()).find("No se pudo escribir el informe"), std::string::npos);
    }
    // The failed report still counts as finished, so TearDown() does not end it a second time.
    EXPECT_TRUE(run("oRpt:lFinish").logical());
    // The resource module that was current before is current again.
    EXPECT_EQ(kit::currentResourceModule(), nullptr);
}

// A file system that fills up: the file-size limit of a child process.
TEST_F(TextDeviceTest, ReportOntoAFileSystemThatFillsUpEndsWithAnError) {
    createSales(48);
    const std::string file = path("lleno.txt");
    groupedReport(file, false);
    // The size limit applies to a whole process and its hard value cannot be raised again without
    // privileges, so it is set in a child. SIGXFSZ is ignored there, which turns an oversized
    // write into an EFBIG error instead of a kill.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {2000, 2000};  // the report is about 3 KB
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            run("oRpt:Stabilize()");
            run("oRpt:Play()");
        } catch (const xbase::ErrorSignal& e) {
            // The exit code carries the result to the parent: 3 for the expected write error, 4
            // for another script error, 5 for any other exception, 0 if the report went through.
            // _exit() skips the tear-down and the test runner's own exit work, which belong to the
            // parent.
            xbase::ErrorView error(e.error());
            ::_exit(error.genCode() == xbase::gen::Write && error.osCode() == EFBIG ? 3 : 4);
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // Neither the report nor a piece of it is left.
    EXPECT_FALSE(std::filesystem::exists(file));
    // Looks for the base name inside each file name, so a temporary file with a prefix or suffix
    // would be noticed too.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find("lleno"), std::string::npos) << entry.path();
}

TEST_F(TextDeviceTest, UncreatableFileGivesNoReport) {
    run("oRpt := TReport():New({{|| 'Ventas'}},,,,, .F.,,,,, '" + path("no/existe/x.txt") + "')");
    // A file that cannot be opened makes New() answer NIL, while a failure during writing raises
    // an error.
    EXPECT_TRUE(var("oRpt").isNil());
}

}  // namespace
}  // namespace zx::output::test
