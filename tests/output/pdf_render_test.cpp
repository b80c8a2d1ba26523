#include <gtest/gtest.h>

#include <cstdlib>

#include "image_files.h"
#include "output/pdf_writer.h"
#include "pdf_test_support.h"

namespace zx::output {
namespace {

namespace fs = std::filesystem;

bool near(const unsigned char* px, int r, int g, int b, int tolerance = 40) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

std::string rgbText(const unsigned char* px) {
    return std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]);
}

// One page with text, rules, colours and images, rendered by pdftoppm at
// 72 dpi (a point is a pixel, y counted from the top). ZX_KEEP_RENDER names
// a folder where the rendered page is kept for a look.
TEST(PdfRender, APageOfTextPathsColoursAndImagesLooksAsDrawn) {
    test_support::TempFolder dir("pdfr");
    test::makePng(dir / "rgba.png", {.width = 50, .height = 30, .colourType = 6, .r = 0, .g = 160, .b = 0, .a = 255});
    test::makeJpeg(dir / "rojo.jpg", {.width = 64, .height = 48, .r = 200, .g = 30, .b = 30});
    test::makeTiff(dir / "naranja.tif", {.width = 64, .height = 32});
    test::makePng(dir / "paleta.png", {.width = 60, .height = 40, .colourType = 3, .paletteEntries = 2, .r = 255, .g = 255, .b = 0});
    std::string error;
    auto w = PdfWriter::create(dir / "p.pdf", 200, 842, 595, &error);
    ASSERT_TRUE(w) << error;
    w->compLevel(6);
    w->newPage({.fontName = "Helvetica", .fontStyle = 1, .fontSize = 24});
    w->atSay("Zentrix: informe de prueba (1/1)", 780, 40);
    w->setFont("Times", 0, 14);
    w->setUnderline(true);
    w->atSay("Texto subrayado en Times", 740, 40);
    w->setUnderline(false);
    w->setRgbColor(255, 0, 0);
    w->setLineWidth(20);
    w->moveTo(100, 600);
    w->lineTo(300, 600);
    w->stroke();
    w->setRgbColor(0, 0, 255);
    w->setLineWidth(2);
    w->rect(350, 560, 150, 80);
    w->stroke();
    w->moveTo(350, 500);
    w->curveTo(400, 560, 450, 440, 500, 500);
    w->stroke();
    ASSERT_TRUE(w->image((dir / "rgba.png").string(), {.row = 590.0, .col = 120, .width = 100, .height = 30}, error)) << error;
    ASSERT_TRUE(w->image((dir / "rojo.jpg").string(), {.row = 400.0, .col = 300}, error)) << error;
    ASSERT_TRUE(w->image((dir / "naranja.tif").string(), {.row = 400.0, .col = 100}, error)) << error;
    ASSERT_TRUE(w->image((dir / "paleta.png").string(), {.row = 300.0, .col = 100, .scaleX = 2, .scaleY = 0.5}, error)) << error;
    ASSERT_TRUE(w->close()) << w->error();
    ASSERT_TRUE(test::qpdfClean(dir / "p.pdf"));

    ASSERT_EQ(test::tool({"pdftoppm", "-r", "72", "-png", "-singlefile", (dir / "p.pdf").string(), (dir / "p").string()}).exitCode, 0);
    if (const char* keep = std::getenv("ZX_KEEP_RENDER")) fs::copy_file(dir / "p.png", fs::path(keep) / "pdf_render.png", fs::copy_options::overwrite_existing);
    const test::Picture page = test::readPngRgb(dir / "p.png");
    ASSERT_EQ(page.width, 595);
    ASSERT_EQ(page.height, 842);
    const auto at = [&](int x, int y) { return page.at(x, 842 - y); };
    EXPECT_TRUE(near(at(110, 600), 255, 0, 0)) << rgbText(at(110, 600));      // the red rule
    // Images are drawn first, under the page's own drawing: the rule runs
    // over the RGBA picture; above the rule its opaque half is green and its
    // transparent half shows the paper.
    EXPECT_TRUE(near(at(140, 605), 255, 0, 0)) << rgbText(at(140, 605));
    EXPECT_TRUE(near(at(140, 615), 0, 160, 0)) << rgbText(at(140, 615));
    EXPECT_TRUE(near(at(200, 615), 255, 255, 255)) << rgbText(at(200, 615));
    EXPECT_TRUE(near(at(330, 420), 200, 30, 30)) << rgbText(at(330, 420));    // the JPEG
    EXPECT_TRUE(near(at(130, 415), 230, 140, 0)) << rgbText(at(130, 415));    // the TIFF
    EXPECT_TRUE(near(at(230, 160), 255, 255, 0)) << rgbText(at(230, 160));    // the palette PNG, scaled 2 x 0.5
    EXPECT_TRUE(near(at(350, 600), 0, 0, 255)) << rgbText(at(350, 600));      // the blue frame
    EXPECT_TRUE(near(at(425, 600), 255, 255, 255)) << rgbText(at(425, 600));  // stroked, not filled
    const std::string text = test::pdfText(dir / "p.pdf");
    EXPECT_NE(text.find("Zentrix: informe de prueba (1/1)"), std::string::npos) << text;
}

}  // namespace
}  // namespace zx::output
