/*
 * Builds a PDF document as a run of numbered objects, sent page by page to an output file. Drawing
 * calls append operators to an in-memory content string, while the fonts and images they use are
 * noted in lists for the page and for the document. Closing a page turns these into its objects
 * plus the fonts and images not yet written, and notes the byte offset at which each object
 * starts. Object numbers run ahead of the writing: four are held for the page being built, and new
 * fonts take the ones after them when first selected. Finishing the document adds the page tree,
 * catalogue and cross-reference table made from those offsets, after which no page can be added.
 */
#include "output/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include <zlib.h>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_helpers.h"

namespace zx::output {

using namespace zx::platform::literals;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEol = "\r\n";
constexpr double kPi = 3.141592653589793;

std::string trimmed(std::string_view s) { return std::string(platform::stripSpaces(s)); }

std::string integerText(long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A cross-reference entry has a fixed width of 20 bytes, with the offset in the first ten, so 1234
// becomes 0000001234.
std::string offsetText(std::uint64_t v) {
    std::string digits = integerText(static_cast<long long>(v));
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

// compressBound gives the largest size the result can reach, so a single call is enough. compress2
// then stores the real size in `size`, and the second resize cuts off the unused tail.
bool deflateText(std::string_view raw, int level, std::string& out) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    out.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), level) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

}  // namespace

std::string pdfFixed(double v, int decimals) {
    // PDF has no notation for infinity or NaN, so both are written as zero.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Digits that do not fit the buffer give "0": 1e70 with two decimals would need 74 characters.
    if (r.ec != std::errc()) return "0";
    std::string out(buf, r.ptr);
    // No "-0.00": a negative value that rounds to zero is zero.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

// 12 gives "12" and 12.5 gives "12.50". The 1e15 bound keeps the cast well inside long long, and
// larger or non-finite values go through pdfFixed.
std::string pdfNumber(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return integerText(static_cast<long long>(v));
    return pdfFixed(v, 2);
}

// A bare ")" could end the string early, and a trailing backslash would swallow the closing
// bracket. Other bytes pass unchanged, so the text has to be in the WinAnsiEncoding that the font
// objects declare.
std::string pdfEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

// The order matters: applyPageSize takes the first name that starts with the given text, and falls
// back to the first entry when none does.
const std::vector<PageSize>& pageSizes() {
    static const std::vector<PageSize> sizes = {
        {"LETTER", 612, 792}, {"LEGAL", 612, 1008}, {"LEDGER", 1224, 792}, {"A4", 595, 842}, {"A3", 842, 1190}};
    return sizes;
}

// The comparison is exact: 842 by 595 gives "A4", while 595.3 by 842 gives an empty type, which
// applyPageSize treats as a custom size.
std::string pageTypeOf(double width, double height) {
    for (const PageSize& s : pageSizes())
        if ((s.width == width && s.height == height) || (s.width == height && s.height == width)) return s.name;
    return {};
}

// ---- creation ----------------------------------------------------------------

std::unique_ptr<PdfWriter> PdfWriter::create(const fs::path& file, double resolution, double height, double width,
                                             std::string* error) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<PdfWriter> w(new PdfWriter());
    if (!w->out_.create(file)) {
        if (error) *error = w->out_.error();
        return nullptr;
    }
    w->resolution_ = resolution;
    w->width_ = width;
    w->height_ = height;
    w->pageType_ = pageTypeOf(width, height);
    // A square sheet counts as landscape, since its width is not less than its height.
    w->orientation_ = width < height ? "P" : "L";
    w->bottom_ = height * w->lpi_ - 1;
    w->metrics_ = FontMetrics::load(findFontsData());
    w->out_.put("%PDF-1.3\r\n");
    return w;
}

PdfWriter::~PdfWriter() = default;  // an unfinished file is removed by its OutputFile

// ---- page size, orientation, lines per inch ---------------------------------

