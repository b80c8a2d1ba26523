/*
 * Places text, frames and images on one PdfWriter from a running baseline, currentY, which falls
 * as lines, rules and tables are written. open sets the page geometry but begins no page; newPage
 * or startPage does that, and writeLine moves on to a further page once the baseline has reached
 * the bottom margin. endPage closes the page and puts the baseline back at the top, while newPage
 * leaves it alone, so pages made by hand need endPage before newPage. close resets part or all of
 * the state, which decides what the next open falls back on.
 */
#include "output/pdf_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/vm.h"

namespace zx::output {

PdfLayer& pdfLayer(xbase::Vm& vm) { return vm.extension<PdfLayer>(); }

bool PdfLayer::open(const Opening& o, bool writerMargins, bool limitTop, std::string& error) {
    if (writer_) close(false);  // a document left open is finished, not lost
    // Read after the close above, which puts unit back to 10 but keeps page size, left and bottom:
    // an omitted unit is then 10, while the other omitted values carry over from the last
    // document. They reach the state only once the writer exists, so a failed create leaves the
    // old geometry.
    const double unit = o.unit.value_or(s_.unit);
    const double height = o.height.value_or(s_.pageHeight);
    const double width = o.width.value_or(s_.pageWidth);
    const double left = o.left.value_or(s_.left);
    const double bottom = o.bottom.value_or(s_.bottom);
    writer_ = PdfWriter::create(platform::resolvePath(platform::cp1252Lower(o.file)), 200, height, width, &error);
    if (!writer_) return false;
    s_.left = left;
    s_.unit = s_.step = unit;
    s_.pageHeight = height;
    s_.pageWidth = width;
    // The top margin equals the bottom one: height 842 and bottom 40 give 802, or 800 when
    // limited; height 595 gives 555 either way.
    s_.topY = s_.currentY = limitTop ? std::min(height - bottom, 800.0) : height - bottom;
    s_.bottom = bottom;
    if (writerMargins) writer_->margins(s_.topY, s_.left, s_.bottom);
    return true;
}

void PdfLayer::useFont(int style, double size) {
    // Courier in style 0 is the writer's font number 9 and its styles follow from there, so the
    // font is set again only when number or size differs.
    if (writer_->fontNumber() != 9 + style || writer_->fontSize() != size) writer_->setFont("Courier", style, size);
}

void PdfLayer::pageForText() {
    PageSetup p;
    p.pageType = "A4";
    // Orientation follows the page size, not the landscape switch: the initial 842 by 595 gives
    // "L".
    p.orientation = s_.pageWidth < s_.pageHeight ? "P" : "L";
    p.fontName = "Courier";
    p.fontStyle = 0;
    p.fontSize = 15;
    writer_->newPage(p);
}

bool PdfLayer::newPage(std::string_view title, std::string_view image, std::string& error) {
    if (!writer_) return false;
    pageForText();
    bool ok = true;
    if (!image.empty()) {
        const bool wide = s_.landscape || s_.pageWidth >= s_.pageHeight;
        ImagePlacement at;
        // Row and column are in units of the scaled image, as in placeImage: 1225 * 0.4 is 490
        // points up, 1887.5 * 0.4 is 755.
        at.row = wide ? 1225 : 1887.5;
        at.col = wide ? 60 : 20;
        at.width = at.height = 126;
        at.scaleX = at.scaleY = 0.4;
        ok = writer_->image(image, at, error);
    }
    // A failed image does not stop the title; the result still reports the failure.
    if (!title.empty()) heading(title);
    return ok;
}

// Needs an open document, which newPage and startPage check first. It moves down a fixed 15 points
// whatever the step is, and does not look at the bottom margin.
void PdfLayer::heading(std::string_view text) {
    s_.currentY -= 15;
    useFont(1, 15);
    writer_->atSay(text, s_.currentY, s_.left);
}

bool PdfLayer::writeLine(std::string_view text, int style, double size) {
    if (!writer_) return false;
    bool broke = false;
    // Tested before stepping down: with bottom 40 and step 10, a baseline at 50 still writes at
    // 40, and the next line goes to a new page at topY - 10.
    if (s_.currentY <= s_.bottom) {
        s_.currentY = s_.topY;
        writer_->closePage();
        pageForText();
        ++s_.pageNumber;
        broke = true;
    }
    s_.currentY -= s_.step;
    // Must follow the page break, because pageForText sets up the new page with plain 15-point
    // Courier.
    useFont(style, size);
    writer_->atSay(text, s_.currentY, s_.left);
    return broke;
}

void PdfLayer::writeAt(std::string_view text, std::optional<double> row, double col) {
    if (!writer_) return;
    useFont(0, s_.unit);
    // Row 5 with unit 10 and topY 800 lands at 750; without a row the text shares the current
    // baseline. currentY does not move.
    writer_->atSay(text, row ? s_.topY - *row * s_.unit : s_.currentY, col * s_.unit);
}

void PdfLayer::startPage(const std::vector<std::string>& lines, bool newPageFirst) {
    if (!writer_) return;
    std::string ignored;
    if (newPageFirst) newPage({}, {}, ignored);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) heading(lines[i]);
        else writeLine(lines[i], 0, s_.unit);
    }
}

