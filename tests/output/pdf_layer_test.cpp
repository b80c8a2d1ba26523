#include <gtest/gtest.h>

#include <cstdlib>

#include "image_files.h"
#include "output/output_library.h"
#include "output/pdf_layer.h"
#include "pdf_test_support.h"
#include "platform/codec.h"
#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::output {
namespace {

namespace fs = std::filesystem;
using xbase::Value;
using namespace zx::platform::literals;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

class PdfLayerTest : public ::testing::Test {
protected:
    PdfLayerTest() { registerOutputClasses(vm.registry()); }
    Value run(const std::string& expression) { return vm.evalMacro(platform::utf8ToCp1252(expression)); }
    test_support::WorkFolder dir{"pdfl"};
    xbase::Vm vm;
    PdfLayer& layer = pdfLayer(vm);
};

TEST_F(PdfLayerTest, BodyLinesFlowOntoTheNextPageAtTheBottom) {
    ASSERT_TRUE(run("HB_PDFNEW('Lineas.PDF', 10, 595, 842, 10, 40)").logical());
    run("HB_PDFNEWPAGE('')");
    EXPECT_EQ(layer.state().topY, 555);
    for (int i = 1; i <= 60; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "HB_PDFWRITETEXT('L%03d')", i);
        run(line);
        if (i == 52) {
            EXPECT_EQ(layer.state().currentY, 35);
        }
    }
    EXPECT_EQ(run("PDFPAGENUMBER()").num(), 2);
    EXPECT_TRUE(run("HB_PDFCLOSE()").logical());
    EXPECT_EQ(layer.state().topY, 800);
    const fs::path file = dir / "lineas.pdf";  // the name in lower case
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(test::qpdfClean(file));
    const std::string page1 = test::pdfText(file, 1, 1), page2 = test::pdfText(file, 2, 2);
    EXPECT_NE(page1.find("L052"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("L053"), std::string::npos) << page1;
    EXPECT_EQ(page2.find("L053"), page2.find_first_not_of(" \n")) << page2;
    EXPECT_NE(page2.find("L060"), std::string::npos);
}

TEST_F(PdfLayerTest, TablesDrawTheirFramesByStyle) {
    PdfLayer::Opening o;
    o.file = "tablas.pdf";
    o.unit = 10;
    o.height = 842;
    o.width = 595;
    o.bottom = 40;
    std::string error;
    ASSERT_TRUE(layer.open(o, true, false, error)) << error;
    ASSERT_TRUE(layer.newPage("Tablas", "", error));
    const std::vector<std::vector<std::string>> rows = {
        {std::string("Código"_w), std::string("Descripción"_w), "Importe"}, {"A1", "Tornillos", "12,50"}, {"B2", "Tuercas", "3,10"}, {"C3", "Arandelas", "0,75"}};
    const std::vector<double> widths = {6, 14, 8};
    // Frames per style: rectangles drawn.
    const std::size_t frames[] = {1, 3, 12, 8, 5, 2, 3};
    for (int style = 0; style <= 6; ++style) {
        const std::size_t before = count(layer.writer()->content(), "  re");
        const double y = layer.state().currentY;
        layer.table(3 + (style / 2) * 12, style % 2 ? 31 : 2, rows, widths, 60, style);
        EXPECT_EQ(count(layer.writer()->content(), "  re") - before, frames[style]) << "style " << style;
        EXPECT_EQ(layer.state().currentY, y - 70) << "style " << style;
    }
    // Style 0: top 802 - 3 x 10 - 5, one rectangle of the height + half a unit.
    EXPECT_NE(layer.writer()->content().find("\r\n20 702 280 65  re"), std::string::npos);
    run("PDFBOXCOLOR(255, 0, 0)");
    EXPECT_NE(layer.writer()->content().find("\r\n1.0000 0.0000 0.0000 rg \r\n1.0000 0.0000 0.0000 RG "), std::string::npos);
    layer.writer()->setLineWidth(4);
    run("SETBOX(400, 60, 100, 40)");
    ASSERT_TRUE(layer.close(true));
    EXPECT_TRUE(test::qpdfClean(dir / "tablas.pdf"));
    ASSERT_EQ(test::tool({"pdftoppm", "-r", "72", "-png", "-singlefile", (dir / "tablas.pdf").string(), (dir / "tablas").string()}).exitCode, 0);
    const test::Picture page = test::readPngRgb(dir / "tablas.png");
    ASSERT_EQ(page.height, 842);
    const unsigned char* red = page.at(450, 842 - 60);  // the red box's lower edge
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 80);
    if (const char* keep = std::getenv("ZX_KEEP_RENDER")) fs::copy_file(dir / "tablas.png", fs::path(keep) / "pdf_tables.png", fs::copy_options::overwrite_existing);
}

