#include <gtest/gtest.h>

#include <sstream>

#include "image_files.h"
#include "output/pdf_writer.h"
#include "pdf_test_support.h"
#include "platform/codec.h"

namespace zx::output {
namespace {

namespace fs = std::filesystem;
using test::qpdfClean;
using test::tool;

// "type width height color comp bpc enc" of every image pdfimages lists.
std::vector<std::string> listedImages(const fs::path& pdf) {
    std::istringstream lines(tool({"pdfimages", "-list", pdf.string()}).out);
    std::vector<std::string> rows;
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        if (n++ < 2) continue;  // heading and rule
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() < 9) continue;
        rows.push_back(w[2] + ' ' + w[3] + ' ' + w[4] + ' ' + w[5] + ' ' + w[6] + ' ' + w[7] + ' ' + w[8]);
    }
    return rows;
}

struct ImageCase {
    const char* file;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> listed;
};

TEST(PdfImages, EveryKindIsPlacedWithItsSizeAndColourSpace) {
    test_support::TempFolder dir("pdfi");
    const ImageCase cases[] = {
        {"base.jpg", [](auto& p) { test::makeJpeg(p, {.width = 64, .height = 48}); }, {"image 64 48 rgb 3 8 jpeg"}},
        {"prog.JPG", [](auto& p) { test::makeJpeg(p, {.width = 80, .height = 60, .progressive = true}); },
         {"image 80 60 rgb 3 8 jpeg"}},
        {"exif.jpg", [](auto& p) { test::makeJpeg(p, {.width = 100, .height = 70, .exifThumbnail = true}); },
         {"image 100 70 rgb 3 8 jpeg"}},
        {"gris.jpg", [](auto& p) { test::makeJpeg(p, {.width = 50, .height = 40, .components = 1}); },
         {"image 50 40 gray 1 8 jpeg"}},
        {"cmyk.jpeg", [](auto& p) { test::makeJpeg(p, {.width = 40, .height = 30, .components = 4}); },
         {"image 40 30 cmyk 4 8 jpeg"}},
        {"color.png", [](auto& p) { test::makePng(p, {.width = 300, .height = 200}); }, {"image 300 200 rgb 3 8 image"}},
        {"paleta.png", [](auto& p) { test::makePng(p, {.width = 60, .height = 40, .colourType = 3, .paletteEntries = 4}); },
         {"image 60 40 index 1 8 image"}},
        {"paleta2.png",
         [](auto& p) { test::makePng(p, {.width = 33, .height = 20, .colourType = 3, .bits = 2, .paletteEntries = 3}); },
         {"image 33 20 index 1 2 image"}},
        {"trozos.png", [](auto& p) { test::makePng(p, {.width = 120, .height = 90, .idatSize = 256}); },
         {"image 120 90 rgb 3 8 image"}},
        {"gris.png", [](auto& p) { test::makePng(p, {.width = 70, .height = 50, .colourType = 0}); },
         {"image 70 50 gray 1 8 image"}},
        {"bits.png", [](auto& p) { test::makePng(p, {.width = 37, .height = 9, .colourType = 0, .bits = 1}); },
         {"image 37 9 gray 1 1 image"}},
        {"grisalfa.png", [](auto& p) { test::makePng(p, {.width = 40, .height = 40, .colourType = 4, .a = 255}); },
         {"image 40 40 gray 1 8 image", "smask 40 40 gray 1 8 image"}},
        {"rgba.png", [](auto& p) { test::makePng(p, {.width = 50, .height = 30, .colourType = 6, .a = 255}); },
         {"image 50 30 rgb 3 8 image", "smask 50 30 gray 1 8 image"}},
        {"foto.tif", [](auto& p) { test::makeTiff(p, {.width = 64, .height = 32}); }, {"image 64 32 rgb 3 8 image"}},
        {"gris.tiff", [](auto& p) { test::makeTiff(p, {.width = 30, .height = 20, .grey = true, .lzw = false}); },
         {"image 30 20 gray 1 8 image"}},
    };
    std::string error;
    auto w = PdfWriter::create(dir / "img.pdf", 200, 842, 595, &error);
    ASSERT_TRUE(w) << error;
    std::vector<std::string> expected;
    int i = 0;
    for (const ImageCase& c : cases) {
        c.make(dir / c.file);
        if (i % 5 == 0) w->newPage();
        ASSERT_TRUE(w->image((dir / c.file).string(), {.row = 700.0 - (i % 5) * 130, .col = 40}, error)) << c.file << ": " << error;
        expected.insert(expected.end(), c.listed.begin(), c.listed.end());
        ++i;
    }
    // The same file placed again on a later page is not embedded again.
    w->newPage();
    ASSERT_TRUE(w->image((dir / "base.jpg").string(), {.row = 100.0, .col = 100, .width = 128, .height = 96}, error));
    ASSERT_TRUE(w->image((dir / "base.jpg").string(), {.row = 300.0, .col = 100}, error));
    ASSERT_TRUE(w->close()) << w->error();
    expected.push_back("image 64 48 rgb 3 8 jpeg");
    expected.push_back("image 64 48 rgb 3 8 jpeg");
    EXPECT_TRUE(qpdfClean(dir / "img.pdf"));
    EXPECT_EQ(listedImages(dir / "img.pdf"), expected);
    const std::string pdf = test::slurp(dir / "img.pdf");
    EXPECT_EQ(pdf.find("/Name /Image1\r\n", pdf.find("/Name /Image1\r\n") + 1), std::string::npos);
    EXPECT_NE(pdf.find("/XObject\r\n<<\r\n/Image1 "), std::string::npos);
    EXPECT_NE(pdf.find("\r\nq\r\n128 0 0 96 100 100 cm\r\n/Image1 Do\r\nQ\r\nq\r\n64 0 0 48 100 300 cm\r\n/Image1 Do\r\nQ"),
              std::string::npos);
    EXPECT_NE(pdf.find("/ColorSpace[/Indexed/DeviceRGB 3 "), std::string::npos);  // four colours, not 256
}

