// TReport under its script name: the members, and one line per message
// handing the work to the engine.
#include "output/report/skin_args.h"
#include "output/report/report_classes.h"

#include <algorithm>

#include "kit/kit_classes.h"
#include "output/report/report_engine.h"
#include "output/report/report_slots.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Array;
using xbase::Value;
namespace rs = slot::rpt;
namespace cs = slot::col;

namespace {

// Builds a short-lived engine around the receiving object for each message. What must last between
// messages sits in the object's slots and in the state handle kept there, so no engine has to be
// stored.
ReportEngine engine(Args& a) { return ReportEngine(a.vm(), a.self()); }

// Hands create its own copy of the raw arguments, which it reads by position and dereferences
// itself. The script gets the report back, or nil when the device did not open.
void reportNew(Args& a) {
    std::vector<Value> args(a.raw().begin(), a.raw().end());
    a.ret(ReportEngine::create(a.vm(), a.self(), args));
}

// Runs engine work; output that cannot be written becomes the program's
// write error, which the caller sees (a report never reads as done then).
template <class F>
void deviceWork(Args& a, F&& work) {
    // Only DeviceError is turned into a script error here; anything raised by a script block
    // passes through unchanged.
    try {
        work();
    } catch (const DeviceError& e) {
        a.raiseError(xbase::gen::Write, 2002, e.what(), e.osCode());
    }
}

// The arguments are the report's blocks by position (for, while, init, end, start page and so on).
// activate matches them to slots, and a slot that is already filled keeps its own block.
void reportActivate(Args& a) {
    std::vector<Value> blocks(a.raw().begin(), a.raw().end());
    deviceWork(a, [&] { engine(a).activate(blocks); });
}

// The list a member holds, made when it holds none.
Array& listOf(Args& a, int slotIndex) {
    // Gives back a reference to the array in the slot, so a push or an erase by the caller changes
    // the report's own list. A slot that holds anything else is first overwritten with a new empty
    // array.
    Value& v = a.object().slot(slotIndex);
    if (!v.isArray()) v = Value(Array::make());
    return v.array();
}

// Marks the layout as out of date. Column positions, line heights and the group totals arrays are
// worked out by stabilize from the two lists, so a change to either list has to clear this flag.
void unstable(Args& a) { a.object().slot(rs::lStable) = Value(false); }

// An argument that is not an object is ignored and the layout keeps its state.
void addTo(Args& a, int slotIndex) {
    if (!a.isObject(1)) return;
    listOf(a, slotIndex).push(a[1]);
    unstable(a);
}

// Positions count from 1, hence n - 1 for the iterator: position 3 erases begin() + 2. A position
// out of range changes neither the entries nor the layout flag.
void deleteFrom(Args& a, int slotIndex) {
    Array& list = listOf(a, slotIndex);
    const auto n = a.integer(1, 0);
    if (!list.inRange(n)) return;
    list.items().erase(list.items().begin() + (n - 1));
    unstable(a);
}

// The position is forced into 1 to size + 1. With four columns, 0 becomes 1 and the column goes
// first, while 9 becomes 5 and the column goes last. Without a position it goes first.
void insColumn(Args& a) {
    if (!a.isObject(1)) return;
    Array& list = listOf(a, rs::aColumns);
    const auto n = std::clamp<std::int64_t>(a.integer(2, 1), 1, static_cast<std::int64_t>(list.size()) + 1);
    list.items().insert(list.items().begin() + (n - 1), a[1]);
    unstable(a);
}

// Physical paper size: the page's units over its units per inch (unit 1)
// or per centimetre (unit 2).
void physical(Args& a, bool across) {
    // A resolution of 0 gives size 0 instead of a division by zero. For example, 2550 units at 300
    // per inch are 8.5 inches, or 21.59 when the argument asks for centimetres.
    const Value& size = a.object().slot(across ? rs::nWidth : rs::nHeight);
    const Value& perInch = a.object().slot(across ? rs::nLogPixX : rs::nLogPixY);
    const double inches = perInch.num() > 0 ? size.num() / perInch.num() : 0;
    a.ret(Value(intArg(a, 1, 1) == 2 ? inches * 2.54 : inches));
}

}  // namespace

