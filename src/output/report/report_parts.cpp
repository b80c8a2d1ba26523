// TRColumn, TRGroup and TRLine under their script names.
#include <algorithm>

#include "common/convert_value.h"
#include "kit/kit_classes.h"
#include "output/report/skin_args.h"
#include "output/report/report_classes.h"
#include "output/report/report_engine.h"
#include "output/report/report_slots.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Array;
using xbase::Value;
namespace rs = slot::rpt;
namespace cs = slot::col;
namespace gs = slot::grp;
namespace ls = slot::line;

namespace {


// The report an object of these classes belongs to, for the engine.
bool withReport(Args& a, int reportSlot, const auto& work) {
    // The slot is copied into a local Value, so the engine keeps working on the same report even
    // if a hook run by the work assigns the slot anew.
    const Value report = a.object().slot(reportSlot);
    // With no report object the work is not run. Methods that answer nothing then have no effect,
    // and Header and Footer of a group answer false.
    if (!report.isObject()) return false;
    ReportEngine e(a.vm(), report);
    work(e);
    return true;
}

// Answers an array with at least one entry, which lets callers read entry 1 without a test. An
// empty array counts as a missing argument and gives a one-entry array holding the fallback. A
// given array is copied, so later growth of the list does not reach the array the script passed
// in.
Value blockList(Args& a, int n, const Value& fallback) {
    if (a.isArray(n) && a[n].array().size() > 0) return Value(a[n].array().copy());
    return Value(Array::of({fallback}));
}

// ---- TRColumn ------------------------------------------------------------

// New(aTitle, nCol, aData, nSize, aPicture, bDataFont, lTotal, bTotalExpr,
//     cAlign, lShadow, lGrid, nPen, oReport)
void columnNew(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    const Value empty = vm.compileBlock("{|| ''}");
    const Value one = vm.compileBlock("{|| 1}");
    o.slot(cs::aTitle) = blockList(a, 1, empty);
    o.slot(cs::nCol) = Value(intArg(a, 2));
    o.slot(cs::aData) = blockList(a, 3, empty);
    o.slot(cs::nSize) = Value(intArg(a, 4));
    Value pictures = blockList(a, 5, Value(""));
    // Without a font block the data lines use font 1. Totals share the data font, while titles
    // start with font 1 even when a data font is given.
    o.slot(cs::bDataFont) = a.isBlock(6) ? a[6] : one;
    o.slot(cs::bTotalFont) = o.slot(cs::bDataFont);
    o.slot(cs::bTitleFont) = one;
    o.slot(cs::lTotal) = Value(a.logical(7));
    o.slot(cs::bTotalExpr) = a.isBlock(8) ? a[8] : Value();
    // Records that an expression was given, so that lTotalExpr and bTotalExpr agree from the
    // start.
    o.slot(cs::lTotalExpr) = Value(a.isBlock(8));
    int pad = 1;
    if (a.isText(9)) {
        pad = alignmentOf(a.text(9), 1);
    } else {
        // With no alignment word the type of the data decides: the first data block is evaluated
        // here, once, and a number gives 2 (right), anything else 1 (left). The block therefore
        // has to be able to run when the column is made, for instance with its work area already
        // open. Passing a word avoids this evaluation.
        const Value& first = o.slot(cs::aData).array().at(1);
        pad = first.isBlock() && vm.eval(first, {}).isNumber() ? 2 : 1;
    }
    o.slot(cs::nPad) = Value(pad);
    o.slot(cs::lShadow) = Value(a.logical(10));
    o.slot(cs::lGrid) = Value(a.logical(11));
    o.slot(cs::nPen) = Value(intArg(a, 12, 1));
    o.slot(cs::oReport) = a[13];
    const Value& firstPicture = pictures.array().at(1);
    // The total takes the first picture, or an empty one if that entry is not text. It is stored
    // before the loop below because the loop uses it as filler: three data blocks with one picture
    // end up with that picture three times, so a data line has a picture at its own index. Surplus
    // pictures are kept.
    o.slot(cs::cTotalPict) = firstPicture.isText() ? firstPicture : Value("");
    while (pictures.array().size() < o.slot(cs::aData).array().size()) pictures.array().push(o.slot(cs::cTotalPict));
    o.slot(cs::aPicture) = pictures;
    a.ret(a.self());
}

void defineColumn(xbase::Registry& reg) {
    auto c = reg.defineClass("TRColumn");
    // These values stand until New or a stabilize step sets them. New leaves the underline flags
    // and lSeparator alone, so a column starts without underline and with its separator on. The
    // zero in nWidth also matters to TitleHeight, which takes it to mean that nothing is measured.
    kit::declareMembers(c, 0, cs::names,
                        {{cs::nWidth, Value(0)}, {cs::nDataHeight, Value(0)}, {cs::nTitleHeight, Value(0)},
                         {cs::nTotal, Value(0)}, {cs::nCol, Value(0)}, {cs::nSize, Value(0)}, {cs::nPad, Value(1)},
                         {cs::nPen, Value(1)}, {cs::nOrder, Value(0)}, {cs::nCalCol, Value(0)}, {cs::nCurLine, Value(0)},
                         {cs::cTotalPict, Value("")}, {cs::lTotal, Value(false)}, {cs::lShadow, Value(false)},
                         {cs::lGrid, Value(false)}, {cs::lTotalExpr, Value(false)}, {cs::lUnderline, Value(false)},
                         {cs::lDobleUnd, Value(false)}, {cs::lTextUnd, Value(false)}, {cs::lSeparator, Value(true)}});
    c.method("New", &columnNew)
        .method("Stabilize", [](Args& a) {
            withReport(a, cs::oReport, [&](ReportEngine& e) { e.columnStabilize(a.self(), intArg(a, 1, 1)); });
        })
        .method("SayTitle", [](Args& a) {
            // The second script argument is not read here, nor in SayData: the line number is the
            // third and defaults to 1.
            withReport(a, cs::oReport, [&](ReportEngine& e) { e.columnSayTitle(a.self(), intArg(a, 1), intArg(a, 3, 1)); });
        })
        .method("SayData", [](Args& a) {
            withReport(a, cs::oReport, [&](ReportEngine& e) { e.columnSayData(a.self(), intArg(a, 1), intArg(a, 3, 1)); });
        })
        .method("SayTotal", [](Args& a) {
            withReport(a, cs::oReport, [&](ReportEngine& e) { e.columnSayTotal(a.self(), intArg(a, 1)); });
        })
        .method("Underline", [](Args& a) {
            withReport(a, cs::oReport, [&](ReportEngine& e) {
                e.columnUnderline(a.self(), a.logical(1), a.logical(2), intArg(a, 3, 1), intArg(a, 4));
            });
        })
        .method("Separator", [](Args& a) {
            withReport(a, cs::oReport, [&](ReportEngine& e) { e.columnSeparator(a.self(), intArg(a, 1), a.logical(2)); });
        })
        .method("TitleHeight", [](Args& a) {
            // Only while the column is not measured yet.
            xbase::Object& o = a.object();
            // A width already set also keeps both heights as they are, since all three are
            // measured together below.
            if (o.slot(cs::nWidth).num() != 0) return;
            withReport(a, cs::oReport, [&](ReportEngine& e) {
                ReportDevice* d = e.device();
                // With no device there are no font metrics, so nWidth stays 0 and a later call can
                // still measure.
                if (!d) return;
                const DeviceFont& dataFont = e.font(e.fontIndex(o.slot(cs::bDataFont)));
                const DeviceFont& titleFont = e.font(e.fontIndex(o.slot(cs::bTitleFont)));
                const auto lines = o.slot(cs::aData).isArray() ? o.slot(cs::aData).array().size() : 0;
                const auto titles = o.slot(cs::aTitle).isArray() ? o.slot(cs::aTitle).array().size() : 0;
                // Height is the number of lines times the height of one line in that font: three
                // data lines of 40 units give 120. The product is formed in 64 bits.
                o.slot(cs::nDataHeight) = Value(static_cast<long long>(lines) * d->textHeight("B", dataFont));
                o.slot(cs::nTitleHeight) = Value(static_cast<long long>(titles) * d->textHeight("B", titleFont));
                int width = 0;
                // The width is that of the longest formatted data line, measured as a run of the
                // letter B of equal length: "1,234.50" has 8 characters and is measured as
                // "BBBBBBBB". The result thus depends on the length of the text and not on its
                // letters. Titles do not widen the column here.
                for (std::size_t l = 1; l <= lines; ++l)
                    width = std::max(width, d->textWidth(std::string(e.columnDataText(o, static_cast<int>(l)).size(), 'B'),
                                                         dataFont));
                o.slot(cs::nWidth) = Value(width);
            });
        });
}

// ---- TRGroup -------------------------------------------------------------

// New(bGroup, bHeader, bFooter, bFont, lEject, oReport)
void groupNew(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    const Value empty = vm.compileBlock("{|| ''}");
    // The default block yields the same empty text for any record, so a group without its own
    // expression sees no change of value.
    o.slot(gs::bGroup) = a.isBlock(1) ? a[1] : empty;
    o.slot(gs::bHeader) = a.isBlock(2) ? a[2] : empty;
    o.slot(gs::bFooter) = a.isBlock(3) ? a[3] : vm.compileBlock("{|| 'Total...'}");
    const Value font = a.isBlock(4) ? a[4] : vm.compileBlock("{|| 1}");
    // One font argument serves both header and footer; to set them apart, assign the members after
    // New.
    o.slot(gs::bHeadFont) = font;
    o.slot(gs::bFootFont) = font;
    o.slot(gs::lEject) = Value(a.logical(5));
    o.slot(gs::oReport) = a[6];
    a.ret(a.self());
}

void defineGroup(xbase::Registry& reg) {
    auto g = reg.defineClass("TRGroup");
    kit::declareMembers(g, 0, gs::names,
                        {{gs::aTotal, Value(Array::make())}, {gs::cValue, Value("")}, {gs::cOldValue, Value("")},
                         {gs::nCounter, Value(0)}, {gs::nHeaderHeight, Value(0)}, {gs::nFooterHeight, Value(0)},
                         {gs::nOrder, Value(0)}, {gs::lEject, Value(false)}, {gs::lNeedStart, Value(false)},
                         {gs::lHeader, Value(false)}, {gs::lFooter, Value(false)}});
    g.method("New", &groupNew)
        .method("Reset", [](Args& a) {
            xbase::Object& o = a.object();
            // Totals are zeroed in place, so the array keeps its length and its entries keep their
            // positions.
            if (o.slot(gs::aTotal).isArray())
                for (Value& t : o.slot(gs::aTotal).array().items()) t = Value(0);
            o.slot(gs::nCounter) = Value(0);
            // Accepts the value that the last Check stored, which ends the group change. Without
            // this step Check would go on answering true for the new group.
            o.slot(gs::cValue) = o.slot(gs::cOldValue);
        })
        .method("Evaluate", [](Args& a) {
            xbase::Object& o = a.object();
            // Counts one record for the group; the totals are not touched here.
            o.slot(gs::nCounter) = Value(o.slot(gs::nCounter).int64() + 1);
        })
        .method("Check", [](Args& a) {
            xbase::Object& o = a.object();
            const Value v = o.slot(gs::bGroup).isBlock() ? a.vm().eval(o.slot(gs::bGroup), {}) : Value("");
            // The freshly evaluated value goes into cOldValue, while cValue holds the value of the
            // group in progress. With cValue "A" and a record giving "B", cOldValue becomes "B"
            // and the answer is true, until Reset copies "B" to cValue. Values are compared as
            // display text, so two that display alike belong to the same group.
            o.slot(gs::cOldValue) = Value(common::displayText(a.vm(), v));
            a.ret(Value(o.slot(gs::cOldValue).text() != o.slot(gs::cValue).text()));
        })
        .method("Stabilize", [](Args& a) {
            withReport(a, gs::oReport, [&](ReportEngine& e) { e.groupStabilize(a.self(), intArg(a, 1, 1)); });
        })
        .method("Header", [](Args& a) {
            bool shown = false;
            withReport(a, gs::oReport, [&](ReportEngine& e) { shown = e.groupHeader(a.self(), intArg(a, 1)); });
            a.ret(Value(shown));
        })
        .method("Footer", [](Args& a) {
            bool shown = false;
            withReport(a, gs::oReport, [&](ReportEngine& e) { shown = e.groupFooter(a.self(), intArg(a, 1)); });
            a.ret(Value(shown));
        })
        .method("Total", [](Args& a) {
            withReport(a, gs::oReport, [&](ReportEngine& e) { e.groupTotal(a.self(), intArg(a, 1)); });
        });
}

// ---- TRLine --------------------------------------------------------------

void restabilize(Args& a) {
    const Value report = a.object().slot(ls::oReport);
    // Only a report that is already stable is laid out again. Before that, an edit just changes
    // the arrays of the line.
    if (report.isObject() && report.object().slot(rs::lStable).logical()) ReportEngine(a.vm(), report).stabilize();
}

// New(aLine, oReport, nPad)
void lineNew(Args& a) {
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    o.slot(ls::aLine) = blockList(a, 1, vm.compileBlock("{|| ''}"));
    o.slot(ls::oReport) = a[2];
    const int pad = intArg(a, 3, 1);
    const std::size_t n = o.slot(ls::aLine).array().size();
    // Fonts and pads run parallel to aLine, one entry per block at the same index. Three blocks
    // with nPad 2 give three font 1 blocks and the pads 2, 2, 2.
    auto fonts = Array::make(n);
    auto pads = Array::make(n);
    const Value one = vm.compileBlock("{|| 1}");
    for (std::size_t i = 1; i <= n; ++i) {
        fonts->at(i) = one;
        pads->at(i) = Value(pad);
    }
    o.slot(ls::aFont) = Value(fonts);
    o.slot(ls::aPad) = Value(pads);
    a.ret(a.self());
}

// Shared by Add and Ins. The position counts from 1, and the same position is used in all three
// arrays so that text, font and pad of a line stay together.
void lineInsert(Args& a, std::size_t pos, const Value& text, const Value& font, const Value& pad) {
    xbase::Object& o = a.object();
    for (int s : {ls::aLine, ls::aFont, ls::aPad})
        if (!o.slot(s).isArray()) o.slot(s) = Value(Array::make());
    auto insertAt = [&](int s, const Value& v) {
        auto& items = o.slot(s).array().items();
        // A position past the end appends: with 2 entries, position 5 gives offset min(4, 2) = 2,
        // and position 1 gives offset 0, the front.
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(pos - 1, items.size())), v);
    };
    // Anything but a block is replaced by a block giving empty text, so the new entry can be
    // evaluated like the others.
    insertAt(ls::aLine, text.isBlock() ? text : a.vm().compileBlock("{|| ''}"));
    insertAt(ls::aFont, font.isBlock() ? font : a.vm().compileBlock("{|| 1}"));
    insertAt(ls::aPad, pad.isNumber() ? pad : Value(1));
    // Comes after all three insertions, since the layout would otherwise meet arrays of different
    // lengths.
    restabilize(a);
}

