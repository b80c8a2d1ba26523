/*
 * Turns an image file into an ImageInfo that describes it, then delivers its stream data to a
 * callback. readImage() picks a reader by type, and two routes follow. JPEG files and the simpler
 * PNG files are only walked for their headers, which leaves offset and length pieces, so
 * imageStreamBytes() opens the file again and copies those ranges. Other PNG files and TIFF files
 * are decoded to 8-bit samples and deflated into info.pixels, with any transparency apart in
 * info.alpha, and the file is not needed again.
 */
#include "output/pdf_images.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/shared_library.h"

namespace zx::output {

using namespace zx::platform::literals;
namespace fs = std::filesystem;

namespace {

// Larger pictures are refused rather than decoded into gigabytes.
constexpr std::uint64_t kMaxPixels = 100'000'000;

// Both formats store these numbers high byte first: the bytes 01 2C give 300. The caller checks
// that the bytes are there.
std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::string fileText(const fs::path& file) { return platform::pathToText(file.filename()); }

// The result is false in every case, so a reader can set the message and leave in one return
// statement.
bool refuse(std::string& error, std::string_view why, const fs::path& file) {
    error = std::string(why) + ": " + fileText(file);
    return false;
}

bool readWhole(const fs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg() answers -1 when the position cannot be found, which must not become a huge size.
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    return static_cast<bool>(in);
}

bool deflateAll(std::string_view raw, std::string& out) {
    // compressBound() gives the largest size the result can need; compress2() then replaces it
    // with the real one, and the second resize trims the string to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    out.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// Colour pixels and alpha apart, each deflated; the alpha is dropped when
// every pixel is opaque.
bool splitAndDeflate(const std::string& raw, int colors, bool hasAlpha, ImageInfo& info) {
    if (!hasAlpha) return deflateAll(raw, info.pixels);
    // One alpha byte follows the colour bytes of each pixel: with 3 colours the step is 4, so
    // pixel 2 has its colour at bytes 8 to 10 and its alpha at 11.
    const std::size_t step = static_cast<std::size_t>(colors) + 1;
    const std::size_t count = raw.size() / step;
    std::string colour(count * colors, '\0'), alpha(count, '\0');
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&colour[i * colors], &raw[i * step], colors);
        alpha[i] = raw[i * step + colors];
        opaque = opaque && static_cast<unsigned char>(alpha[i]) == 255;
    }
    if (!deflateAll(colour, info.pixels)) return false;
    // An opaque picture returns true with info.alpha still empty, and that emptiness is what tells
    // it from one with transparency.
    return opaque || deflateAll(alpha, info.alpha);
}

// ---- JPEG ----------------------------------------------------------------
// The markers are walked from the start of the file to the first scan; the
// frame header met on the way belongs to the main image (a thumbnail's lies
// inside its APP segment, which is skipped whole).
bool readJpeg(const fs::path& file, ImageInfo& info, std::string& error) {
    std::string bytes;
    if (!readWhole(file, bytes)) return refuse(error, "No se puede leer la imagen"_w, file);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return refuse(error, "El archivo no es una imagen JPEG"_w, file);
    bool frame = false, adobe = false;
    std::size_t pos = 2;
    // Two bytes are needed for a marker. Running out of them just ends the walk, and the check on
    // the frame header below decides whether enough was found.
    while (pos + 1 < n) {
        if (p[pos] != 0xFF) return refuse(error, "Imagen JPEG dañada"_w, file);
        const unsigned char marker = p[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        // These markers stand alone, with no length after them; reading one would take the next
        // marker for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
        if (pos + 2 > n) break;
        const std::size_t length = be16(p + pos);
        // The length counts its own two bytes, so less than 2 is impossible, and adding it to pos
        // leads exactly to the next marker.
        if (length < 2 || pos + length > n) return refuse(error, "Imagen JPEG dañada"_w, file);
        const unsigned char* seg = p + pos + 2;
        const std::size_t segLength = length - 2;
        // The two densities end at byte 12 of the segment: 5 bytes of identifier, 2 of version, 1
        // of unit, then 2 for each direction.
        if (marker == 0xE0 && segLength >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0) {
            info.xResolution = static_cast<int>(be16(seg + 8));
            info.yResolution = static_cast<int>(be16(seg + 10));
        } else if (marker == 0xEE && segLength >= 5 && std::memcmp(seg, "Adobe", 5) == 0) {
            adobe = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && !frame) {
            // C0, C1 and C2 are the baseline, extended and progressive frames. C4, C8 and CC lie
            // in the same range but are not frame headers, so they were left out above and are
            // skipped like other segments.
            if (marker > 0xC2)
                return refuse(error, "Imagen JPEG con una codificación no admitida (sólo base, extendida o progresiva)"_w, file);
            // The fields read below reach byte 5: depth, two bytes of height, two of width, then
            // the number of components. Height comes before width.
            if (segLength < 6) return refuse(error, "Imagen JPEG dañada"_w, file);
            info.bits = seg[0];
            info.height = static_cast<int>(be16(seg + 1));
            info.width = static_cast<int>(be16(seg + 3));
            info.colors = seg[5];
            frame = true;
        }
        pos += length;
    }
    if (!frame) return refuse(error, "Imagen JPEG sin cabecera de imagen"_w, file);
    if (info.width == 0 || info.height == 0 || info.bits != 8)
        return refuse(error, "Imagen JPEG con un tamaño o una profundidad no admitidos"_w, file);
    if (info.colors != 1 && info.colors != 3 && info.colors != 4)
        return refuse(error, "Imagen JPEG con un número de componentes no admitido"_w, file);
    // Four-component files with an Adobe segment conventionally store their inks inverted, so the
    // flag needs both conditions.
    info.invertedCmyk = adobe && info.colors == 4;
    info.data = ImageData::Dct;
    info.colorKind = 2;
    // The whole file is one piece, since a PDF DCT stream takes a JPEG file with its headers.
    info.pieces.emplace_back(0, n);
    return true;
}

// ---- PNG -----------------------------------------------------------------
// PNG files the writer cannot hand over as they are are decoded by libpng
// into 8-bit grey or RGB, with or without alpha.
bool decodePng(const fs::path& file, bool grey, bool hasAlpha, ImageInfo& info, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return refuse(error, "Imagen PNG dañada"_w, file);
    // The format asked for decides the layout of raw: one byte per sample, with the alpha byte
    // after the colours, as splitAndDeflate() expects.
    image.format = (grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB) | (hasAlpha ? PNG_FORMAT_FLAG_ALPHA : 0);
    std::string raw(PNG_IMAGE_SIZE(image), '\0');
    // A row stride of 0 means rows packed without padding, which the pixel count in
    // splitAndDeflate() depends on.
    const bool ok = png_image_finish_read(&image, nullptr, raw.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return refuse(error, "Imagen PNG dañada"_w, file);
    // Replaces the depth readPng() took from the header, which can be 16, because the samples are
    // now 8-bit.
    info.bits = 8;
    info.colors = grey ? 1 : 3;
    info.data = ImageData::Deflated;
    if (!splitAndDeflate(raw, info.colors, hasAlpha, info)) return refuse(error, "No se puede comprimir la imagen"_w, file);
    return true;
}

bool readPng(const fs::path& file, ImageInfo& info, std::string& error) {
    std::string bytes;
    if (!readWhole(file, bytes)) return refuse(error, "No se puede leer la imagen"_w, file);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The smallest start of a PNG file is the 8-byte signature and a 25-byte header chunk: 4 of
    // length, 4 of type, 13 of data and 4 of checksum.
    if (n < 8 + 25 || std::memcmp(p, kSignature, 8) != 0) return refuse(error, "El archivo no es una imagen PNG"_w, file);
    int colourType = -1, interlace = 0;
    bool end = false;
    for (std::size_t pos = 8; pos + 8 <= n && !end;) {
        const std::uint64_t length = be32(p + pos);
        const std::string_view type(reinterpret_cast<const char*>(p + pos + 4), 4);
        const std::size_t data = pos + 8;
        // The chunk's data and its 4-byte checksum must both lie within the file, so the reads
        // below and the step to the next chunk stay inside the buffer.
        if (length > n || data + length + 4 > n) return refuse(error, "Imagen PNG dañada"_w, file);
        if (type == "IHDR" && length >= 13) {
            // Capped at the largest int, so a value with the top bit set does not turn negative;
            // such a size is then refused by the pixel limit.
            info.width = static_cast<int>(std::min<std::uint32_t>(be32(p + data), 0x7FFFFFFF));
            info.height = static_cast<int>(std::min<std::uint32_t>(be32(p + data + 4), 0x7FFFFFFF));
            info.bits = p[data + 8];
            colourType = p[data + 9];
            interlace = p[data + 12];
        } else if (type == "PLTE") {
            // Three bytes per colour and at most 256 colours, hence 768.
            if (length == 0 || length % 3 != 0 || length > 768) return refuse(error, "Imagen PNG con una paleta dañada"_w, file);
            info.palette.assign(reinterpret_cast<const char*>(p + data), length);
        } else if (type == "IDAT") {
            // Only the place of the data is kept. The compressed stream may be split over many of
            // these chunks, so their order in the file must be preserved.
            if (length > 0) info.pieces.emplace_back(data, length);
        } else if (type == "IEND") {
            end = true;
        }
        // From the header chunk at 8, the data starts at 16 and is 13 bytes long, so the next
        // chunk is at 16 + 13 + 4 = 33.
        pos = data + length + 4;
    }
    if (colourType < 0) return refuse(error, "Imagen PNG sin cabecera"_w, file);
    if (info.pieces.empty()) return refuse(error, "Imagen PNG sin datos"_w, file);
    // Multiplied in 64 bits, since two int sizes can overflow. A picture of 10000 by 10000 is
    // exactly at the limit and passes.
    if (info.width <= 0 || info.height <= 0 ||
        static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) > kMaxPixels)
        return refuse(error, "Imagen PNG con un tamaño no admitido"_w, file);
    info.colorKind = colourType;
    // The depths the PNG standard allows for each colour type: grey takes all five, a palette
    // stops at 8 bits, and the others have 8 or 16.
    const bool validDepth = (colourType == 0 && (info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8 || info.bits == 16)) ||
                            (colourType == 3 && (info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8)) ||
                            ((colourType == 2 || colourType == 4 || colourType == 6) && (info.bits == 8 || info.bits == 16));
    if (!validDepth) return refuse(error, "Imagen PNG con un tipo de color no admitido"_w, file);
    if (colourType == 3 && info.palette.empty()) return refuse(error, "Imagen PNG de paleta sin paleta"_w, file);
    // A PDF reader can undo PNG row filters itself, so these rows need no decoding. Interlaced
    // rows come in several passes, and alpha is mixed in with the colours, where PDF wants it as a
    // separate image.
    const bool asItIs = interlace == 0 && info.bits <= 8 && (colourType == 0 || colourType == 2 || colourType == 3);
    if (asItIs) {
        info.data = ImageData::PngRows;
        // A palette picture has one component per pixel, the index into the palette.
        info.colors = colourType == 2 ? 3 : 1;
        // A palette in an RGB file is only a hint for display; without it, a filled palette means
        // an indexed picture.
        if (colourType != 3) info.palette.clear();
        return true;
    }
    // Alpha, 16 bits or interlaced rows: decoded (a palette one to RGB).
    info.pieces.clear();
    info.palette.clear();
    // Bit 4 of the colour type marks alpha, so types 4 and 6 have it. Types 0 and 4 are grey; 2, 3
    // and 6 become RGB.
    return decodePng(file, colourType == 0 || colourType == 4, (colourType & 4) != 0, info, error);
}

// ---- TIFF ----------------------------------------------------------------
int ignoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff and the libraries it brings, opened the first time a TIFF image is
// read.
struct Tiff {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // functions below are looked up in it.
    platform::SharedLibrary library{ZX_SONAME_TIFF, "las imágenes TIFF"};
    ZX_LIBRARY_FUNCTION(library, TIFFClose);
    ZX_LIBRARY_FUNCTION(library, TIFFGetField);
    ZX_LIBRARY_FUNCTION(library, TIFFGetFieldDefaulted);
    ZX_LIBRARY_FUNCTION(library, TIFFOpenExt);
    ZX_LIBRARY_FUNCTION(library, TIFFOpenOptionsAlloc);
    ZX_LIBRARY_FUNCTION(library, TIFFOpenOptionsFree);
    ZX_LIBRARY_FUNCTION(library, TIFFOpenOptionsSetErrorHandlerExtR);
    ZX_LIBRARY_FUNCTION(library, TIFFOpenOptionsSetWarningHandlerExtR);
    ZX_LIBRARY_FUNCTION(library, TIFFReadRGBAImageOriented);
};

// Lets a unique_ptr close the image through the library opened at run time; the Tiff object must
// outlive the pointer.
struct TiffCloser {
    const Tiff* lib;
    void operator()(TIFF* t) const { lib->TIFFClose(t); }
};

bool readTiff(const fs::path& file, ImageInfo& info, std::string& error) {
    const Tiff* loaded = nullptr;
    try {
        loaded = &platform::loadedOnce<Tiff>();
    } catch (const platform::LibraryError& e) {
        // A library that cannot be loaded refuses this one image with a message, instead of
        // letting the exception leave readImage().
        return refuse(error, e.what(), file);
    }
    const Tiff& lib = *loaded;
    std::unique_ptr<TIFFOpenOptions, decltype(lib.TIFFOpenOptionsFree)> options(lib.TIFFOpenOptionsAlloc(), lib.TIFFOpenOptionsFree);
    // The handler answers 1 to tell libtiff the message is dealt with, so the library's global
    // handler does not print it as well.
    lib.TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &ignoreTiffMessage, nullptr);
    lib.TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &ignoreTiffMessage, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(lib.TIFFOpenExt(file.c_str(), "r", options.get()), TiffCloser{&lib});
    if (!tif) return refuse(error, "Imagen TIFF dañada o ilegible"_w, file);
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = PHOTOMETRIC_RGB, samples = 1, extraCount = 0;
    std::uint16_t* extra = nullptr;
    float xres = 0, yres = 0;
    // A missing tag leaves the variable at 0, which the size check below refuses.
    lib.TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    lib.TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    lib.TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    lib.TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    lib.TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // The fraction is cut off, so 299.9 is kept as 299; without the tag the field keeps its
    // initial value.
    if (lib.TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres)) info.xResolution = static_cast<int>(xres);
    if (lib.TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres)) info.yResolution = static_cast<int>(yres);
    // Widened before multiplying: 65536 by 65536 would come out as 0 in 32 bits and pass the
    // limit. This also has to come before the raster is allocated.
    if (width == 0 || height == 0 || std::uint64_t(width) * height > kMaxPixels)
        return refuse(error, "Imagen TIFF con un tamaño no admitido"_w, file);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // libtiff converts whatever the file stores into one packed 32-bit pixel each, with the top
    // row first, so the loop below needs no case per format.
    if (!lib.TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return refuse(error, "Imagen TIFF con un formato no admitido"_w, file);
    // Extra samples such as alpha do not count as colour: a grey picture with 2 samples, 1 of them
    // extra, is still grey.
    const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      samples - extraCount == 1;
    const bool hasAlpha = extraCount > 0;
    const int colors = grey ? 1 : 3;
    std::string raw;
    raw.reserve(raster.size() * (colors + (hasAlpha ? 1 : 0)));
    for (std::uint32_t px : raster) {
        if (grey) {
            // A grey pixel has the same value in red, green and blue, so one of them is enough.
            raw += static_cast<char>(TIFFGetR(px));
        } else {
            raw += static_cast<char>(TIFFGetR(px));
            raw += static_cast<char>(TIFFGetG(px));
            raw += static_cast<char>(TIFFGetB(px));
        }
        if (hasAlpha) raw += static_cast<char>(TIFFGetA(px));
    }
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.bits = 8;
    info.colors = colors;
    info.colorKind = 0;
    info.data = ImageData::Deflated;
    if (!splitAndDeflate(raw, colors, hasAlpha, info)) return refuse(error, "No se puede comprimir la imagen"_w, file);
    return true;
}

