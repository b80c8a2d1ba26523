// The script functions of the line-oriented PDF layer.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "output/output_library.h"
#include "output/pdf_layer.h"
#include "output/script_args.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Value;

namespace {


// Anything but an array gives an empty list, which the layer takes as nothing to write.
std::vector<std::string> texts(const Value& v) {
    std::vector<std::string> out;
    if (v.isArray())
        for (const Value& item : v.array().items()) out.push_back(textOf(item));
    return out;
}
// An item that is not a number becomes 0 instead of being dropped, so widths and positions keep
// the same index as the texts they belong to.
std::vector<double> numbers(const Value& v) {
    std::vector<double> out;
    if (v.isArray())
        for (const Value& item : v.array().items()) out.push_back(item.isNumber() ? item.num() : 0);
    return out;
}

// Omitted numbers stay empty and let the layer choose its fallback. An empty file name fails
// before the layer is touched, so a document already open stays open. The error text is not passed
// on; scripts see only the failure.
bool openLayer(Args& a, bool writerMargins, bool limitTop) {
    PdfLayer::Opening o;
    o.file = textArg(a, 1);
    o.unit = optNum(a, 2);
    o.height = optNum(a, 3);
    o.width = optNum(a, 4);
    o.left = optNum(a, 5);
    o.bottom = optNum(a, 6);
    std::string error;
    return !o.file.empty() && pdfLayer(a.vm()).open(o, writerMargins, limitTop, error);
}

// Answers 1 or 0 where HB_PDFNEW answers a logical. The writer is certain to exist after a
// successful openLayer, so the document info can be set at once; array items that are absent count
// as empty strings.
void fnPdfNew(Args& a) {
    if (!openLayer(a, false, true)) return a.ret(Value(0));
    if (a.isArray(9)) {
        const auto& info = a[9].array().items();
        const auto item = [&](std::size_t i) { return i < info.size() ? textOf(info[i]) : std::string(); };
        pdfLayer(a.vm()).writer()->info(item(0), item(4), item(1), item(3));
    }
    a.ret(Value(1));
}

void fnNewPage(Args& a) {
    std::string error;
    // A false result without a message means no document is open, and the script carries on; a
    // message, as from a failed image, becomes a script error.
    if (!pdfLayer(a.vm()).newPage(textArg(a, 1), textArg(a, 2), error) && !error.empty())
        return a.raiseError(xbase::gen::Open, 0, error);
}

void fnPlaceImage(Args& a) {
    std::string error;
    // As in fnNewPage, only a failure with a message raises an error; a missing document or a
    // percentage of zero or less passes silently.
    if (!pdfLayer(a.vm()).placeImage(textArg(a, 1), a.num(2), a.num(3), optNum(a, 4), error) && !error.empty())
        return a.raiseError(xbase::gen::Open, 0, error);
}

void fnWriteTable(Args& a) {
    std::vector<std::vector<std::string>> rows;
    if (a.isArray(3))
        for (const Value& row : a[3].array().items())
            if (row.isArray()) {
                std::vector<std::string> cells;
                for (const Value& cell : row.array().items()) cells.push_back(textOf(cell));
                rows.push_back(std::move(cells));
            }
    pdfLayer(a.vm()).table(a.num(1), a.num(2), rows, numbers(a[4]), a.num(5), static_cast<int>(a.integer(6)));
}

void fnDrawPage(Args& a) {
    const Value block = a[2];
    xbase::Vm& vm = a.vm();
    std::function<void()> onNew;
    // The lambda holds its own copy of the block but refers to the vm, which is fine because
    // drawPage uses it only during this call. Without a block onNew stays empty, and drawPage
    // tests for that.
    if (block.isBlock()) onNew = [&vm, block] { vm.eval(block); };
    pdfLayer(a.vm()).drawPage(texts(a[1]), onNew);
}

// Calls the writer's switch given as a member pointer and hands its result to the script; false
// when no document is open.
template <class F>
void setSwitch(Args& a, F pick) {
    PdfWriter* w = pdfLayer(a.vm()).writer();
    if (!w) return a.ret(Value(false));
    a.ret(Value((w->*pick)(a.logical(1))));
}

}  // namespace

