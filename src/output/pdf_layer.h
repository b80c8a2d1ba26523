// Line-oriented PDF documents over one writer: lines of Courier text that
// flow down the page and onto new pages by themselves, headings, tables,
// rules, boxes and images. Positions are points from the bottom of the
// page; rows count from the top in units of the line height.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/pdf_writer.h"

namespace zx::xbase {
class Vm;
}

namespace zx::output {

class PdfLayer {
public:
    // The module's state; initial values as after PDFEND.
    struct State {
        double unit = 10;         // body font size, unit of rows and columns
        double step = 10;         // vertical step per written line
        double currentY = 800;    // baseline of the next line
        double topY = 800;        // where a new page starts writing
        double bottom = 40;       // reaching it starts a new page
        double left = 10;         // x of written lines
        double pageHeight = 595;
        double pageWidth = 842;
        int pageNumber = 1;
        bool landscape = false;
        std::string text;         // SETTEXT / GETTEXT
        double maxLines() const { return topY / unit; }
    };

    struct Opening {
        std::string file;
        std::optional<double> unit, height, width, left, bottom;
    };
    // HB_PDFNEW (margins passed to the writer) and PDFNEW (top limited to 800).
    bool open(const Opening& o, bool writerMargins, bool limitTop, std::string& error);
    bool isOpen() const noexcept { return writer_ != nullptr; }
    PdfWriter* writer() noexcept { return writer_.get(); }
    State& state() noexcept { return s_; }

    bool newPage(std::string_view title, std::string_view image, std::string& error);
    // A body line (style 0 or 1 at `size`), starting a new page first when
    // the bottom is reached; true when it did.
    bool writeLine(std::string_view text, int style, double size);
    void writeAt(std::string_view text, std::optional<double> row, double col);
    void heading(std::string_view text);
    void startPage(const std::vector<std::string>& lines, bool newPage);
    void drawPage(const std::vector<std::string>& lines, const std::function<void()>& onNewPage);
    void table(double row, double col, const std::vector<std::vector<std::string>>& rows,
               const std::vector<double>& widths, double height, int style);
    void rule(std::optional<double> to, std::optional<double> from);
    void newLine() { s_.currentY -= s_.step; }
    void endPage();
    bool close(bool restoreAll);
    bool placeImage(std::string_view file, double row, double col, std::optional<double> percent, std::string& error);
    void color(double r, double g, double b);
    void box(double x, double y, double w, double h);

    // Boxed texts side by side: the common height, and drawing them.
    double boxHeight(const std::vector<std::string>& texts, const std::vector<double>& widths);
    void textBoxes(const std::vector<std::string>& texts, const std::vector<double>& widths,
                   const std::vector<double>& xs, bool advance, bool bold);
    // Text wrapped into a width, measured in the current font at the body
    // size (the layer writes Courier): at blanks, a
    // word wider than the width cut where it no longer fits.
    std::vector<std::string> wrap(std::string_view text, double width);

private:
    void pageForText();
    void useFont(int style, double size);

    std::unique_ptr<PdfWriter> writer_;
    State s_;
};

// The layer the script functions of a program work on (made on first use,
// closed with the program).
PdfLayer& pdfLayer(xbase::Vm& vm);

}  // namespace zx::output