void PdfWriter::applyPageSize(std::string_view type, bool keepCustom) {
    double w = 0, h = 0;
    // This is a copy on purpose: some callers pass a view of pageType_ itself, and that string is
    // reassigned further down.
    const std::string wanted = platform::cp1252Upper(trimmed(type));
    // A custom sheet of 500 by 300 is first sorted to 300 by 500, and the swap at the end makes it
    // 500 by 300 again under "L". Repeated calls therefore give the same size.
    if (wanted.empty() && keepCustom) {
        // A size outside the table keeps its measures, turned to the orientation.
        w = std::min(width_, height_);
        h = std::max(width_, height_);
    } else {
        const PageSize* found = nullptr;
        // A prefix is enough: "LE" finds LETTER because it comes before LEGAL, "LEG" finds LEGAL,
        // and "A" finds A4. An unknown name such as "B5" ends up as LETTER.
        if (!wanted.empty())
            for (const PageSize& s : pageSizes())
                if (std::string_view(s.name).substr(0, wanted.size()) == wanted) {
                    found = &s;
                    break;
                }
        if (!found) found = &pageSizes().front();
        pageType_ = found->name;
        w = found->width;
        h = found->height;
    }
    if (orientation_ == "L") std::swap(w, h);
    width_ = w;
    height_ = h;
}

void PdfWriter::pageSize(std::string_view type) { applyPageSize(type, false); }

void PdfWriter::pageOrient(std::string_view orientation) {
    // Anything other than "L", in either case and with blanks around it, means portrait.
    orientation_ = platform::cp1252Upper(trimmed(orientation)) == "L" ? "L" : "P";
    applyPageSize(pageType_, true);
}

void PdfWriter::setLpi(double lpi) {
    static constexpr double kAllowed[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 48};
    // Only the listed values are accepted, compared exactly, so 5 becomes 6. The bottom margin
    // does not follow at once: it is worked out again when applyMargins next runs, from newPage or
    // drawHeader.
    lpi_ = std::find(std::begin(kAllowed), std::end(kAllowed), lpi) != std::end(kAllowed) ? lpi : 6;
    applyPageSize(pageType_, true);
}

int PdfWriter::pageNumber(int n) {
    // Zero or a negative number only reads the counter. A positive one replaces it, and the next
    // newPage counts on from there.
    if (n > 0) pageCount_ = n;
    return pageCount_;
}

// ---- margins -----------------------------------------------------------------

void PdfWriter::applyMargins() {
    // Once margins() has been called, its values hold for the rest of the document, as nothing
    // turns autoMargins_ back on. Until then, values from setTop, setLeft and setBottom last only
    // until the next newPage or drawHeader.
    if (!autoMargins_) return;
    top_ = 1;
    left_ = 10;
    bottom_ = height_ * lpi_ - 1;
}

void PdfWriter::margins(double top, double left, double bottom) {
    top_ = top;
    left_ = left;
    bottom_ = bottom;
    autoMargins_ = false;
}
void PdfWriter::setTop(double v) { top_ = v; }
void PdfWriter::setLeft(double v) { left_ = v; }
void PdfWriter::setBottom(double v) { bottom_ = v; }
void PdfWriter::drawHeader() { applyMargins(); }

// ---- fonts -------------------------------------------------------------------

const char* PdfWriter::fontFamily() const noexcept {
    // Font numbers run from 1 to 12 in three groups of four, one group per family, with the style
    // as the position inside the group.
    return font_ <= 4 ? "Times" : font_ <= 8 ? "Helvetica" : "Courier";
}

// The result counts from 1 and is the number in the font's /Fo name; 0 means the document has not
// used the font. Entries are only ever appended to docFonts_, so a font keeps its name on later
// pages.
int PdfWriter::fontPosition(int fontNumber) const {
    for (std::size_t i = 0; i < docFonts_.size(); ++i)
        if (docFonts_[i].first == fontNumber) return static_cast<int>(i) + 1;
    return 0;
}

void PdfWriter::useFontOnPage(int fontNumber) {
    if (std::find(pageFonts_.begin(), pageFonts_.end(), fontNumber) == pageFonts_.end()) pageFonts_.push_back(fontNumber);
    // The object number is taken now, though closePage writes the object later. On the first page
    // objects 2 to 5 are held for the page itself, so its first font becomes object 6.
    if (fontPosition(fontNumber) == 0) docFonts_.emplace_back(fontNumber, ++lastAllocated_);
}

void PdfWriter::setFont(std::string_view name, int style, double size) {
    const std::string family = platform::cp1252Upper(trimmed(name));
    // An unknown family falls back to Courier. Helvetica with style 1 gives 5 + 1 = 6, which is
    // entry 5 of kFontNames, Helvetica-Bold; styles outside 0 to 3 are clamped so that the number
    // stays within the family.
    const int base = family == "TIMES" ? 1 : family == "HELVETICA" ? 5 : 9;
    font_ = base + std::clamp(style, 0, 3);
    fontSize_ = size;
    useFontOnPage(font_);
}