void registerPdfLayerFunctions(xbase::Registry& reg) {
    reg.add("HB_PDFNEW", [](Args& a) { a.ret(Value(openLayer(a, true, false))); });
    reg.add("PDFNEW", &fnPdfNew);
    reg.add("HB_PDFNEWPAGE", &fnNewPage);
    reg.add("HB_PDFWRITETEXT", [](Args& a) { pdfLayer(a.vm()).writeLine(textArg(a, 1), 0, pdfLayer(a.vm()).state().unit); });
    reg.add("HB_PDFWRITEBOLDTEXT", [](Args& a) { pdfLayer(a.vm()).writeLine(textArg(a, 1), 1, pdfLayer(a.vm()).state().unit); });
    // The size is fixed at 15, but the baseline still falls by the normal step, 10 unless the
    // document was opened with another unit.
    reg.add("HB_PDFWRITETEXTBOLD1", [](Args& a) { pdfLayer(a.vm()).writeLine(textArg(a, 1), 1, 15); });
    reg.add("PDFWRITETEXTAT", [](Args& a) { pdfLayer(a.vm()).writeAt(textArg(a, 1), optNum(a, 2), a.num(3)); });
    reg.add("PDFSTARTPAGE", [](Args& a) { pdfLayer(a.vm()).startPage(texts(a[1]), a.logical(2)); });
    reg.add("PDFDRAWPAGE", &fnDrawPage);
    reg.add("PDFWRITETABLE", &fnWriteTable);
    reg.add("PDFHR", [](Args& a) { pdfLayer(a.vm()).rule(optNum(a, 1), optNum(a, 2)); });
    // Moves the baseline without checking the bottom margin; the next written line makes the page
    // break if one is due.
    reg.add("PDFNEWLINE", [](Args& a) { pdfLayer(a.vm()).newLine(); });
    reg.add("PDFENDPAGE", [](Args& a) { pdfLayer(a.vm()).endPage(); });
    reg.add("HB_PDFENDPAGE", [](Args& a) { pdfLayer(a.vm()).endPage(); });
    reg.add("HB_PDFCLOSE", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).close(false))); });
    reg.add("PDFEND", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).close(true))); });
    reg.add("PDFPAGENUMBER", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).state().pageNumber)); });
    // Lines used so far, counted from the top: with topY 800 and unit 10, a baseline at 770 gives
    // 80 - 77 = 3. A 15-point heading makes it fractional.
    reg.add("PDFCURRENTLINE", [](Args& a) {
        const auto& st = pdfLayer(a.vm()).state();
        a.ret(Value(st.maxLines() - st.currentY / st.unit));
    });
    reg.add("PDFMAXLINES", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).state().maxLines())); });
    reg.add("PDFMAXCOLS", [](Args& a) {
        const auto& st = pdfLayer(a.vm()).state();
        a.ret(Value((st.pageHeight - 2 * st.left) / st.unit));
    });
    // The inverse of GRAPHROWTOPOINT: with topY 800 and unit 10, point 750 is row 5 and row 5 is
    // point 750. ROWTOPOINT only converts a length, so 5 gives 50.
    reg.add("POINTTOROW", [](Args& a) {
        const auto& st = pdfLayer(a.vm()).state();
        a.ret(Value(st.maxLines() - a.num(1) / st.unit));
    });
    reg.add("ROWTOPOINT", [](Args& a) { a.ret(Value(a.num(1) * pdfLayer(a.vm()).state().unit)); });
    reg.add("GRAPHROWTOPOINT", [](Args& a) {
        const auto& st = pdfLayer(a.vm()).state();
        a.ret(Value(st.topY - a.num(1) * st.unit));
    });
    // Turns a distance from topY into a height and back again: 50 gives 750, and 750 gives 50.
    reg.add("INVERTY", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).state().topY - a.num(1))); });
    reg.add("PDFPLACEIMAGE", &fnPlaceImage);
    reg.add("PDFSETUNDERLINE", [](Args& a) { setSwitch(a, &PdfWriter::setUnderline); });
    reg.add("PDFSETOVERLINE", [](Args& a) { setSwitch(a, &PdfWriter::setOverline); });
    // Affects where newPage puts its image and where a rule ends, not the page orientation.
    // Closing a document clears it.
    reg.add("HB_SETLANDSCAPE", [](Args& a) { pdfLayer(a.vm()).state().landscape = a.logical(1); });
    reg.add("PDFCOMPLEVEL", [](Args& a) {
        if (PdfWriter* w = pdfLayer(a.vm()).writer()) w->compLevel(static_cast<int>(a.integer(1)));
    });
    // This and PDFTEXTCOLOR make the same writer call, so whichever ran last sets the colour for
    // both.
    reg.add("PDFBOXCOLOR", [](Args& a) { pdfLayer(a.vm()).color(a.num(1), a.num(2), a.num(3)); });
    reg.add("PDFTEXTCOLOR", [](Args& a) { pdfLayer(a.vm()).color(a.num(1), a.num(2), a.num(3)); });
    reg.add("SETBOX", [](Args& a) { pdfLayer(a.vm()).box(a.num(1), a.num(2), a.num(3), a.num(4)); });
    reg.add("PDFTEXTBOXED2", [](Args& a) {
        pdfLayer(a.vm()).textBoxes(texts(a[1]), numbers(a[2]), numbers(a[3]), a.logical(4), a.logical(5));
    });
    // Measures in the font current at the time, whereas PDFTEXTBOXED2 selects its own first.
    reg.add("PDFMAXBOXSIZE", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).boxHeight(texts(a[1]), numbers(a[2])))); });
    // The text lives in the layer's state and needs no open document; HB_PDFCLOSE keeps it, PDFEND
    // clears it.
    reg.add("SETTEXT", [](Args& a) { pdfLayer(a.vm()).state().text = textArg(a, 1); });
    reg.add("GETTEXT", [](Args& a) { a.ret(Value(pdfLayer(a.vm()).state().text)); });
    // Uses only the second argument and cuts it towards zero: 2.7 gives 2, -2.7 gives -2.
    reg.add("CALCDATA", [](Args& a) { a.ret(Value::integer(static_cast<std::int64_t>(std::trunc(a.num(2))))); });
}

}  // namespace zx::output
