// The banded report engine: the layout of columns, groups, title, header
// and footer on a page device, the record loop, pages, lines, totals,
// rules and grid.
//
// The report and its columns, groups and lines are objects of the classes
// TReport, TRColumn, TRGroup and TRLine; the engine keeps every value in
// their members, so the hooks a report runs read and change the same values
// (oReport:nRow, oReport:lBreak...). ReportEngine is a short-lived view of
// one report object: make one wherever a report is worked on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/report/report_device.h"
#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::output {

// The rule kinds of TotalLine and their places.
enum RuleKind : int { kNoRule = 0, kSingleRule = 1, kDoubleRule = 2 };
enum RulePosition : int { kRuleBottom = 0, kRuleTop = 1, kRuleMiddle = 2 };

// The box characters of code page 437 a text page draws rules with:
// rule, then junction, left and right ends for the bottom, top and middle.
struct RuleChars {
    char rule;
    char junction[3];
    char left[3];
    char right[3];
};
const RuleChars& ruleChars(int kind);
inline constexpr char kGridChar = '\xB3';

// The words of the title, header and footer alignments: 1 left, 2 right,
// 3 centre; `otherwise` for an unknown word.
int alignmentOf(std::string_view word, int otherwise);

class ReportEngine {
public:
    ReportEngine(xbase::Vm& vm, const xbase::Value& report);

    xbase::Object& object() const { return *obj_; }
    const xbase::Value& self() const { return self_; }
    ReportDevice* device() const;

    // TReport:New: answers the report, or NIL when its device has no handle.
    static xbase::Value create(xbase::Vm& vm, const xbase::Value& report, std::span<const xbase::Value> args);
    // The fourteen blocks of Activate, in its argument order.
    void activate(std::span<const xbase::Value> blocks);
    void stabilize();
    void play();
    void init();
    void end();
    void skip(int n);

    void startPage();
    void endPage();
    void startLine(int height, bool separator);
    void endLine(int height);
    void startGroup(int n);
    void endGroup(int n);
    void colTitle();
    void pageTotal();
    void totalLine(int kind, int position);
    void separator(int pen, int row);
    void grid(int height, int row, std::string_view gridChar);
    void shadow(int height);
    bool needNewPage() const;
    void newLine(int height);
    void backLine(int lines);

    void margin(double value, int side, int unit);
    void say(int column, const xbase::Value& text, int font, int pad, int row);
    void sayBitmap(double row, double col, std::string_view file, double width, double height, int unit);
    void box(double top, double left, double bottom, double right, int pen, int unit);
    void line(double top, double left, double bottom, double right, int pen, int unit);

    // Column, group and line work (their objects' methods come here).
    void columnStabilize(const xbase::Value& column, int order);
    void columnSayTitle(const xbase::Value& column, int row, int line);
    void columnSayData(const xbase::Value& column, int row, int line);
    void columnSayTotal(const xbase::Value& column, int row);
    void columnUnderline(const xbase::Value& column, bool textOnly, bool twice, int line, int row);
    void columnSeparator(const xbase::Value& column, int row, bool force);
    void groupStabilize(const xbase::Value& group, int order);
    bool groupHeader(const xbase::Value& group, int row);
    bool groupFooter(const xbase::Value& group, int row);
    void groupTotal(const xbase::Value& group, int row);
    void lineStabilize(const xbase::Value& line, int row, int col);
    void lineSay(const xbase::Value& line, int offset);

    // The text of a column's data line: the value formatted by FZX with the
    // line's picture.
    std::string columnDataText(xbase::Object& column, int line, xbase::Value* raw = nullptr);
    // The separator a text device appends for this report: the browse
    // marker character in browse export mode, else `given`.
    std::string separatorFor(std::string_view given) const;

    // The report's fonts as the device draws them (1-based index; anything
    // out of range is font 1).
    const DeviceFont& font(int index) const;
    int fontIndex(const xbase::Value& block) const;
    int fontCount() const;

private:
    struct State;
    State& state() const;
    xbase::Value hook(int slot, bool& busy, const xbase::Value& arg);
    bool whileHolds();
    bool forHolds();
    bool isTextDevice() const;
    void deviceSay(int row, int col, std::string_view text, int font, int width, int pad, int bkMode,
                   std::string_view sep, TextKind kind = TextKind::Data);
    void ruleTextLine(int kind, int position);
    void ruleGraphic(int kind, int position);
    void releaseAll(bool endDevice);
    void runProgress();
    int stdLine() const;
    // The report's pen of that index (from 1), else the horizontal pen.
    const DevicePen& penOf(int index) const;
    int pix(double value, int unit, bool across) const;

    xbase::Vm& vm_;
    xbase::Value self_;
    xbase::Object* obj_;
};

// The report being played, for the progress dialog and tests: its object,
// or NIL.
xbase::Value playingReport();

}  // namespace zx::output
