// Images the PDF writer can place: JPEG files go into the document as they
// are, PNG files as their joined compressed rows, and what PDF cannot take
// directly (TIFF, PNG with an alpha channel, 16 bits or interlacing) is
// decoded and written as deflated pixels with its alpha as a soft mask.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::output {

enum class ImageType { Jpeg, Png, Tiff, Other };

// The type by the file name's extension (compared without case).
ImageType imageTypeOf(std::string_view fileName);

// How the image's bytes are stored in the document.
enum class ImageData {
    Dct,        // the whole JPEG file (DCTDecode)
    PngRows,    // the PNG's compressed rows as they are (FlateDecode, predictor 15)
    Deflated,   // decoded pixels, deflated here (FlateDecode)
};

struct ImageInfo {
    ImageType type = ImageType::Other;
    ImageData data = ImageData::Dct;
    int width = 0;
    int height = 0;
    int xResolution = 0;
    int yResolution = 0;
    int bits = 8;             // bits per component
    int colors = 3;           // components per pixel (1 grey, 3 RGB, 4 CMYK)
    int colorKind = 2;        // 2 direct colour, 3 palette, the PNG colour type, 0 TIFF
    bool invertedCmyk = false;  // an Adobe CMYK JPEG, stored inverted
    std::string palette;      // RGB triples of a palette PNG
    // Pieces of the file copied into the document as they are: {offset, length}.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    std::string pixels;       // deflated pixels (ImageData::Deflated)
    std::string alpha;        // deflated alpha channel; empty when opaque

    bool indexed() const noexcept { return !palette.empty(); }
    const char* colorSpace() const noexcept;
    std::uint64_t dataOffset() const noexcept { return pieces.empty() ? 0 : pieces.front().first; }
    std::uint64_t dataLength() const noexcept;
};

// Reads what the writer needs of an image file. False, with a Spanish
// message in `error`, for a file that cannot be read or whose kind of image
// the writer cannot place; nothing half-read is kept then.
bool readImage(const std::filesystem::path& file, ImageType type, ImageInfo& info, std::string& error);

// The data of an image as it goes into its stream: the pieces of the file
// copied in blocks, or the deflated pixels. False when the file changed or
// cannot be read.
bool imageStreamBytes(const std::filesystem::path& file, const ImageInfo& info,
                      const std::function<bool(std::string_view)>& out);

}  // namespace zx::output