// ---- text --------------------------------------------------------------------

void PdfWriter::op(std::string_view text) {
    // The line break comes before the operator, so it is kept apart from whatever was written
    // last.
    content_ += kEol;
    content_ += text;
}

double PdfWriter::stringWidth(std::string_view text, double size) const {
    const int family = (font_ - 1) / 4;
    const int style = (font_ - 1) % 4;
    double width = 0;
    for (char c : text) {
        // Where char is signed, accented letters would otherwise give negative codes.
        const auto u = static_cast<unsigned char>(c);
        // Widths are in thousandths of the font size: a glyph of 500 at size 10 adds 5 points.
        // Each space adds one further point, whatever the size.
        width += size * metrics_.width(family, style, u) / 1000.0;
        if (u == ' ') width += 1;
    }
    return width;
}

// The previous state is returned, so a caller can switch the line on for one text and then put the
// old state back.
bool PdfWriter::setUnderline(bool on) { return std::exchange(underline_, on); }
bool PdfWriter::setOverline(bool on) { return std::exchange(overline_, on); }

void PdfWriter::rule(std::string_view text, double col, double y) {
    const double width = stringWidth(text, fontSize_);
    if (width == 0) return;
    // Saving and restoring the graphics state keeps the width, cap and dash set here from leaking
    // into the caller's own paths. The line takes the stroking colour in force.
    save();
    setLineWidth(1);
    setLineCap(0);
    setDash(0, 0);
    moveTo(col, y);
    lineTo(col + width, y);
    stroke();
    restore();
}

void PdfWriter::under(std::string_view text, double col, double row) { rule(text, col, row); }

// The overline runs just above the capitals: at 80% of the font size over
// the baseline.
void PdfWriter::over(std::string_view text, double col, double row) { rule(text, col, row + fontSize_ * 0.8); }

void PdfWriter::atSay(std::string_view given, std::optional<double> rowGiven, double col) {
    if (given.empty()) return;
    const double row = rowGiven.value_or(row_);
    std::string text(given);
    // Only the first marker is replaced; 12 is its length. This comes before the lines are drawn,
    // so that they are measured on the text as printed.
    if (const auto at = text.find("#pagenumber#"); at != std::string::npos)
        text.replace(at, 12, integerText(pageCount_));
    // Both lines are drawn before BT, because path operators are not allowed inside a text object.
    if (underline_) under(text, col, row);
    if (overline_) over(text, col, row);
    // Needed even after setFont, because closePage empties the page's font list and the initial
    // font is never registered by itself. It also makes sure fontPosition below finds the font.
    useFontOnPage(font_);
    content_ += kEol;
    // The chosen font outlives ET, so Tf is written only on a change. With font 1 at size 10 as
    // the document's first font, "a(b)" at column 10 and row 700 gives "BT /Fo1 10.00 Tf 10.00
    // 700.00 Td (a\(b\)) Tj ET".
    if (font_ != lastFont_ || fontSize_ != lastSize_) {
        content_ += "BT /Fo";
        content_ += integerText(fontPosition(font_));
        content_ += ' ';
        content_ += pdfFixed(fontSize_, 2);
        content_ += " Tf ";
        lastFont_ = font_;
        lastSize_ = fontSize_;
    } else {
        content_ += "BT ";
    }
    content_ += pdfFixed(col, 2);
    content_ += ' ';
    content_ += pdfFixed(row, 2);
    content_ += " Td (";
    content_ += pdfEscape(text);
    content_ += ") Tj ET";
}

// ---- paths and state -------------------------------------------------------------

