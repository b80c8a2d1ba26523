// TXls: the BIFF2 spreadsheet writer as scripts see it, over XlsWriter.
#include <memory>
#include <string>

#include "common/messages_boxes.h"
#include "output/output_library.h"
#include "output/script_args.h"
#include "output/xls_writer.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

// Owns the XlsWriter on behalf of the script object. Its own handle type is what lets writerOf
// tell it from other handles by a dynamic_cast.
class XlsHandle : public xbase::Handle {
public:
    explicit XlsHandle(std::unique_ptr<XlsWriter> w) : writer(std::move(w)) {}
    std::string_view typeName() const noexcept override { return "TXLS"; }
    std::unique_ptr<XlsWriter> writer;
};

// Member indexes shared by all TXls objects, filled in when registerXlsClass declares the members.
// They are -1 before that, and no method may use them earlier.
struct Slots {
    int name = -1, file = -1, font = -1, cell = -1;
} gSlots;

XlsWriter* writerOf(Args& a) {
    const Value& v = a.object().slot(gSlots.file);
    // hFile is the number 0 before New and again after End. Neither is a pointer, so a closed
    // object has no writer and its methods can return early.
    if (!v.isPointer()) return nullptr;
    auto* h = dynamic_cast<XlsHandle*>(&v.handle());
    return h ? h->writer.get() : nullptr;
}

std::string cellText(xbase::Vm& vm, const Value& v) {
    if (v.isText()) return std::string(v.text());
    // Dates become text in the date format set in the VM at the time of writing, so changing the
    // setting between two calls changes how later cells look.
    if (v.isDate()) return xbase::formatDate(v.julian(), vm.settings().dateFormat);
    return {};
}

// Writes one value; false (with the reason) for a cell outside the sheet.
bool writeCell(xbase::Vm& vm, XlsWriter& w, int row, int col, const Value& v, const CellStyle& style, std::string& error) {
    // The position is checked before anything is written, so a refused cell leaves no partial
    // record in the file.
    if (!XlsWriter::validCell(row, col, error)) return false;
    // The whole-number test comes before the general number one: 7 is stored as an integer record
    // and 7.5 as a floating one. The cast to 16 bits relies on isInteger accepting only values
    // that fit. Swapping the two branches would store every number as floating.
    if (v.isDate() || v.isText()) w.label(row, col, style, cellText(vm, v));
    else if (v.isNumber() && XlsWriter::isInteger(v.num())) w.integer(row, col, style, static_cast<std::uint16_t>(v.num()));
    else if (v.isNumber()) w.number(row, col, style, v.num());
    else if (v.isLogical()) w.boolean(row, col, style, v.logical());
    // A value of another type, such as nil or an array, matches no branch. Its cell stays blank
    // and the call still counts as a success, so a dump goes on to the next column.
    return true;
}

// Reads five arguments in a row from `first`: borders, shading, font, alignment and format. Say
// starts at 4 and so uses 4 to 8, while SetStyle uses 1 to 5. cellDefault stands in for the
// borders alone; a missing alignment is 1 and the rest are off or 0.
CellStyle styleArgs(Args& a, int first, bool cellDefault) {
    CellStyle s;
    s.borders = a.logical(first, cellDefault);
    s.shaded = a.logical(first + 1, false);
    s.font = static_cast<int>(a.integer(first + 2, 0));
    s.align = static_cast<int>(a.integer(first + 3, 1));
    s.format = static_cast<int>(a.integer(first + 4, 0));
    return s;
}

// Answers nothing itself, so callers can write `return refuse(...)` and stop there. Cells already
// written stay in the sheet.
void refuse(Args& a, const std::string& error) { a.raiseError(xbase::gen::Bound, 0, error); }

void xlsNew(Args& a) {
    const std::string name = textArg(a, 1);
    if (name.empty()) {
        common::showMensajeErr(a.vm(), "Debe Asignar un numero al archivo a generar");
        return a.ret(Value());
    }
    // Only the text items are kept and they close up: {"0", nil, "0.00"} passes two pictures, with
    // "0.00" as the second.
    std::vector<std::string> pictures;
    if (a.isArray(2))
        for (const Value& p : a[2].array().items())
            if (p.isText()) pictures.emplace_back(p.text());
    std::string error;
    auto w = XlsWriter::create(platform::resolvePath(name), pictures, error);
    // A failure is shown to the user and answered with nil, so the script must test the result
    // before it goes on.
    if (!w) {
        common::showMensajeErr(a.vm(), error);
        return a.ret(Value());
    }
    // The slots are filled only once the writer exists, so a failed New leaves the object
    // unchanged.
    xbase::Object& o = a.object();
    o.slot(gSlots.name) = Value(name);
    // Argument 3 becomes the default for the borders of cells written by Say without a fourth
    // argument.
    o.slot(gSlots.cell) = Value(a.logical(3, false));
    o.slot(gSlots.file) = Value(xbase::Rc<xbase::Handle>(new XlsHandle(std::move(w))));
    a.ret(a.self());
}

