// A PDF 1.3 writer: pages of text in the twelve base Type 1 fonts, paths,
// colours, transformations and JPEG, PNG and TIFF images. Each page's
// content is built in memory and written with its objects when the page
// closes; fonts and image files are embedded once per document; the file is
// written under a temporary name and put in place by close().
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/font_metrics.h"
#include "output/output_file.h"
#include "output/pdf_images.h"

namespace zx::output {

// Numbers as the writer writes them, whatever the locale: integral values
// without decimals, others with two; fixed() with the given decimals.
std::string pdfNumber(double v);
std::string pdfFixed(double v, int decimals);
// Text for a PDF string: backslash, "(" and ")" each preceded by a backslash.
std::string pdfEscape(std::string_view text);

struct PageSize {
    const char* name;
    double width;   // portrait
    double height;
};
// The page sizes by name; the type of a size in either orientation ("" when
// none matches).
const std::vector<PageSize>& pageSizes();
std::string pageTypeOf(double width, double height);

// What a new page changes; what is not given stays as it is.
struct PageSetup {
    std::optional<std::string> pageType = {};
    std::optional<std::string> orientation = {};
    std::optional<double> lpi = {};
    std::optional<std::string> fontName = {};
    std::optional<int> fontStyle = {};
    std::optional<double> fontSize = {};
};

// Where an image goes: row (y, the page's default row when not given) and
// column (x) in points; width and height 0 take the pixel size; scale
// factors apply when both are given.
struct ImagePlacement {
    std::optional<double> row = {};
    double col = 0, width = 0, height = 0, scaleX = 0, scaleY = 0;
};

class PdfWriter {
public:
    static constexpr const char* kFontNames[12] = {
        "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
        "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};

    // Creates the file (under a temporary name until close()) and writes
    // the header. Null, with the reason in `error`, when it cannot.
    static std::unique_ptr<PdfWriter> create(const std::filesystem::path& file, double resolution = 200,
                                             double height = 842, double width = 595,
                                             std::string* error = nullptr);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // ---- pages ----------------------------------------------------------
    using NewPage = PageSetup;
    bool newPage(const NewPage& page = {});
    bool closePage();
    // Closes the open page and finishes the document. False (and no file)
    // when anything could not be written.
    bool close();
    bool closed() const noexcept { return closed_; }

    void pageSize(std::string_view type);
    void pageOrient(std::string_view orientation);
    void setLpi(double lpi);
    const std::string& pageType() const noexcept { return pageType_; }
    const std::string& orientation() const noexcept { return orientation_; }
    double pageWidth() const noexcept { return width_; }
    double pageHeight() const noexcept { return height_; }
    double lpi() const noexcept { return lpi_; }
    double resolution() const noexcept { return resolution_; }
    int pageCount() const noexcept { return pageCount_; }
    int pageNumber(int n);

    // ---- fonts and text -------------------------------------------------
    void setFont(std::string_view name = "Times", int style = 0, double size = 10);
    int fontNumber() const noexcept { return font_; }
    double fontSize() const noexcept { return fontSize_; }
    const char* fontFamily() const noexcept;
    int fontStyle() const noexcept { return (font_ - 1) % 4; }
    const FontMetrics& metrics() const noexcept { return metrics_; }

    void atSay(std::string_view text, std::optional<double> row, double col);
    double stringWidth(std::string_view text, double size) const;
    bool setUnderline(bool on);
    bool setOverline(bool on);
    void under(std::string_view text, double col, double row);
    void over(std::string_view text, double col, double row);

    void margins(double top, double left, double bottom);
    void setTop(double v);
    void setLeft(double v);
    void setBottom(double v);
    void drawHeader();
    double topMargin() const noexcept { return top_; }
    double leftMargin() const noexcept { return left_; }
    double bottomMargin() const noexcept { return bottom_; }
    bool automaticMargins() const noexcept { return autoMargins_; }
    double defaultRow() const noexcept { return row_; }

    // ---- paths, colours, transformations ---------------------------------
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void rect(double x, double y, double w, double h);
    void stroke();
    void closePath();
    void endPath();
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void setLineWidth(double w);
    void setLineCap(double n);
    void setDash(double on, double off);
    std::string save(bool write = true);
    std::string restore(bool write = true);
    void setRgbColor(double r, double g, double b);
    void setRgbFill(double r, double g, double b);
    std::string scale(double sx, double sy, bool write = true);
    void translate(double tx, double ty);
    void rotate(double degrees);

    // ---- images ---------------------------------------------------------
    using Placement = ImagePlacement;
    // Queues an image for the open page. False, with a Spanish reason in
    // `error`, for a file that cannot be placed (nothing is queued then).
    bool image(std::string_view file, const Placement& at, std::string& error);
    // What the writer knows of an image file (read when first asked).
    bool imageInfo(std::string_view file, ImageInfo& info, std::string& error);

    // ---- document -------------------------------------------------------
    void compLevel(int level);
    int compressionLevel() const noexcept { return level_; }
    void info(std::string_view subject, std::string_view author, std::string_view keywords, std::string_view title);

    const std::string& content() const noexcept { return content_; }
    int lastObject() const noexcept { return lastObject_; }
    int lastAllocated() const noexcept { return lastAllocated_; }
    std::uint64_t bytesWritten() const noexcept { return out_.offset(); }
    bool failed() const noexcept { return out_.failed(); }
    const std::string& error() const noexcept { return error_; }

private:
    PdfWriter() = default;

    struct DocImage {
        std::string key;
        std::filesystem::path file;
        int object = 0;
        int extraObject = 0;  // palette or soft mask
        ImageInfo info;
    };
    struct PageImage {
        std::string key;
        Placement at;
    };

    void op(std::string_view text);
    void applyPageSize(std::string_view type, bool keepCustom);
    void applyMargins();
    int fontPosition(int fontNumber) const;
    void useFontOnPage(int fontNumber);
    void rule(std::string_view text, double col, double y);
    std::string imageKey(std::string_view file) const;
    const ImageInfo* knownImage(const std::string& key, std::string_view file, std::string& error);
    bool writeImage(const DocImage& img, int position);
    void beginObject(int number);
    bool pageHasMaterial() const noexcept;

    OutputFile out_;
    FontMetrics metrics_;
    std::string error_;
    bool closed_ = false;
    bool pageOpen_ = false;

    int font_ = 1;
    double fontSize_ = 10;
    double lpi_ = 6;
    std::string pageType_;
    std::string orientation_ = "P";
    double width_ = 595, height_ = 842;
    double resolution_ = 200;
    int pageCount_ = 0;
    double row_ = 0;
    int lastFont_ = 0;
    double lastSize_ = 0;
    std::string content_;
    int lastObject_ = 1;
    bool autoMargins_ = true;
    int lastAllocated_ = 5;
    double top_ = 1, left_ = 10, bottom_ = 0;
    std::vector<int> pageObjects_;
    std::vector<std::uint64_t> offsets_{0, 0};
    std::vector<std::pair<int, int>> docFonts_;  // {font number, object}
    std::vector<int> pageFonts_;
    std::vector<DocImage> docImages_;
    std::vector<PageImage> pageImages_;
    std::map<std::string, ImageInfo> knownImages_;
    std::string title_, keywords_, author_, subject_;
    bool overline_ = false, underline_ = false;
    int level_ = 0;
    bool softMasks_ = false;
};

}  // namespace zx::output