TEST_F(PdfLayerTest, BoxedTextsWrapInsideTheirWidthAndMoveTheLine) {
    ASSERT_EQ(run("PDFNEW('cajas.pdf', 10, 842, 595, 10, 40, , , {'Asunto', 'Claves', NIL, 'Cajas (1)', 'Autor'})").num(), 1);
    run("HB_PDFNEWPAGE('')");
    // Courier 10: six points a character and one more per blank.
    EXPECT_EQ(layer.wrap("uno dos tres cuatro cinco seis", 60),
              (std::vector<std::string>{"uno dos", "tres", "cuatro", "cinco", "seis"}));
    EXPECT_EQ(layer.wrap("supercalifragilistico", 60), (std::vector<std::string>{"supercalif", "ragilistic", "o"}));
    EXPECT_EQ(run("PDFMAXBOXSIZE({'uno dos tres cuatro cinco seis', 'corto'}, {60, 60})").num(), 61);
    const double y = layer.state().currentY;
    run("PDFTEXTBOXED2({'uno dos tres cuatro cinco seis', 'corto'}, {60, 60}, {10, 80}, .T., .F.)");
    EXPECT_DOUBLE_EQ(layer.state().currentY, y - 61);
    EXPECT_NE(layer.writer()->content().find("\r\n10 739 65 61  re"), std::string::npos);
    for (const char* line : {"(uno dos)", "(tres)", "(cuatro)", "(cinco)", "(seis)", "(corto)"})
        EXPECT_NE(layer.writer()->content().find(line), std::string::npos) << line;
    run("SETTEXT('guardado')");
    EXPECT_EQ(run("GETTEXT()").text(), "guardado");
    EXPECT_EQ(run("CALCDATA(1, 12.9, 100)").num(), 12);
    EXPECT_TRUE(run("PDFEND()").logical());
    EXPECT_EQ(layer.state().unit, 10);
    const std::string info = test::tool({"pdfinfo", (dir / "cajas.pdf").string()}).out;
    EXPECT_NE(info.find("Cajas (1)"), std::string::npos) << info;
    EXPECT_TRUE(test::qpdfClean(dir / "cajas.pdf"));
}

TEST_F(PdfLayerTest, PlacedImagesHaveTheirCornerAtTheRowAndColumn) {
    test::makeJpeg(dir / "foto.jpg", {.width = 100, .height = 50});
    ASSERT_TRUE(run("HB_PDFNEW('imagen.pdf', 10, 842, 595, 10, 42)").logical());
    run("HB_PDFNEWPAGE('')");
    run("PDFPLACEIMAGE('foto.jpg', 10, 5, 50)");  // 50 x 25 points, lower-left corner at (50, 700)
    EXPECT_THROW(run("PDFPLACEIMAGE('no-existe.png', 1, 1)"), xbase::ErrorSignal);
    EXPECT_TRUE(run("HB_PDFCLOSE()").logical());
    EXPECT_NE(test::slurp(dir / "imagen.pdf").find("\r\nq\r\n0.50 0 0 0.50 0 0 cm\r\nq\r\n100 0 0 50 100 1400 cm\r\n/Image1 Do\r\nQ\r\nQ"),
              std::string::npos);
    EXPECT_TRUE(test::qpdfClean(dir / "imagen.pdf"));
    ASSERT_EQ(test::tool({"pdftoppm", "-r", "72", "-png", "-singlefile", (dir / "imagen.pdf").string(), (dir / "imagen").string()}).exitCode, 0);
    const test::Picture page = test::readPngRgb(dir / "imagen.png");
    EXPECT_LT(page.at(60, 842 - 705)[1], 100);   // inside the picture: red
    EXPECT_GT(page.at(60, 842 - 695)[1], 200);   // below its corner: paper
    EXPECT_GT(page.at(45, 842 - 705)[1], 200);   // left of it: paper
}

}  // namespace
}  // namespace zx::output