void PdfWriter::moveTo(double x, double y) { op(pdfNumber(x) + ' ' + pdfNumber(y) + " m"); }
void PdfWriter::lineTo(double x, double y) { op(pdfNumber(x) + ' ' + pdfNumber(y) + " l"); }
void PdfWriter::rect(double x, double y, double w, double h) {
    op(pdfNumber(x) + ' ' + pdfNumber(y) + ' ' + pdfNumber(w) + ' ' + pdfNumber(h) + "  re\r\n");
}
// Stroking ends the line it is on; the blank keeps it apart from the
// operator before it.
void PdfWriter::stroke() { content_ += " S\r\n"; }
void PdfWriter::closePath() { op("h"); }
void PdfWriter::endPath() { op("n"); }
void PdfWriter::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    // When the second control point is also the end point, the shorter "y" operator draws the same
    // curve with four numbers instead of six.
    if (x2 == x3 && y2 == y3)
        op(pdfNumber(x1) + ' ' + pdfNumber(y1) + ' ' + pdfNumber(x3) + ' ' + pdfNumber(y3) + " y");
    else
        op(pdfNumber(x1) + ' ' + pdfNumber(y1) + ' ' + pdfNumber(x2) + ' ' + pdfNumber(y2) + ' ' + pdfNumber(x3) +
           ' ' + pdfNumber(y3) + " c");
}
void PdfWriter::setLineWidth(double w) { op(pdfNumber(w) + " w"); }
void PdfWriter::setLineCap(double n) { op(pdfNumber(n) + " J"); }
void PdfWriter::setDash(double on, double off) {
    // An empty dash array means a solid line, so two zeros go back to solid.
    op(on == 0 && off == 0 ? std::string("[] 0 d") : "[" + pdfNumber(on) + ' ' + pdfNumber(off) + "] 0 d");
}
// The operator text is returned in either case; with `write` false the page content stays as it
// was, and placing the text is up to the caller. restore() and scale() work alike.
std::string PdfWriter::save(bool write) {
    if (write) op("q");
    return std::string(kEol) + "q";
}
std::string PdfWriter::restore(bool write) {
    if (write) op("Q ");
    return std::string(kEol) + "Q ";
}

void PdfWriter::setRgbColor(double r, double g, double b) {
    // Components come in as 0 to 255 and PDF wants 0 to 1, so 128 becomes 0.5020. The lowercase
    // operator sets the fill colour, which text normally uses too, and the uppercase one sets the
    // stroke colour.
    const std::string rgb = pdfFixed(r / 255, 4) + ' ' + pdfFixed(g / 255, 4) + ' ' + pdfFixed(b / 255, 4);
    op(rgb + " rg \r\n" + rgb + " RG ");
}
void PdfWriter::setRgbFill(double r, double g, double b) {
    op(pdfFixed(r / 255, 4) + ' ' + pdfFixed(g / 255, 4) + ' ' + pdfFixed(b / 255, 4) + " rg ");
}
std::string PdfWriter::scale(double sx, double sy, bool write) {
    std::string text = std::string(kEol) + pdfNumber(sx) + " 0 0 " + pdfNumber(sy) + " 0 0 cm";
    if (write) content_ += text;
    return text;
}
void PdfWriter::translate(double tx, double ty) {
    if (tx == 0 && ty == 0) return;
    op(" 1 0 0 1 " + pdfNumber(tx) + ' ' + pdfNumber(ty) + " cm");
}
void PdfWriter::rotate(double degrees) {
    if (degrees == 0) return;
    // A positive angle turns counterclockwise around the current origin, so translate first to
    // turn around another point. For 90 degrees the matrix is written as "0.00 1 -1 0.00 0 0".
    const double a = degrees * kPi / 180;
    const double c = std::cos(a), s = std::sin(a);
    op(pdfNumber(c) + ' ' + pdfNumber(s) + ' ' + pdfNumber(-s) + ' ' + pdfNumber(c) + " 0 0 cm");
}

// ---- images ------------------------------------------------------------------

std::string PdfWriter::imageKey(std::string_view file) const { return platform::resolvePath(file).string(); }

const ImageInfo* PdfWriter::knownImage(const std::string& key, std::string_view file, std::string& error) {
    // An image is in one of two places: docImages_ once a closing page has given it an object
    // number, or knownImages_ while it has only been read. A failed read is not remembered, so the
    // next request tries the file again. The pointer into docImages_ holds only until that vector
    // grows.
    for (const DocImage& d : docImages_)
        if (d.key == key) return &d.info;
    if (auto it = knownImages_.find(key); it != knownImages_.end()) return &it->second;
    ImageInfo info;
    if (!readImage(fs::path(key), imageTypeOf(file), info, error)) return nullptr;
    return &knownImages_.emplace(key, std::move(info)).first->second;
}

bool PdfWriter::imageInfo(std::string_view file, ImageInfo& info, std::string& error) {
    const ImageInfo* known = knownImage(imageKey(file), file, error);
    if (!known) return false;
    info = *known;
    return true;
}

