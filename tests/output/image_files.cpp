#include "image_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace zx::output::test {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

std::vector<unsigned char> jpegPixels(const JpegShape& s) {
    std::vector<unsigned char> px;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            if (s.components == 1) px.push_back(x < s.width / 2 ? 40 : 220);
            else if (s.components == 3) {
                px.push_back(s.r);
                px.push_back(s.g);
                px.push_back(s.b);
            } else {
                for (unsigned char c : {0, 255, 255, 0}) px.push_back(c);
            }
        }
    return px;
}

// Compresses pixels to JPEG bytes; `before` is written as an APP1 block.
std::string jpegBytes(const JpegShape& s, const std::string& app1) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()),
                          static_cast<unsigned>(app1.size()));
    const std::vector<unsigned char> px = jpegPixels(s);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&px[c.next_scanline * static_cast<std::size_t>(s.width) * s.components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void makeJpeg(const fs::path& file, const JpegShape& shape) {
    std::string app1;
    if (shape.exifThumbnail) {
        JpegShape thumb;
        thumb.width = 16;
        thumb.height = 8;
        app1 = std::string("Exif\0\0II*\0\x08\0\0\0", 14) + jpegBytes(thumb, {});
        app1.append(3000, '\0');  // long enough to push the main frame past the first kilobyte
    }
    writeBytes(file, jpegBytes(shape, app1));
}

void makePng(const fs::path& file, const PngShape& s) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, f.get());
    if (s.idatSize) png_set_compression_buffer_size(png, s.idatSize);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bits, s.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (s.colourType == 3) {
        for (int i = 0; i < s.paletteEntries; ++i)
            palette.push_back(i == 0 ? png_color{s.r, s.g, s.b} : i == 1 ? png_color{0, 0, 255}
                                                                         : png_color{static_cast<png_byte>(i * 40), 0, 0});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    const int channels = s.colourType == 2 ? 3 : s.colourType == 4 ? 2 : s.colourType == 6 ? 4 : 1;
    const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * channels * s.bits + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    for (int y = 0; y < s.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < s.width; ++x) {
            const bool left = x < s.width / 2;
            if (s.bits < 8) {  // grey or palette with fewer bits: left 0 (palette) / black, right max
                const int v = left ? (s.colourType == 3 ? 0 : 0) : (s.colourType == 3 ? 1 : (1 << s.bits) - 1);
                const int perByte = 8 / s.bits;
                row[static_cast<std::size_t>(x / perByte)] |= static_cast<png_byte>(v << ((perByte - 1 - x % perByte) * s.bits));
                continue;
            }
            png_byte* p = &row[static_cast<std::size_t>(x) * channels];
            switch (s.colourType) {
                case 0: p[0] = left ? 40 : 220; break;
                case 3: p[0] = left ? 0 : 1; break;
                case 4: p[0] = left ? 40 : 220; p[1] = left ? s.a : 0; break;
                case 2:
                case 6:
                    p[0] = left ? s.r : 0;
                    p[1] = left ? s.g : 0;
                    p[2] = left ? s.b : 255;
                    if (s.colourType == 6) p[3] = left ? s.a : 0;
                    break;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void makeTiff(const fs::path& file, const TiffShape& s) {
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + file.string());
    const int channels = s.grey ? 1 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    std::vector<unsigned char> row(static_cast<std::size_t>(s.width) * channels);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            unsigned char* p = &row[static_cast<std::size_t>(x) * channels];
            if (s.grey) p[0] = x < s.width / 2 ? 40 : 220;
            else {
                p[0] = 230;
                p[1] = 140;
                p[2] = 0;
            }
        }
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(t);
}

Picture readPngRgb(const fs::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture pic;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    return pic;
}

}  // namespace zx::output::test