void defineLine(xbase::Registry& reg) {
    auto l = reg.defineClass("TRLine");
    kit::declareMembers(l, 0, ls::names,
                        {{ls::aRow, Value(Array::make())}, {ls::aWidth, Value(Array::make())}, {ls::nCol, Value(0)},
                         {ls::nHeight, Value(0)}, {ls::nWidth, Value(0)}});
    l.method("New", &lineNew)
        .method("Stabilize", [](Args& a) {
            withReport(a, ls::oReport, [&](ReportEngine& e) { e.lineStabilize(a.self(), intArg(a, 1), intArg(a, 2)); });
        })
        .method("Say", [](Args& a) {
            withReport(a, ls::oReport, [&](ReportEngine& e) { e.lineSay(a.self(), intArg(a, 1)); });
        })
        .method("Add", [](Args& a) {
            const Value& lines = a.object().slot(ls::aLine);
            // One past the last block is the append position, or 1 when there is no array yet.
            lineInsert(a, (lines.isArray() ? lines.array().size() : 0) + 1, a[1], a[2], a[3]);
        })
        .method("Ins", [](Args& a) {
            // Zero and negative positions are raised to 1 and insert at the front; this also keeps
            // the conversion to an unsigned size from wrapping.
            lineInsert(a, static_cast<std::size_t>(std::max<std::int64_t>(a.integer(1, 1), 1)), a[2], a[3], a[4]);
        })
        .method("Del", [](Args& a) {
            xbase::Object& o = a.object();
            if (!o.slot(ls::aLine).isArray()) return;
            const auto size = static_cast<std::int64_t>(o.slot(ls::aLine).array().size());
            const std::int64_t from = std::clamp<std::int64_t>(a.integer(1, 1), 1, size + 1);
            const std::int64_t to = std::clamp<std::int64_t>(a.integer(2, from), from, size);
            if (from > size) return;
            // The measured rows and widths lose the same entries as the blocks, so what remains
            // still matches by index.
            for (int s : {ls::aLine, ls::aFont, ls::aPad, ls::aRow, ls::aWidth}) {
                if (!o.slot(s).isArray()) continue;
                auto& items = o.slot(s).array().items();
                // Each array is cut at its own length because aRow and aWidth may be shorter than
                // aLine. Deleting 2 to 3 from an array of 3 removes offsets 1 and 2; an array of 1
                // gives end 1, below 2, and is left alone.
                const auto end = std::min<std::int64_t>(to, static_cast<std::int64_t>(items.size()));
                if (from <= end) items.erase(items.begin() + (from - 1), items.begin() + end);
            }
            restabilize(a);
        });
}

}  // namespace

void definePartClasses(xbase::Registry& reg) {
    // The three definitions do not depend on each other, as the objects meet only through the
    // report held in their oReport slot.
    defineColumn(reg);
    defineGroup(reg);
    defineLine(reg);
}

}  // namespace zx::output