TEST(PdfImages, InformationGivesPixelsAndKind) {
    test_support::TempFolder dir("pdfi");
    test::makePng(dir / "a.png", {.width = 300, .height = 200});
    test::makeJpeg(dir / "b.jpg", {.width = 20, .height = 10});
    std::string error;
    auto w = PdfWriter::create(dir / "x.pdf", 200, 842, 595, &error);
    ImageInfo png, jpg;
    ASSERT_TRUE(w->imageInfo((dir / "a.png").string(), png, error)) << error;
    EXPECT_EQ(png.width, 300);
    EXPECT_EQ(png.height, 200);
    EXPECT_EQ(png.colorKind, 2);
    EXPECT_EQ(png.dataOffset(), 8u + 25u + 8u);  // signature, IHDR, then the IDAT's data
    ASSERT_TRUE(w->imageInfo((dir / "b.jpg").string(), jpg, error)) << error;
    EXPECT_EQ(jpg.width, 20);
    EXPECT_EQ(jpg.dataLength(), fs::file_size(dir / "b.jpg"));
}

TEST(PdfImages, WhatCannotBePlacedIsRefusedAndTheDocumentStaysSound) {
    test_support::TempFolder dir("pdfi");
    const std::string lossless("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
    test::makePng(dir / "bueno.png", {.width = 10, .height = 10});
    std::string cut = test::slurp(dir / "bueno.png");
    cut.resize(cut.size() - 30);
    const std::pair<std::string, std::string> files[] = {
        {"roto.tif", "esto no es un tiff"},
        {"sin.jpg", "\xFF\xD8\xFF\xD9"},
        {"lossless.jpg", lossless},
        {"texto.png", "no es png"},
        {"cortado.png", cut},
        {"dibujo.gif", "GIF89a"},
    };
    const std::pair<std::string, std::string> messages[] = {
        {"roto.tif", "Imagen TIFF dañada o ilegible: roto.tif"},
        {"sin.jpg", "Imagen JPEG sin cabecera de imagen: sin.jpg"},
        {"lossless.jpg", "Imagen JPEG con una codificación no admitida (sólo base, extendida o progresiva): lossless.jpg"},
        {"texto.png", "El archivo no es una imagen PNG: texto.png"},
        {"cortado.png", "Imagen PNG dañada: cortado.png"},
        {"dibujo.gif", "Tipo de imagen no admitido (sólo JPG, PNG y TIF): dibujo.gif"},
    };
    std::string error;
    auto w = PdfWriter::create(dir / "r.pdf", 200, 842, 595, &error);
    w->newPage();
    for (std::size_t i = 0; i < std::size(files); ++i) {
        dir.write(files[i].first, files[i].second);
        error.clear();
        EXPECT_FALSE(w->image((dir / files[i].first).string(), {}, error)) << files[i].first;
        EXPECT_EQ(platform::cp1252ToUtf8(error), messages[i].second);
    }
    EXPECT_FALSE(w->image((dir / "falta.png").string(), {}, error));
    EXPECT_EQ(platform::cp1252ToUtf8(error), "No se puede leer la imagen: falta.png");
    w->atSay("sin imágenes", 700, 40);
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(qpdfClean(dir / "r.pdf"));
    EXPECT_TRUE(listedImages(dir / "r.pdf").empty());
}

}  // namespace
}  // namespace zx::output
