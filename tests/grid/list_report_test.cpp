// A list window printed: without a stored report the list itself becomes
// the report (its visible columns, titles, rows and totals) on the printer,
// here a PDF file, or the preview; Reporte names a missing report.
#include <QProcess>
#include <QTest>

#include "kit/dialog_driver.h"
#include "list_fixture.h"
#include "output/printing/preview_window.h"
#include "output/printing/printing_state.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

const char* kSaldos =
    "TITLE:=Saldos de clientes\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO\n"
    "ORDER BY:=CLI_CODIGO\n"
    "ISTABLAACC:=.F.\n"
    "COL01_HEADER:=Código\n"
    "COL02_HEADER:=Nombre\n"
    "COL03_HEADER:=Saldo\n"
    "COL03_PICTURE:=999,999.99\n"
    "COL03_TOTAL:=.T.\n"
    "BTN01_BMP:=XPRINT.BMP\nBTN01_TYPE:=PRINT\nBTN01_ACTION:=oZxLbx:Print(NIL, NIL, .F.)\n"
    "BTN02_BMP:=XSALIR.BMP\nBTN02_TYPE:=OTHER\nBTN02_ACTION:=oZxLbx:End()\n";

std::string pdfText(const std::string& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

class ListReportTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        writeFile(work.path() / "FORMS" / "SALDOS.LBX", platform::utf8ToCp1252(kSaldos));
        std::filesystem::create_directories(work.path() / "TEMP");
    }
    void TearDown() override {
        vm.call("KILLPREVIEW");
        ListTest::TearDown();
    }
    Value open() {
        const Value lbx = vm.call("ZXLBX", {Value("SALDOS")});
        EXPECT_TRUE(member(lbx, "lSqlOk").logical()) << ::testing::PrintToString(boxes());
        kit::DialogDriver::settle();
        return lbx;
    }
    std::string pdf(std::string_view name) { return (work.path() / std::string(name)).string(); }
};

TEST_F(ListReportTest, TheListPrintsToPdfWithItsColumnsRowsAndTotal) {
    const Value lbx = open();
    send(lbx, "SetOrder", {Value::integer(2)});  // by name: the report follows the list
    const std::int64_t row = recno(lbx);
    output::printingState(vm).printToFile = pdf("saldos.pdf");
    // The print button, clicked as the user clicks it.
    const Value btns = member(lbx, "aBtns");
    kit::Window* print = kit::Window::of(btns.array().at(1).array().at(8));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print->widget(), Qt::LeftButton);
    kit::DialogDriver::settle();
    ASSERT_TRUE(std::filesystem::exists(pdf("saldos.pdf")));
    const std::string text = pdfText(pdf("saldos.pdf"));
    EXPECT_NE(text.find("*** Saldos de clientes ***"), std::string::npos) << text;
    for (const char* part : {"Código", "Nombre", "Saldo", "Mariana", "Anabel", "Beto", "-3,00", "10,50", "15,50"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // The rows in the list's order, Ana before Mariana.
    EXPECT_LT(text.find("Ana "), text.find("Mariana"));
    // The list stays on its row.
    EXPECT_EQ(recno(lbx), row);
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(ListReportTest, ThePreviewShowsTheListsReport) {
    const Value lbx = open();
    EXPECT_TRUE(send(lbx, "Print").logical());
    EXPECT_FALSE(output::printingState(vm).preview.isNull());
    // The preview window shows the page: its picture has the report's ink.
    output::PreviewWindow* preview = output::openPreview(vm);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pageCount(), 1);
    kit::DialogDriver::settle();
    const QImage shot = preview->grab().toImage();
    // Kept for a person to look at.
    shot.save(QString::fromStdString((std::filesystem::temp_directory_path() / "zx_list_preview.png").string()));
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
    EXPECT_GT(dark, 200);
}

TEST_F(ListReportTest, AStoredReportIsLookedForFirst) {
    // No stored report of the table: the user is told.
    EXPECT_FALSE(send(open(), "Reporte").logical());
    ASSERT_FALSE(prompts->transcript().empty());
    EXPECT_EQ(prompts->transcript().back().prompt.text, "No Existe Reporte para ZXCLI");
    EXPECT_FALSE(send(vm.call("GETZXLBX", {Value::integer(1)}), "Reporte", {Value("VENTAS")}).logical());
    EXPECT_EQ(prompts->transcript().back().prompt.text, "No Existe Reporte para VENTAS");

    // An installation whose LBXTOREPORT makes the report: it is asked with
    // the list, its file and the code, and nothing is printed here.
    runner.reset();
    std::vector<std::vector<Value>> made;
    runner = std::make_unique<common::ScopedHookRunner>(
        [&made](xbase::Vm&, std::string_view program, std::span<const Value> args) {
            if (program != "LBXTOREPORT") return common::HookResult{false, Value()};
            made.emplace_back(args.begin(), args.end());
            return common::HookResult{true, Value(true)};
        });
    const Value lbx = vm.call("GETZXLBX", {Value::integer(1)});
    output::printingState(vm).printToFile = pdf("nada.pdf");
    EXPECT_FALSE(send(lbx, "Print", {Value(), Value(), Value(false)}).logical());
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0].size(), 3u);
    EXPECT_EQ(&made[0][0].object(), &lbx.object());
    EXPECT_EQ(show(made[0][2]), "C:SALDOS");
    EXPECT_EQ(prompts->transcript().back().prompt.text, "No Existe Reporte para SALDOS");
    EXPECT_FALSE(std::filesystem::exists(pdf("nada.pdf")));
}

}  // namespace
}  // namespace zx::grid