bool PdfWriter::image(std::string_view file, const Placement& at, std::string& error) {
    const std::string key = imageKey(file);
    // Reading the file before queuing is what lets closePage count on finding every queued key in
    // one of the two stores.
    if (!knownImage(key, file, error)) return false;
    Placement p = at;
    if (!p.row) p.row = row_;
    pageImages_.push_back({key, p});
    return true;
}

// ---- document ----------------------------------------------------------------

void PdfWriter::compLevel(int level) { level_ = std::clamp(level, 0, 9); }

void PdfWriter::info(std::string_view subject, std::string_view author, std::string_view keywords,
                     std::string_view title) {
    subject_ = subject;
    author_ = author;
    keywords_ = keywords;
    title_ = title;
}

// ---- writing -----------------------------------------------------------------

void PdfWriter::beginObject(int number) {
    // Offsets are indexed by object number and objects are not written in numerical order, so gaps
    // are filled with 0 until their turn comes.
    if (offsets_.size() <= static_cast<std::size_t>(number)) offsets_.resize(static_cast<std::size_t>(number) + 1, 0);
    // Call this immediately before writing the object's first byte; output in between would make
    // the cross-reference entry point to the wrong place.
    offsets_[static_cast<std::size_t>(number)] = out_.offset();
}

bool PdfWriter::pageHasMaterial() const noexcept { return !content_.empty() || !pageImages_.empty(); }

bool PdfWriter::newPage(const NewPage& page) {
    if (closed_) return false;
    bool ok = true;
    // The old page has to be closed before any setting changes, because its MediaBox is taken from
    // width_ and height_ at closing time. For the same reason, a pageSize() call halfway through a
    // page affects the whole page.
    if (pageOpen_ || pageHasMaterial()) ok = closePage();
    ++pageCount_;
    pageOpen_ = true;
    if (page.orientation) orientation_ = platform::cp1252Upper(trimmed(*page.orientation)) == "L" ? "L" : "P";
    // With no type given, the present one is applied again and a custom size is kept, so a change
    // of orientation alone still turns the sheet.
    applyPageSize(page.pageType ? std::string_view(*page.pageType) : std::string_view(pageType_), !page.pageType);
    setLpi(page.lpi.value_or(lpi_));
    const int style = page.fontStyle.value_or(fontStyle());
    setFont(page.fontName ? std::string_view(*page.fontName) : std::string_view(fontFamily()), style,
            page.fontSize.value_or(fontSize_));
    applyMargins();
    row_ = 0;
    // Each page has its own content stream, which starts with no font selected. Zero is not a font
    // number, so the first text on the page is bound to write Tf.
    lastFont_ = 0;
    lastSize_ = 0;
    return ok;
}

