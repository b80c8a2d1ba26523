// Image files made by the tests: JPEG through libjpeg, PNG through libpng,
// TIFF through libtiff, each with the property a test needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zx::output::test {

struct JpegShape {
    int width = 64, height = 48;
    int components = 3;        // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    bool exifThumbnail = false;  // a long APP1 block holding a small JPEG first
    unsigned char r = 200, g = 30, b = 30;
};
void makeJpeg(const std::filesystem::path& file, const JpegShape& shape);

struct PngShape {
    int width = 64, height = 48;
    int colourType = 2;        // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bits = 8;
    int paletteEntries = 4;    // colours in PLTE (palette images)
    std::size_t idatSize = 0;  // bytes per IDAT chunk (0: libpng's default)
    // Pixel colour and alpha of the left half; the right half is blue and
    // (with alpha) transparent.
    unsigned char r = 0, g = 160, b = 0, a = 255;
};
void makePng(const std::filesystem::path& file, const PngShape& shape);

struct TiffShape {
    int width = 64, height = 32;
    bool grey = false;
    bool lzw = true;
    int rowsPerStrip = 8;
};
void makeTiff(const std::filesystem::path& file, const TiffShape& shape);

// Decoded RGB rows of a PNG (for the rendered pages).
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};
Picture readPngRgb(const std::filesystem::path& file);

}  // namespace zx::output::test