void xlsSay(Args& a) {
    XlsWriter* w = writerOf(a);
    if (!w) return;
    const bool cellDefault = a.object().slot(gSlots.cell).logical();
    std::string error;
    // Arguments are row, column and value, then the style from argument 4. The object is answered
    // on success, so calls can be chained.
    if (!writeCell(a.vm(), *w, static_cast<int>(a.integer(1)), static_cast<int>(a.integer(2)), a[3],
                   styleArgs(a, 4, cellDefault), error))
        return refuse(a, error);
    a.ret(a.self());
}

// The title and the header of a dump; answers the next free row.
int titleAndHeader(Args& a, XlsWriter& w, const Value& title, const std::vector<Value>& header, int row, std::string& error) {
    // Here row is the last row in use, and it is raised before each write. Starting from 0 with a
    // title and a header, the title goes to row 1, the header to row 2, and 2 is answered; the
    // callers raise it again before their first data row. An empty title takes no row, nor does an
    // empty header.
    const CellStyle plain;
    if (title.isText() && !title.text().empty()) {
        if (!writeCell(a.vm(), w, ++row, 1, title, plain, error)) return -1;
    }
    if (!header.empty()) {
        ++row;
        for (std::size_t c = 0; c < header.size(); ++c)
            if (!writeCell(a.vm(), w, row, static_cast<int>(c) + 1, header[c], plain, error)) return -1;
    }
    return row;
}

void xlsWBrowse(Args& a) {
    XlsWriter* w = writerOf(a);
    if (!w) return;
    // The current work area is reached through the VM's field hook. If that hook is not a table
    // runtime, or no area is selected, the start row is answered unchanged and nothing is written.
    auto* tables = dynamic_cast<xbase::TableRuntime*>(&a.vm().fieldHook());
    xbase::rdd::WorkAreaDriver* area = tables ? tables->current() : nullptr;
    int row = static_cast<int>(a.integer(3, 0));
    if (!area) return a.ret(Value(row));
    std::vector<Value> header;
    // Field names form the header unless argument 2 is false.
    if (a.logical(2, true))
        for (int f = 1; f <= area->fieldCount(); ++f) header.emplace_back(area->fieldInfo(f).name);
    std::string error;
    row = titleAndHeader(a, *w, a[1], header, row, error);
    if (row < 0) return refuse(a, error);
    // Fields count from 1.
    for (int f = 1; f <= area->fieldCount() && f <= XlsWriter::kMaxColumns; ++f)
        w->width(f, f, area->fieldInfo(f).length * 1.2);
    const CellStyle plain;
    // Walks the whole area from the top and leaves it at its end. A script that needs its former
    // record must save the position first.
    for (area->goTop(); !area->eof(); area->skip(1)) {
        ++row;
        for (int f = 1; f <= area->fieldCount(); ++f) {
            const Value v = tables->toValue(area->getField(f), area->fieldInfo(f));
            // The width loop above stops at kMaxColumns but this one does not: a table with a
            // field or record beyond the sheet ends in a bound error, with the earlier cells
            // already written.
            if (!writeCell(a.vm(), *w, row, f, v, plain, error)) return refuse(a, error);
        }
    }
    // The last row used, which can serve as argument 3 of a following dump. With start row 0, a
    // title, a header and ten records it is 12, and the next dump begins on row 13.
    a.ret(Value(row));
}

// The size in characters of a value as shown. The caller multiplies it by 1.2, so "ABCDE" gives a
// column width of 6.
double widthOf(const Value& v) {
    if (v.isText()) return static_cast<double>(v.text().size());
    if (v.isNumber()) return static_cast<double>(xbase::formatNumber(v).size());
    return 10;  // dates, logical values and the rest
}