bool PdfWriter::closePage() {
    if (closed_) return false;
    if (!pageOpen_) {
        // With nothing open and nothing drawn there is no page to write, and the result only tells
        // whether the output is still sound.
        if (!pageHasMaterial()) return !failed();
        ++pageCount_;  // drawing with no page opened makes one
    }
    const int n = lastObject_;
    // These are the four numbers held back since the previous page closed. With lastObject_ at 1,
    // the first page gets objects 2 to 5.
    const int pageObj = n + 1, resources = n + 2, contentObj = n + 3, lengthObj = n + 4;

    // Images new to the document take their numbers now, in placing order.
    std::vector<std::size_t> newImages;
    std::vector<int> pageImagePositions;
    for (const PageImage& placed : pageImages_) {
        std::size_t index = 0;
        while (index < docImages_.size() && docImages_[index].key != placed.key) ++index;
        if (index == docImages_.size()) {
            DocImage d;
            d.key = placed.key;
            d.file = placed.key;
            // The lookup cannot miss: image() queues a key only after it has been read, and an
            // entry leaves knownImages_ only here, on its way into docImages_.
            auto known = knownImages_.find(placed.key);
            d.info = std::move(known->second);
            knownImages_.erase(known);
            d.object = ++lastAllocated_;
            // The second number is for the palette or the soft mask, which go into an object of
            // their own. It is reserved now so that the image's dictionary can refer to it before
            // it is written.
            if (d.info.indexed() || !d.info.alpha.empty()) d.extraObject = ++lastAllocated_;
            docImages_.push_back(std::move(d));
            newImages.push_back(index);
        }
        // One entry per placement, counted from 1, in step with pageImages_; a repeated image
        // gives the same number again.
        pageImagePositions.push_back(static_cast<int>(index) + 1);
    }

    // 1. the page
    pageObjects_.push_back(pageObj);
    beginObject(pageObj);
    std::string s;
    s += integerText(pageObj) + " 0 obj\r\n<<\r\n/Type /Page /Parent 1 0 R\r\n/Resources " + integerText(resources) +
         " 0 R\r\n/MediaBox [ 0 0 " + pdfFixed(width_, 2) + ' ' + pdfFixed(height_, 2) + " ]\r\n/Contents " +
         integerText(contentObj) + " 0 R\r\n>>\r\nendobj\r\n";
    out_.put(s);

    // 2. its resources: each font and each image named once
    beginObject(resources);
    s = integerText(resources) +
        " 0 obj\r\n<<\r\n/ColorSpace << /DeviceRGB /DeviceGray >>\r\n/ProcSet [ /PDF /Text /ImageB /ImageC ]";
    if (!pageFonts_.empty()) {
        s += "\r\n/Font\r\n<<";
        for (int f : pageFonts_) {
            const int pos = fontPosition(f);
            s += "\r\n/Fo" + integerText(pos) + ' ' + integerText(docFonts_[static_cast<std::size_t>(pos) - 1].second) + " 0 R";
        }
        s += "\r\n>>";
    }
    if (!pageImages_.empty()) {
        s += "\r\n/XObject\r\n<<";
        std::vector<int> listed;
        for (int pos : pageImagePositions) {
            // An image placed twice on the page has two drawing commands but may have only one
            // entry in the resource dictionary.
            if (std::find(listed.begin(), listed.end(), pos) != listed.end()) continue;
            listed.push_back(pos);
            s += "\r\n/Image" + integerText(pos) + ' ' + integerText(docImages_[static_cast<std::size_t>(pos) - 1].object) + " 0 R";
        }
        s += "\r\n>>";
    }
    s += "\r\n>>\r\nendobj\r\n";
    out_.put(s);

    // 3. image drawing in front of the content
    std::string drawing;
    for (std::size_t i = 0; i < pageImages_.size(); ++i) {
        const Placement& at = pageImages_[i].at;
        const ImageInfo& info = docImages_[static_cast<std::size_t>(pageImagePositions[i]) - 1].info;
        // The outer scale also moves the image: with a factor of 0.5, column 100 lands at 50 and a
        // width of 200 becomes 100. One factor left at zero turns scaling off.
        const bool scaled = at.scaleX != 0 && at.scaleY != 0;
        if (scaled) drawing += "\r\nq\r\n" + pdfNumber(at.scaleX) + " 0 0 " + pdfNumber(at.scaleY) + " 0 0 cm";
        // PDF draws an image into a square of side 1, so the matrix stretches it to its width and
        // height and moves its lower left corner to the column and row. Fractions of the row are
        // dropped, so 100.7 becomes 100.
        drawing += "\r\nq\r\n" + pdfNumber(at.width != 0 ? at.width : info.width) + " 0 0 " +
                   pdfNumber(at.height != 0 ? at.height : info.height) + ' ' + pdfNumber(at.col) + ' ' +
                   pdfNumber(std::trunc(at.row.value_or(0))) + " cm\r\n/Image" + integerText(pageImagePositions[i]) +
                   " Do\r\nQ";
        if (scaled) drawing += "\r\nQ";
    }
    // Whatever comes first in the stream is painted first, so images lie under the text and lines,
    // even those drawn before image() was called.
    if (!drawing.empty()) content_.insert(0, drawing);

    // 4. and 5. the content stream and its length
    std::string deflated;
    std::string_view stream = content_;
    if (level_ > 0) {
        if (!deflateText(content_, level_, deflated)) {
            error_ = "No se puede comprimir el contenido de la página"_w;
            return false;
        }
        stream = deflated;
    }
    beginObject(contentObj);
    // The length is given as a reference to the next object, which holds the byte count of the
    // stream as stored, after any compression. The line break before endstream is not part of it.
    out_.put(integerText(contentObj) + " 0 obj << /Length " + integerText(lengthObj) + " 0 R \r\n" +
             (level_ > 0 ? "/Filter/FlateDecode\r\n>>" : "\r\n>>") + "\r\nstream\r\n");
    out_.put(stream);
    out_.put("\r\nendstream\r\nendobj\r\n");
    beginObject(lengthObj);
    out_.put(integerText(lengthObj) + " 0 obj\r\n" + integerText(static_cast<long long>(stream.size())) + "\r\nendobj\r\n");

    // 6. fonts first used on this page (their numbers follow the page's)
    for (std::size_t i = 0; i < docFonts_.size(); ++i) {
        const auto [number, object] = docFonts_[i];
        // A number up to this page's last fixed object belongs to a font written earlier. If page
        // one used only font object 6, page two occupies 7 to 10, and 6 is skipped there.
        if (object <= lengthObj || object > lastAllocated_) continue;
        if (std::find(pageFonts_.begin(), pageFonts_.end(), number) == pageFonts_.end()) continue;
        beginObject(object);
        out_.put(integerText(object) + " 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /Fo" +
                 integerText(static_cast<long long>(i) + 1) + "\r\n/BaseFont /" + kFontNames[number - 1] +
                 "\r\n/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n");
    }

    // 7. images first used on this page
    bool ok = true;
    // writeImage stands to the left of &&, so it is called for each new image even after one has
    // failed.
    for (std::size_t index : newImages) ok = writeImage(docImages_[index], static_cast<int>(index) + 1) && ok;

    // 8.
    content_.clear();
    pageFonts_.clear();
    pageImages_.clear();
    pageOpen_ = false;
    // Fonts and images may have taken numbers beyond the page's own four, so the next page starts
    // after the last one handed out. Another four are held back at once, since a font can be
    // selected before that page closes.
    lastObject_ = lastAllocated_;
    lastAllocated_ = lastObject_ + 4;
    // writeImage has already stored its own message in error_, which should not be overwritten.
    if (!ok) return false;
    if (out_.failed()) error_ = out_.error();
    return !out_.failed();
}