void defineReportClass(xbase::Registry& reg) {
    xbase::Vm& vm = reg.vm();
    auto r = reg.defineClass("TReport");
    // The default for bStdFont: a block that picks font 1, which create makes sure exists.
    const Value one = vm.compileBlock("{|| 1}");
    kit::declareMembers(
        r, 0, rs::names,
        {{rs::aGroups, Value(Array::make())}, {rs::aColumns, Value(Array::make())}, {rs::aData, Value(Array::make())},
         {rs::bStdFont, one}, {rs::cPageTotal, Value("")}, {rs::cGrandTotal, Value("")},
         {rs::cCharPattern, Value("B")}, {rs::cFile, Value("")}, {rs::cName, Value("")},
         {rs::nRow, Value(0)}, {rs::nPage, Value(0)}, {rs::nSeparator, Value(0)}, {rs::nCounter, Value(0)},
         {rs::nTotalLine, Value(2)}, {rs::nGroupLine, Value(1)}, {rs::nTitleUpLine, Value(2)},
         {rs::nTitleDnLine, Value(2)}, {rs::nClrShadow, Value(12632256)}, {rs::lStable, Value(false)},
         {rs::lFirstRow, Value(true)}, {rs::lCreated, Value(false)}, {rs::lBreak, Value(false)},
         {rs::lShadow, Value(false)}, {rs::lJoin, Value(false)}, {rs::lSeparator, Value(false)},
         {rs::lAutoLand, Value(true)}, {rs::lIsNarrow, Value(false)}, {rs::lBoxOnTotal, Value(false)},
         {rs::lNoCancel, Value(false)}, {rs::lPageTotal, Value(true)}, {rs::cSep, Value("")},
         {rs::cChar, Value("")}, {rs::lBrowse, Value(false)}, {rs::lSummary, Value(false)},
         {rs::lPrinter, Value(false)}, {rs::lScreen, Value(false)}, {rs::lFinish, Value(false)}});
    r.method("New", &reportNew)
        .method("Activate", &reportActivate)
        .method("Play", [](Args& a) { deviceWork(a, [&] { engine(a).play(); }); })
        .method("Stabilize", [](Args& a) { engine(a).stabilize(); })
        .method("Init", [](Args& a) { engine(a).init(); })
        .method("End", [](Args& a) { deviceWork(a, [&] { engine(a).end(); }); })
        .method("Skip", [](Args& a) { engine(a).skip(intArg(a, 1, 1)); })
        .method("StartPage", [](Args& a) { engine(a).startPage(); })
        .method("EndPage", [](Args& a) { deviceWork(a, [&] { engine(a).endPage(); }); })
        .method("StartLine", [](Args& a) {
            // StartLine only checks that the height fits on the page and EndLine is what moves
            // nRow down, so a script has to pass the same height to both.
            const int h = a.isNumber(1) ? intArg(a, 1) : static_cast<int>(a.object().slot(rs::nStdLineHeight).int64());
            engine(a).startLine(h, a.logical(2, false));
        })
        .method("EndLine", [](Args& a) {
            // Uses the same default as StartLine, so a pair called without arguments moves the row
            // by exactly the height that was checked.
            const int h = a.isNumber(1) ? intArg(a, 1) : static_cast<int>(a.object().slot(rs::nStdLineHeight).int64());
            engine(a).endLine(h);
        })
        .method("StartGroup", [](Args& a) { engine(a).startGroup(intArg(a, 1, 1)); })
        .method("EndGroup", [](Args& a) { engine(a).endGroup(intArg(a, 1, 1)); })
        .method("ColTitle", [](Args& a) { engine(a).colTitle(); })
        .method("PageTotal", [](Args& a) { engine(a).pageTotal(); })
        .method("TotalLine", [](Args& a) { engine(a).totalLine(intArg(a, 1, 1), intArg(a, 2, 0)); })
        .method("Separator", [](Args& a) {
            // Pen 0 is not in the pen list, so penOf answers it with the horizontal rule pen.
            engine(a).separator(intArg(a, 1, 0), intArg(a, 2, static_cast<int>(a.object().slot(rs::nRow).int64())));
        })
        .method("Grid", [](Args& a) {
            // The character matters on text pages only; paper devices draw pen lines of the given
            // height instead.
            engine(a).grid(intArg(a, 1, static_cast<int>(a.object().slot(rs::nStdLineHeight).int64())),
                           intArg(a, 2, static_cast<int>(a.object().slot(rs::nRow).int64())),
                           a.isText(3) ? a.text(3) : std::string_view("\xB3"));
        })
        .method("Shadow", [](Args& a) {
            engine(a).shadow(intArg(a, 1, static_cast<int>(a.object().slot(rs::nStdLineHeight).int64())));
        })
        .method("NeedNewPage", [](Args& a) { a.ret(Value(engine(a).needNewPage())); })
        .method("NewLine", [](Args& a) { engine(a).newLine(intArg(a, 1, 0)); })
        .method("BackLine", [](Args& a) { engine(a).backLine(intArg(a, 1, 1)); })
        .method("CellView", [](Args& a) {
            // Gives the report the look of a table of cells. Only columns present now get a grid.
            // The report-wide lGrid, which the drawing code tests first, is gathered from the
            // columns in stabilize, so this has to be called before the layout is made.
            xbase::Object& o = a.object();
            o.slot(rs::lJoin) = Value(true);
            o.slot(rs::lSeparator) = Value(true);
            o.slot(rs::lBoxOnTotal) = Value(true);
            if (o.slot(rs::aColumns).isArray())
                for (const Value& c : o.slot(rs::aColumns).array().items())
                    if (c.isObject()) c.object().slot(cs::lGrid) = Value(true);
        })
        .method("PhyWidth", [](Args& a) { physical(a, true); })
        .method("PhyHeight", [](Args& a) { physical(a, false); })
        .method("SetTxtColor", [](Args& a) {
            // Colour n belongs to font n: deviceSay looks up aClrText with the number of the font
            // it writes in. The array gets one entry per font in create, and a number outside it
            // is ignored.
            Value& colors = a.object().slot(rs::aClrText);
            const auto n = a.integer(2, 1);
            if (colors.isArray() && colors.array().inRange(n) && a.isNumber(1))
                colors.array().at(static_cast<std::size_t>(n)) = a[1];
        })
        .method("SetShdColor", [](Args& a) {
            if (a.isNumber(1)) a.object().slot(rs::nClrShadow) = a[1];
        })
        .method("SetPenColor", [](Args& a) {
            // A solid pen of one point in that colour for the horizontal rules.
            auto pen = Array::of({Value(1), a.isNumber(1) ? a[1] : Value(0)});
            a.object().slot(rs::oPenHorz) = Value(pen);
        })
        .method("AddColumn", [](Args& a) { addTo(a, rs::aColumns); })
        .method("DelColumn", [](Args& a) { deleteFrom(a, rs::aColumns); })
        .method("InsColumn", &insColumn)
        .method("AddGroup", [](Args& a) { addTo(a, rs::aGroups); })
        .method("DelGroup", [](Args& a) { deleteFrom(a, rs::aGroups); })
        .method("Margin", [](Args& a) { engine(a).margin(a.num(1, 0.2), intArg(a, 2, 1), intArg(a, 3, 1)); })
        .method("Say", [](Args& a) {
            engine(a).say(intArg(a, 1, 1), a[2], intArg(a, 3, 1), intArg(a, 4, 1),
                          intArg(a, 5, static_cast<int>(a.object().slot(rs::nRow).int64())));
        })
        .method("SayBitmap", [](Args& a) {
            // Row and column come before the file name, width and height after it. The unit is
            // inches by default and centimetres for 2.
            engine(a).sayBitmap(a.num(1, 0.2), a.num(2, 0.2), a.text(3), a.num(4, 5), a.num(5, 5), intArg(a, 6, 1));
        })
        .method("Box", [](Args& a) {
            // The third and fourth numbers are the bottom and right edges, not a height and a
            // width.
            engine(a).box(a.num(1, 0.2), a.num(2, 0.2), a.num(3, 5), a.num(4, 5), intArg(a, 5, 1), intArg(a, 6, 1));
        })
        .method("Line", [](Args& a) {
            engine(a).line(a.num(1, 0.2), a.num(2, 0.2), a.num(3, 5), a.num(4, 5), intArg(a, 5, 1), intArg(a, 6, 1));
        });
}

// All three calls are needed before a script can make a report, because create itself asks for
// TRLINE, and for TRFILE when the output is a file.
void registerReportClasses(xbase::Registry& reg) {
    defineReportClass(reg);
    definePartClasses(reg);
    defineTextFileClasses(reg);
}

}  // namespace zx::output