void xlsArray(Args& a) {
    XlsWriter* w = writerOf(a);
    if (!w) return;
    std::vector<Value> header;
    // Argument 1 holds the lines, 2 the header, 3 the title, 4 asks for fitted widths and 5 is the
    // start row. A header that is not an array is treated as none.
    if (a.isArray(2)) header = a[2].array().items();
    std::string error;
    int row = titleAndHeader(a, *w, a[3], header, static_cast<int>(a.integer(5, 0)), error);
    if (row < 0) return refuse(a, error);
    const CellStyle plain;
    bool first = true;
    if (a.isArray(1))
        for (const Value& line : a[1].array().items()) {
            // Skipped before row is raised, so an item that is not an array leaves no gap in the
            // sheet.
            if (!line.isArray()) continue;
            ++row;
            const auto& cells = line.array().items();
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (!writeCell(a.vm(), *w, row, static_cast<int>(c) + 1, cells[c], plain, error)) return refuse(a, error);
                if (first && a.logical(4)) w->width(static_cast<int>(c) + 1, static_cast<int>(c) + 1, 1.2 * widthOf(cells[c]));
            }
            // Column widths are taken from the first line that is an array. Longer values further
            // down do not widen a column.
            first = false;
        }
    a.ret(Value(row));
}

void xlsEnd(Args& a) {
    XlsWriter* w = writerOf(a);
    if (!w) return a.ret(Value(false));
    const bool ok = w->close();
    // Copied before the slot is reset, because dropping the handle can destroy the writer that
    // holds the text.
    const std::string error = w->error();
    // Back to the initial 0 whether or not the close worked, so a second End answers false instead
    // of closing twice.
    a.object().slot(gSlots.file) = Value(0);
    if (!ok) return a.raiseError(xbase::gen::Write, 0, error);
    a.ret(Value(true));
}

}  // namespace

void registerXlsClass(xbase::Registry& reg) {
    // Uses the same test as writeCell, so a script can find out whether a number would be stored
    // as an integer record.
    reg.add("ISINTEGER", [](Args& a) { a.ret(Value(a.isNumber(1) && XlsWriter::isInteger(a.num(1)))); });
    xbase::ClassBuilder b = reg.defineClass("TXls");
    // Each declaration passes the address of its entry in gSlots, which is how the methods above
    // learn the indexes.
    b.data("cName", Value(""), &gSlots.name)
        .data("hFile", Value(0), &gSlots.file)
        .data("aFont", Value(), &gSlots.font)
        .data("lCell", Value(false), &gSlots.cell);
    b.method("New", &xlsNew)
        .method("Say", &xlsSay)
        .method("Notes", [](Args& a) {
            XlsWriter* w = writerOf(a);
            if (!w) return;
            std::string error;
            const int row = static_cast<int>(a.integer(1)), col = static_cast<int>(a.integer(2));
            if (!XlsWriter::validCell(row, col, error)) return refuse(a, error);
            // A third argument that is not text writes an empty note.
            w->note(row, col, a.isText(3) ? a.text(3) : std::string_view());
        })
        .method("Height", [](Args& a) {
            XlsWriter* w = writerOf(a);
            if (!w || !a.isNumber(2)) return;
            std::string error;
            const int row = static_cast<int>(a.integer(1));
            // Only the row matters here, so column 1 is passed as one that is in range; Width does
            // the reverse with row 1.
            if (!XlsWriter::validCell(row, 1, error)) return refuse(a, error);
            w->height(row, a.num(2));
        })
        .method("Width", [](Args& a) {
            XlsWriter* w = writerOf(a);
            if (!w || !a.isNumber(2)) return;
            std::string error;
            const int col = static_cast<int>(a.integer(1));
            if (!XlsWriter::validCell(1, col, error)) return refuse(a, error);
            w->width(col, col, a.num(2));
        })
        .method("WidthTo", [](Args& a) {
            XlsWriter* w = writerOf(a);
            if (!w || !a.isNumber(3)) return;
            std::string error;
            const int first = static_cast<int>(a.integer(1)), last = static_cast<int>(a.integer(2));
            // Both ends are checked before the range is written, and the error names the first one
            // that fails.
            if (!XlsWriter::validCell(1, first, error) || !XlsWriter::validCell(1, last, error)) return refuse(a, error);
            w->width(first, last, a.num(3));
        })
        .method("WBrowse", &xlsWBrowse)
        .method("_ARRAY", &xlsArray)
        .method("End", &xlsEnd)
        .method("SetStyle", [](Args& a) { a.ret(Value(XlsWriter::styleBytes(styleArgs(a, 1, false)))); })
        .method("_setpos", [](Args& a) {
            a.ret(Value(XlsWriter::positionBytes(static_cast<int>(a.integer(1, 1)), static_cast<int>(a.integer(2, 1)))));
        })
        .method("Write", [](Args& a) {
            XlsWriter* w = writerOf(a);
            if (!w || !a.isText(1)) return;
            std::string_view bytes = a.text(1);
            // A negative count is raised to 0 and substr stops at the end of the text: for
            // "ABCDE", 3 writes "ABC", -1 writes nothing and 10 writes all five bytes.
            if (a.isNumber(2)) bytes = bytes.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(2))));
            w->raw(bytes);
        });
}

}  // namespace zx::output