bool PdfWriter::writeImage(const DocImage& img, int position) {
    const ImageInfo& info = img.info;
    beginObject(img.object);
    std::string s = integerText(img.object) + " 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /Image" +
                    integerText(position) + "\r\n";
    switch (info.data) {
        case ImageData::PngRows:
            // PNG rows are passed on still filtered, each led by its filter byte; Predictor 15
            // tells the reader to undo that after inflating. Colors and BitsPerComponent are left
            // out when they equal the PDF defaults of 1 and 8.
            s += "/Filter[/FlateDecode]\r\n/DecodeParms[<</Predictor 15/Columns " + integerText(info.width);
            if (info.colors != 1) s += "/Colors " + integerText(info.colors);
            if (info.bits != 8) s += "/BitsPerComponent " + integerText(info.bits);
            s += ">>]\r\n";
            break;
        case ImageData::Deflated: s += "/Filter [ /FlateDecode ]\r\n"; break;
        case ImageData::Dct: s += "/Filter [ /DCTDecode ]\r\n"; break;
    }
    s += "/Width " + integerText(info.width) + "\r\n/Height " + integerText(info.height) + "\r\n/BitsPerComponent " +
         integerText(info.bits) + "\r\n";
    // The number after the base colour space is the highest index, not the count: a palette of 768
    // bytes holds 256 colours and gives 255.
    if (info.indexed())
        s += "/ColorSpace[/Indexed/DeviceRGB " + integerText(static_cast<long long>(info.palette.size() / 3) - 1) + ' ' +
             integerText(img.extraObject) + " 0 R]\r\n";
    else
        s += std::string("/ColorSpace/") + info.colorSpace() + "\r\n";
    // Each pair maps a component from 1 down to 0, which turns inverted CMYK values the right way
    // round in the reader.
    if (info.invertedCmyk) s += "/Decode [ 1 0 1 0 1 0 1 0 ]\r\n";
    if (!info.alpha.empty()) {
        s += "/SMask " + integerText(img.extraObject) + " 0 R\r\n";
        // Remembered until close(), which writes the catalogue after all images.
        softMasks_ = true;
    }
    s += "/Length " + integerText(static_cast<long long>(info.dataLength())) + "\r\n>>\r\nstream\r\n";
    out_.put(s);
    // /Length is already written by now, so the bytes copied from the image file must match it
    // exactly. Comparing offsets catches a file that has changed since it was first read.
    const std::uint64_t before = out_.offset();
    const bool copied = imageStreamBytes(img.file, info, [this](std::string_view bytes) {
        out_.put(bytes);
        return !out_.failed();
    });
    if (!copied || out_.offset() - before != info.dataLength()) {
        error_ = std::string("No se puede leer la imagen (cambió o desapareció): "_w) + platform::pathToText(img.file.filename());
        out_.fail(error_);  // the offsets no longer hold: the document is abandoned
        return false;
    }
    out_.put("\r\nendstream\r\nendobj\r\n");
    if (info.indexed()) {
        beginObject(img.extraObject);
        out_.put(integerText(img.extraObject) + " 0 obj\r\n<</Length " + integerText(static_cast<long long>(info.palette.size())) +
                 ">>\r\nstream\r\n");
        out_.put(info.palette);
        out_.put("\r\nendstream\r\nendobj\r\n");
    } else if (!info.alpha.empty()) {
        beginObject(img.extraObject);
        out_.put(integerText(img.extraObject) +
                 " 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Filter [ /FlateDecode ]\r\n/Width " +
                 integerText(info.width) + "\r\n/Height " + integerText(info.height) +
                 "\r\n/BitsPerComponent 8\r\n/ColorSpace/DeviceGray\r\n/Length " +
                 integerText(static_cast<long long>(info.alpha.size())) + "\r\n>>\r\nstream\r\n");
        out_.put(info.alpha);
        out_.put("\r\nendstream\r\nendobj\r\n");
    }
    return true;
}