void PdfLayer::drawPage(const std::vector<std::string>& lines, const std::function<void()>& onNewPage) {
    // The callback runs after the line that caused the break is already on the new page, so what
    // it writes comes below that line.
    for (const std::string& line : lines)
        if (writeLine(line, 0, s_.unit) && onNewPage) onNewPage();
}

void PdfLayer::table(double row, double col, const std::vector<std::vector<std::string>>& rows,
                     const std::vector<double>& widths, double height, int style) {
    if (!writer_) return;
    const double u = s_.unit, step = s_.step;
    // The table hangs from its row argument, not from currentY: row 5 with unit 10 and topY 800
    // puts its top edge at 745.
    const double y0 = s_.topY - row * u - u / 2;
    const double x0 = col * u;
    std::vector<double> lefts;
    double total = 0;
    for (double w : widths) {
        lefts.push_back(x0 + total);
        total += w * u;
    }
    const double band = 1.5 * u;
    const auto frame = [&](double x, double y, double w, double h) {
        writer_->rect(x, y, w, h);
        writer_->stroke();
    };
    const auto everyColumn = [&](double y, double h) {
        for (std::size_t i = 0; i < widths.size(); ++i) frame(lefts[i], y, widths[i] * u, h);
    };
    const auto bands = [&](bool columns) {
        // Bands are 1.5 units high and start every two steps while the start lies within height:
        // height 60 and step 10 give three, at 0, 20 and 40 below the top.
        for (double top = y0; y0 - top < height; top -= 2 * step) {
            frame(x0, top - band, total, band);
            if (columns) everyColumn(top - band, band);
        }
    };
    switch (style) {
        case 0: frame(x0, y0 - (height + u / 2), total, height + u / 2); break;
        case 1: everyColumn(y0 - (height + u / 2), height + u / 2); break;
        case 2: bands(true); break;
        case 3:
        case 5:
            frame(x0, y0 - band, total, band);
            frame(x0, y0 - band - (height - 3 * u), total, height - 3 * u);
            if (style == 3) {
                everyColumn(y0 - band, band);
                everyColumn(y0 - band - (height - 3 * u), height - 3 * u);
            }
            break;
        case 4:
            // Header band, columns and footer band fill the height exactly: with height 100 and
            // unit 10 they take 15 + 70 + 15.
            frame(x0, y0 - band, total, band);
            frame(x0, y0 - height, total, band);
            everyColumn(y0 - height + band, height - 3 * u);
            break;
        case 6: bands(false); break;
        default: break;
    }
    // Rows: one line step apart, the header row spaced by the style. With
    // bands the rows stand a step and a half apart and the header half a
    // step closer to the row after it.
    useFont(0, u);
    double y = y0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double gap = step;
        if (r > 0) {
            if (style == 2 || style == 6) gap = r == 1 ? step : step * 1.5;
            else if ((style == 3 || style == 5) && r == 1) gap = step * 1.5;
        }
        y -= gap;
        const double at = style == 4 && r > 0 ? y - u / 2 : y;
        // Cells beyond the last width are dropped; text starts one point inside its column.
        for (std::size_t c = 0; c < rows[r].size() && c < lefts.size(); ++c) writer_->atSay(rows[r][c], at, lefts[c] + 1);
    }
    // Lowers the baseline by the table's size even though the table was placed by row, so
    // following lines clear it only if currentY stood near that row.
    s_.currentY -= height + u;
}

void PdfLayer::rule(std::optional<double> to, std::optional<double> from) {
    if (!writer_) return;
    const double y = s_.currentY - s_.step / 2;
    const double x1 = from ? *from * s_.unit : s_.left;
    // Without an end the rule stops as far from the right edge as left is from the other; the
    // landscape switch takes pageHeight as the width.
    const double x2 = to ? *to * s_.unit : (s_.landscape ? s_.pageHeight : s_.pageWidth) - s_.left;
    writer_->moveTo(x1, y);
    writer_->lineTo(x2, y);
    writer_->stroke();
    s_.currentY -= s_.step;
}

