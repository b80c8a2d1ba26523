// Writing 1,000 pages of text (50 lines each) with our PDF writer and with
// libharu doing the same work in the same run: at deflate level 0 and 6,
// without and with one JPEG placed on every page. Pages per second and the
// file's bytes are the figures; the ratio ours / libharu's is the one to watch
// (1.0 or better).
#include <benchmark/benchmark.h>
#include <hpdf.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

// Together these give 50,000 lines of text for each document written.
constexpr int kPages = 1000;
constexpr int kLines = 50;

fs::path folder() {
    // The process id in the name keeps two runs at the same time from writing over each other's
    // files.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zx-pdf-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A 400 x 300 photograph-like JPEG, made once.
const fs::path& jpeg() {
    static const fs::path file = [] {
        const fs::path p = folder() / "foto.jpg";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write the JPEG");
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_compress, which may already
        // report through it.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = 400;
        c.image_height = 300;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // Picks its defaults from the input colour space, so in_color_space must be set before
        // this call.
        jpeg_set_defaults(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(400 * 3);
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Red grows with x, green with y, and blue mixes both: at x = 200, y = 150 the
                // pixel is 127, 127, 94. The mask matters because x goes past 255.
                row[x * 3] = static_cast<unsigned char>(x * 255 / 400);
                row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / 300);
                row[x * 3 + 2] = static_cast<unsigned char>((x ^ y) & 0xFF);
            }
            JSAMPROW r = row.data();
            // One row goes in per call, and all 300 must be written before jpeg_finish_compress,
            // which raises an error on a short image.
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        // libjpeg does not close the stream it was given, and finishing the compression still
        // writes to it, so it is closed last.
        std::fclose(f);
        return p;
    }();
    return file;
}

std::string lineText(int page, int line) {
    return "Factura " + std::to_string(page * 100 + line) + "  Cliente de prueba S.A.  Importe 1.234,56  IVA 21%";
}

void oursWrite(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool image = state.range(1) != 0;
    const fs::path out = folder() / "ours.pdf";
    // Asking for the photo here makes it before the loop, so its encoding is never timed.
    const std::string photo = jpeg().string();
    for (auto _ : state) {
        std::string error;
        auto w = zx::output::PdfWriter::create(out, 200, 842, 595, &error);
        if (!w) return state.SkipWithError(error.c_str());
        w->compLevel(level);
        for (int p = 0; p < kPages; ++p) {
            w->newPage({.fontName = "Helvetica", .fontSize = 10});
            // Lines go down from 800 in steps of 14, the last at 800 - 49 * 14 = 114. The vertical
            // position comes first here, while libharu takes the horizontal one first.
            for (int l = 0; l < kLines; ++l) w->atSay(lineText(p, l), 800 - l * 14, 40);
            // Same place and size as the peer's DrawImage: 300 across, 40 up, 200 x 150, which
            // keeps the photo's 4:3 shape.
            if (image && !w->image(photo, {.row = 40.0, .col = 300, .width = 200, .height = 150}, error))
                return state.SkipWithError(error.c_str());
        }
        // Closing is timed and checked, as a failure here also makes the run invalid.
        if (!w->close()) return state.SkipWithError(w->error().c_str());
    }
    // The page count is for one iteration; this flag multiplies it by the iterations before
    // dividing by the time.
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    // Each iteration writes to the same path, so this is the size of the last document.
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

void harfError(HPDF_STATUS, HPDF_STATUS, void*) { throw std::runtime_error("libharu error"); }

void libharuWrite(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool image = state.range(1) != 0;
    const fs::path out = folder() / "haru.pdf";
    const std::string photo = jpeg().string();
    for (auto _ : state) {
        HPDF_Doc doc = HPDF_New(harfError, nullptr);
        // The peer is only switched on or off: the 6 itself is not passed on, so libharu
        // compresses at its own level.
        HPDF_SetCompressionMode(doc, level > 0 ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        HPDF_Font font = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
        // Loaded once for each document and drawn on every page from that one image object.
        HPDF_Image img = image ? HPDF_LoadJpegImageFromFile(doc, photo.c_str()) : nullptr;
        for (int p = 0; p < kPages; ++p) {
            HPDF_Page page = HPDF_AddPage(doc);
            HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
            HPDF_Page_SetFontAndSize(page, font, 10);
            for (int l = 0; l < kLines; ++l) {
                // PDF text must stand inside a text object, and each line opens and closes its
                // own.
                HPDF_Page_BeginText(page);
                HPDF_Page_TextOut(page, 40, static_cast<HPDF_REAL>(800 - l * 14), lineText(p, l).c_str());
                HPDF_Page_EndText(page);
            }
            if (img) HPDF_Page_DrawImage(page, img, 300, 40, 200, 150);
        }
        HPDF_SaveToFile(doc, out.c_str());
        // Frees the document with its pages, font and image, so it has to follow the save.
        HPDF_Free(doc);
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

void cases(benchmark::internal::Benchmark* b) {
    // The names follow the order of range(0) and range(1). The loops give four cases: 0/0, 0/1,
    // 6/0 and 6/1.
    b->ArgNames({"deflate", "jpeg"});
    for (int level : {0, 6})
        for (int image : {0, 1}) b->Args({level, image});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

// Both writers take the same cases, so each of our rows has a libharu row to be divided by.
BENCHMARK(oursWrite)->Apply(cases);
BENCHMARK(libharuWrite)->Apply(cases);