std::string upperExtension(std::string_view name) {
    // The last dot counts, so "a.b.png" gives "PNG"; a name without a dot gives an empty text,
    // which no known type matches.
    const auto dot = name.rfind('.');
    return platform::cp1252Upper(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
}

}  // namespace

// Goes by the name alone; a file whose content does not fit its extension is refused later by its
// reader.
ImageType imageTypeOf(std::string_view fileName) {
    const std::string ext = upperExtension(fileName);
    if (ext == "JPG" || ext == "JPEG") return ImageType::Jpeg;
    if (ext == "PNG") return ImageType::Png;
    if (ext == "TIF" || ext == "TIFF") return ImageType::Tiff;
    return ImageType::Other;
}

const char* ImageInfo::colorSpace() const noexcept {
    switch (colors) {
        case 1: return "DeviceGray";
        case 4: return "DeviceCMYK";
        default: return "DeviceRGB";
    }
}

// The length of what imageStreamBytes() hands over for the same ImageInfo, so the two must choose
// between pixels and pieces in the same way.
std::uint64_t ImageInfo::dataLength() const noexcept {
    if (data == ImageData::Deflated) return pixels.size();
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.second;
    return total;
}

bool readImage(const fs::path& file, ImageType type, ImageInfo& info, std::string& error) {
    // Readers fill a local object, so a failure halfway leaves the caller's info as it was; only
    // error changes.
    ImageInfo read;
    read.type = type;
    bool ok = false;
    switch (type) {
        case ImageType::Jpeg: ok = readJpeg(file, read, error); break;
        case ImageType::Png: ok = readPng(file, read, error); break;
        case ImageType::Tiff: ok = readTiff(file, read, error); break;
        case ImageType::Other: return refuse(error, "Tipo de imagen no admitido (sólo JPG, PNG y TIF)"_w, file);
    }
    if (ok) info = std::move(read);
    return ok;
}

// For pieces, the file must still be the one readImage() saw, because the offsets are used without
// parsing it again. The callback can be called many times, and a false from it stops the copy.
bool imageStreamBytes(const fs::path& file, const ImageInfo& info, const std::function<bool(std::string_view)>& out) {
    if (info.data == ImageData::Deflated) return out(info.pixels);
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::array<char, 8192> block;
    for (const auto& [offset, length] : info.pieces) {
        in.seekg(static_cast<std::streamoff>(offset));
        for (std::uint64_t left = length; left > 0;) {
            // A piece of 20000 bytes goes out as 8192, 8192 and 3616.
            const auto take = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
            // A read that comes up short fails the whole stream, since fewer bytes than
            // dataLength() would have been delivered.
            if (!in.read(block.data(), take)) return false;
            if (!out(std::string_view(block.data(), static_cast<std::size_t>(take)))) return false;
            left -= static_cast<std::uint64_t>(take);
        }
    }
    return true;
}

}  // namespace zx::output