bool PdfWriter::close() {
    // A second call writes nothing and returns false, even if the first one succeeded.
    if (closed_) return false;
    bool ok = true;
    if (pageOpen_ || pageHasMaterial()) ok = closePage();
    // Set only after closePage, which refuses to work on a closed document, and before the result
    // is checked, so a failed document stays closed too.
    closed_ = true;
    if (!ok) {
        out_.discard();
        return false;
    }

    // the page tree
    beginObject(1);
    // Object 1 was set aside for the page tree from the start, so each page could name it as its
    // parent. It is written last because the list of pages is complete only now.
    std::string s = "1 0 obj\r\n<<\r\n/Type /Pages /Count " + integerText(pageCount_) + "\r\n/Kids [";
    for (int p : pageObjects_) s += ' ' + integerText(p) + " 0 R";
    s += " ]\r\n>>\r\nendobj\r\n";
    out_.put(s);

    // information, catalogue, outline root
    const int infoObj = lastObject_ + 1, catalog = lastObject_ + 2, outlines = lastObject_ + 3;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    beginObject(infoObj);
    out_.put(integerText(infoObj) + " 0 obj\r\n<< /Title (" + pdfEscape(title_) + ")\r\n/Producer ()\r\n/Author (" +
             pdfEscape(author_) + ")\r\n/Creator ()\r\n/Subject (" + pdfEscape(subject_) + ")\r\n/Keywords (" +
             pdfEscape(keywords_) + ")\r\n/CreationDate (D:" + date + ")\r\n>>\r\nendobj\r\n");
    beginObject(catalog);
    // A soft mask needs a reader of PDF 1.4; the catalogue says so.
    out_.put(integerText(catalog) + " 0 obj\r\n<< /Type /Catalog /Pages 1 0 R /Outlines " + integerText(outlines) +
             " 0 R" + (softMasks_ ? " /Version /1.4" : "") + " >>\r\nendobj\r\n");
    beginObject(outlines);
    out_.put(integerText(outlines) + " 0 obj\r\n<< /Type /Outlines /Count 0 >>\r\nendobj\r\n");

    // cross-reference table and trailer
    const int count = outlines + 1;
    out_.put("\r\n");
    // startxref must give the position of the word "xref" itself, so the offset is taken after the
    // blank line.
    const std::uint64_t xref = out_.offset();
    s = "xref\r\n0 " + integerText(count) + "\r\n0000000000 65535 f\r\n";
    for (int i = 1; i < count; ++i) s += offsetText(i < static_cast<int>(offsets_.size()) ? offsets_[static_cast<std::size_t>(i)] : 0) + " 00000 n\r\n";
    s += "trailer << /Size " + integerText(count) + " /Root " + integerText(catalog) + " 0 R /Info " +
         integerText(infoObj) + " 0 R >>\r\nstartxref\r\n" + integerText(static_cast<long long>(xref)) + "\r\n%%EOF\r\n";
    out_.put(s);
    // The result rests on commit(); when it fails, its reason is copied to error_ for the caller.
    if (!out_.commit()) {
        error_ = out_.error();
        return false;
    }
    return true;
}

}  // namespace zx::output