void PdfLayer::endPage() {
    if (!writer_) return;
    s_.currentY = s_.topY;
    writer_->closePage();
    ++s_.pageNumber;
}

bool PdfLayer::close(bool restoreAll) {
    bool ok = true;
    if (writer_) ok = writer_->close();
    writer_.reset();
    if (restoreAll) {
        // A full reset also clears the stored text and restarts page numbering at 1; the partial
        // one below keeps both, along with page size and margins.
        s_ = State();
    } else {
        s_.unit = s_.step = 10;
        s_.currentY = s_.topY = 800;
        s_.landscape = false;
    }
    return ok;
}

// The image's lower-left corner at column nCol and row nRow (from the top),
// drawn at its pixel size times the percentage (40 when not given).
bool PdfLayer::placeImage(std::string_view file, double row, double col, std::optional<double> percent,
                          std::string& error) {
    if (!writer_) return false;
    const double scale = percent.value_or(40) / 100;
    if (scale <= 0) return false;
    ImagePlacement at;
    // The writer's placement is in scaled units, hence the division: row 10, unit 10, topY 800 at
    // 40 percent gives 700 / 0.4 = 1750. A scale of zero or less has returned false above, with no
    // message.
    at.row = (s_.topY - row * s_.unit) / scale;
    at.col = col * s_.unit / scale;
    at.scaleX = at.scaleY = scale;
    return writer_->image(file, at, error);
}

void PdfLayer::color(double r, double g, double b) {
    if (writer_) writer_->setRgbColor(r, g, b);
}

void PdfLayer::box(double x, double y, double w, double h) {
    if (!writer_) return;
    writer_->rect(x, y, w, h);
    writer_->stroke();
}

std::vector<std::string> PdfLayer::wrap(std::string_view text, double width) {
    std::vector<std::string> lines;
    const double size = s_.unit;  // the body font's size
    // With no document open there is nothing to measure with, so everything fits and the text
    // stays one line.
    const auto fits = [&](std::string_view s) { return !writer_ || writer_->stringWidth(s, size) <= width; };
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string word(text.substr(pos, end - pos));
        pos = end;
        // Words are rejoined with one blank, so runs of blanks shrink and leading ones vanish.
        std::string candidate = line.empty() ? word : line + ' ' + word;
        if (fits(candidate)) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) lines.push_back(std::exchange(line, {}));
        // A word wider than the box is cut where it no longer fits.
        while (!fits(word)) {
            // At least one character is taken even if it is too wide, so the loop advances. In
            // 10-point Courier, 6 points a character, width 30 cuts "ABCDEFGH" into "ABCDE" and
            // "FGH"; the rest can still be joined by the next word.
            std::size_t n = 1;
            while (n < word.size() && fits(std::string_view(word).substr(0, n + 1))) ++n;
            lines.push_back(word.substr(0, n));
            word.erase(0, n);
        }
        line = word;
    }
    // Empty or blank text yields one empty line, never an empty list.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

double PdfLayer::boxHeight(const std::vector<std::string>& texts, const std::vector<double>& widths) {
    std::size_t most = 1;
    for (std::size_t i = 0; i < texts.size() && i < widths.size(); ++i) most = std::max(most, wrap(texts[i], widths[i]).size());
    // The tallest text sets the height: with step 10, one line gives 21 and three give 41, which
    // leaves 11 points under the last baseline.
    return s_.step * (2.1 + static_cast<double>(most - 1));
}

void PdfLayer::textBoxes(const std::vector<std::string>& texts, const std::vector<double>& widths,
                         const std::vector<double>& xs, bool advance, bool bold) {
    if (!writer_) return;
    // Chosen before measuring, since wrap measures in the writer's current font.
    useFont(bold ? 1 : 0, s_.unit);
    const double height = boxHeight(texts, widths);
    const double top = s_.currentY;
    for (std::size_t i = 0; i < texts.size() && i < widths.size() && i < xs.size(); ++i) {
        box(xs[i], top - height, widths[i] + 5, height);
        double y = top - s_.step;
        for (const std::string& line : wrap(texts[i], widths[i])) {
            writer_->atSay(line, y, xs[i] + 2);
            y -= s_.step;
        }
    }
    // Without advance the baseline stays at the boxes' top, so more can be drawn beside them.
    if (advance) s_.currentY -= height;
}

}  // namespace zx::output
