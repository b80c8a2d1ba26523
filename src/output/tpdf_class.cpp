// TPdf: the PDF writer as scripts see it. The writer itself is PdfWriter;
// the object carries it in a handle and answers the writer's messages.
#include <memory>
#include <string>

#include "output/output_library.h"
#include "output/pdf_writer.h"
#include "output/script_args.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/registry.h"

namespace zx::output {

using xbase::Args;
using xbase::Value;

namespace {

// Lets a script value own a PdfWriter. The object's slot refers to the handle by reference count,
// so the writer lives until the last reference goes, which is normally when Pdfclose or another
// New replaces the slot.
class WriterHandle : public xbase::Handle {
public:
    explicit WriterHandle(std::unique_ptr<PdfWriter> w) : writer(std::move(w)) {}
    std::string_view typeName() const noexcept override { return "TPDF"; }
    std::unique_ptr<PdfWriter> writer;
};

// Index of the hWriter member, shared by every TPdf object. It is -1 until defineTPdf hands its
// address to the class builder, so writerOf depends on that registration having run.
int gWriterSlot = -1;

// The object's writer; null before New succeeded and after Pdfclose.
PdfWriter* writerOf(Args& a) {
    const Value& v = a.object().slot(gWriterSlot);
    // hWriter is a plain data member that starts as nil, so its content is tested before handle()
    // is called. The cast below then rejects a handle that belongs to another class, such as a
    // spreadsheet's.
    if (!v.isPointer()) return nullptr;
    auto* h = dynamic_cast<WriterHandle*>(&v.handle());
    return h ? h->writer.get() : nullptr;
}

// A method that works on the writer; on a closed (or never opened) object
// it does nothing and answers nil.
template <class F>
auto withWriter(F f) {
    // The returned lambda is kept by the registry after withWriter has ended, so f is captured by
    // value. The writer is looked up on each call, never stored, which is why a method called
    // after Pdfclose finds none.
    return [f](Args& a) {
        if (PdfWriter* w = writerOf(a)) f(a, *w);
    };
}

Value num(double v) { return Value(v); }

// The order of the pushes is what scripts depend on, since an array has only positions: width is
// first, the palette is ninth and its length tenth. A new value can only go at the end without
// moving the others.
Value imageArray(const ImageInfo& i) {
    auto arr = xbase::Array::make();
    arr->push(Value(i.width));
    arr->push(Value(i.height));
    arr->push(Value(i.xResolution));
    arr->push(Value(i.yResolution));
    arr->push(Value(i.bits));
    // Offset and lengths are cast to a signed 64-bit integer and stored through Value::integer, so
    // they stay whole numbers.
    arr->push(Value::integer(static_cast<std::int64_t>(i.dataOffset())));
    arr->push(Value::integer(static_cast<std::int64_t>(i.dataLength())));
    arr->push(Value(i.colorKind));
    arr->push(Value(i.palette));
    arr->push(Value::integer(static_cast<std::int64_t>(i.palette.size())));
    return Value(arr);
}

// aReport: the writer's state in its forty places, read when asked.
Value reportArray(const PdfWriter& w) {
    // All forty places are made up front because the code below assigns by index, up to 39.
    // Indexes 10, 11 and 22 to 38 are not assigned and keep what make() gave them. Index n here is
    // place n + 1 for a script, so fontSize at index 1 is aReport[2].
    auto arr = xbase::Array::make(40);
    auto& it = arr->items();
    it[0] = Value(w.fontNumber());
    it[1] = num(w.fontSize());
    it[2] = num(w.lpi());
    it[3] = Value(w.pageType());
    it[4] = Value(w.orientation());
    it[5] = num(w.pageWidth());
    it[6] = num(w.pageHeight());
    it[7] = num(w.resolution());
    it[8] = Value(w.pageCount());
    it[9] = num(w.defaultRow());
    it[12] = Value(w.content());
    it[13] = Value(w.lastObject());
    it[14] = Value::integer(static_cast<std::int64_t>(w.bytesWritten()));
    // The font names are copied into a new array on each read, so a script that changes its copy
    // does not touch the writer's table.
    auto names = xbase::Array::make();
    for (const char* n : PdfWriter::kFontNames) names->push(Value(n));
    it[15] = Value(names);
    it[16] = Value(w.automaticMargins());
    // A fixed value with no writer state behind it; it holds the place so that the later ones keep
    // their positions.
    it[17] = Value(false);
    it[18] = Value(w.lastAllocated());
    it[19] = num(w.topMargin());
    it[20] = num(w.leftMargin());
    it[21] = num(w.bottomMargin());
    it[39] = Value(w.compressionLevel());
    return Value(arr);
}

void pdfNew(Args& a) {
    const std::string name = textArg(a, 1);
    std::string error;
    std::unique_ptr<PdfWriter> w;
    // An empty or non-text name never reaches create, so it ends like a failed creation: w stays
    // null.
    if (!name.empty())
        w = PdfWriter::create(platform::resolvePath(name), a.num(2, 200), a.num(3, 842), a.num(4, 595), &error);
    // Failure is answered with nil and no error is raised, so the script has to test the result of
    // New. The slot is left as it was; an object that already had a writer keeps it.
    if (!w) return a.ret(Value());
    // Storing the new handle drops the object's reference to an earlier one. The object answers
    // itself, so New can be used in a chained expression.
    a.object().slot(gWriterSlot) = Value(xbase::Rc<xbase::Handle>(new WriterHandle(std::move(w))));
    a.ret(a.self());
}

void pdfNewPage(Args& a) {
    PdfWriter* w = writerOf(a);
    if (!w) return;
    // The optional fields stay empty for arguments that were not given, which lets newPage tell
    // "not given" from a real value such as 0. fontStyle is not read through optNum: it is set
    // only for a number and otherwise keeps the default of NewPage.
    PdfWriter::NewPage p;
    p.pageType = optText(a, 1);
    p.orientation = optText(a, 2);
    p.lpi = optNum(a, 3);
    p.fontName = optText(a, 4);
    if (a.isNumber(5)) p.fontStyle = static_cast<int>(a.integer(5));
    p.fontSize = optNum(a, 6);
    a.ret(Value(w->newPage(p)));
}

void pdfClose(Args& a) {
    PdfWriter* w = writerOf(a);
    if (!w) return a.ret(Value(false));
    // The order matters: close, take a copy of the error text, then clear the slot. Clearing it
    // can destroy the writer, and w must not be used after that.
    const bool ok = w->close();
    const std::string error = w->error();
    // The slot is cleared after a failed close too. A second Pdfclose then answers false, and the
    // other writer methods do nothing.
    a.object().slot(gWriterSlot) = Value();
    // The error is raised last, when the object is already detached from its writer, so a script
    // that recovers from it finds the object closed.
    if (!ok) return a.raiseError(xbase::gen::Write, 0, error);
    a.ret(Value(true));
}

void pdfImage(Args& a) {
    PdfWriter* w = writerOf(a);
    if (!w) return;
    // Arguments 2 to 5 are row, column, width and height, and 7 and 8 are the scales; argument 6
    // is not read. Only the row is optional here, so the writer can tell a missing row from row 0.
    PdfWriter::Placement at;
    at.row = optNum(a, 2);
    at.col = a.num(3);
    at.width = a.num(4);
    at.height = a.num(5);
    at.scaleX = a.num(7);
    at.scaleY = a.num(8);
    std::string error;
    // An image that cannot be placed raises an open error with the writer's reason, unlike
    // Pdfimageinfo, which answers an empty array.
    if (!w->image(textArg(a, 1), at, error)) return a.raiseError(xbase::gen::Open, 0, error);
    a.ret(Value(true));
}

}  // namespace

void defineTPdf(xbase::Registry& reg) {
    xbase::ClassBuilder b = reg.defineClass("TPdf");
    // Must be declared with the address of gWriterSlot, as every method that works on the writer
    // finds it through that index.
    b.data("hWriter", Value(), &gWriterSlot);
    b.method("New", &pdfNew)
        .method("aReport", [](Args& a) {
            // Each read of aReport builds a new array from the present state. Assigning to one of
            // its elements does not change the writer, and an array kept from before does not
            // follow later changes.
            if (PdfWriter* w = writerOf(a)) a.ret(reportArray(*w));
        })
        .method("Pdfnewpage", &pdfNewPage)
        .method("Pdfclosepage", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.closePage())); }))
        .method("Pdfclose", &pdfClose)
        .method("Pdfpagesize", withWriter([](Args& a, PdfWriter& w) { w.pageSize(textArg(a, 1)); }))
        .method("Pdfpageorient", withWriter([](Args& a, PdfWriter& w) { w.pageOrient(textArg(a, 1, "P")); }))
        .method("Pdfsetlpi", withWriter([](Args& a, PdfWriter& w) { w.setLpi(a.num(1, 6)); }))
        .method("Getpagetype", [](Args& a) { a.ret(Value(pageTypeOf(a.num(1), a.num(2)))); })
        .method("Pdfsetfont", withWriter([](Args& a, PdfWriter& w) {
            // Without arguments this selects Times, style 0, size 10.
            w.setFont(textArg(a, 1, "Times"), static_cast<int>(a.integer(2, 0)), a.num(3, 10));
        }))
        .method("Pdfgetfontinfo", withWriter([](Args& a, PdfWriter& w) {
            // The comparison ignores case, so "name" and "Name" both ask for the family. Any other
            // argument, or none, asks for the style.
            if (a.isText(1) && platform::cp1252Upper(a.text(1)) == "NAME") return a.ret(Value(w.fontFamily()));
            a.ret(Value(w.fontStyle()));
        }))
        .method("Pdfmargins", withWriter([](Args& a, PdfWriter& w) {
            // A margin left out is passed with its present value: Pdfmargins(30) sends 30 for the
            // top and the current left and bottom margins.
            w.margins(a.num(1, w.topMargin()), a.num(2, w.leftMargin()), a.num(3, w.bottomMargin()));
        }))
        .method("Settop", withWriter([](Args& a, PdfWriter& w) { w.setTop(a.num(1)); }))
        .method("Setleft", withWriter([](Args& a, PdfWriter& w) { w.setLeft(a.num(1)); }))
        .method("Setbottom", withWriter([](Args& a, PdfWriter& w) { w.setBottom(a.num(1)); }))
        .method("Pdfdrawheader", withWriter([](Args&, PdfWriter& w) { w.drawHeader(); }))
        .method("Pdfatsay", withWriter([](Args& a, PdfWriter& w) { w.atSay(textArg(a, 1), optNum(a, 2), a.num(3)); }))
        .method("Pdfstringb", [](Args& a) { a.ret(Value(pdfEscape(textArg(a, 1)))); })
        .method("Pdfpagenum", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.pageNumber(static_cast<int>(a.integer(1))))); }))
        .method("Setunderline", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.setUnderline(a.logical(1)))); }))
        .method("Setoverline", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.setOverline(a.logical(1)))); }))
        .method("Pdfunder", withWriter([](Args& a, PdfWriter& w) { w.under(textArg(a, 1), a.num(3), a.num(4)); }))
        .method("Pdfover", withWriter([](Args& a, PdfWriter& w) { w.over(textArg(a, 1), a.num(3), a.num(4)); }))
        .method("Pdf_Str_Width", withWriter([](Args& a, PdfWriter& w) {
            // The size is argument 4, or the current font size when it is missing; arguments 2 and
            // 3 are not read.
            a.ret(Value(w.stringWidth(textArg(a, 1), a.num(4, w.fontSize()))));
        }))
        .method("Pdfmoveto", withWriter([](Args& a, PdfWriter& w) { w.moveTo(a.num(1), a.num(2)); }))
        .method("Pdflineto", withWriter([](Args& a, PdfWriter& w) { w.lineTo(a.num(1), a.num(2)); }))
        .method("Pdf_Rect", withWriter([](Args& a, PdfWriter& w) { w.rect(a.num(1), a.num(2), a.num(3), a.num(4)); }))
        .method("Pdf_Stroke", withWriter([](Args&, PdfWriter& w) { w.stroke(); }))
        .method("Pdfclosepath", withWriter([](Args&, PdfWriter& w) { w.closePath(); }))
        .method("Pdfendpath", withWriter([](Args&, PdfWriter& w) { w.endPath(); }))
        .method("Pdfcurveto", withWriter([](Args& a, PdfWriter& w) {
            w.curveTo(a.num(1), a.num(2), a.num(3), a.num(4), a.num(5), a.num(6));
        }))
        .method("Pdfsetlinewidth", withWriter([](Args& a, PdfWriter& w) { w.setLineWidth(a.num(1)); }))
        .method("Pdfsetlinecap", withWriter([](Args& a, PdfWriter& w) { w.setLineCap(a.num(1)); }))
        .method("Pdfsetdash", withWriter([](Args& a, PdfWriter& w) { w.setDash(a.num(1), a.num(2)); }))
        .method("Pdfsave", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.save(a.logical(1, true)))); }))
        .method("Pdfrestore", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.restore(a.logical(1, true)))); }))
        .method("Pdfsetrgbcolor", withWriter([](Args& a, PdfWriter& w) { w.setRgbColor(a.num(1), a.num(2), a.num(3)); }))
        .method("PDF_setrgbcolor_fill", withWriter([](Args& a, PdfWriter& w) { w.setRgbFill(a.num(1), a.num(2), a.num(3)); }))
        .method("Pdfscale", withWriter([](Args& a, PdfWriter& w) { a.ret(Value(w.scale(a.num(1), a.num(2), a.logical(3, true)))); }))
        .method("Pdftranslate", withWriter([](Args& a, PdfWriter& w) { w.translate(a.num(1), a.num(2)); }))
        .method("Pdfrotate", withWriter([](Args& a, PdfWriter& w) { w.rotate(a.num(1)); }))
        .method("Pdfimage", &pdfImage)
        .method("Pdfimageinfo", withWriter([](Args& a, PdfWriter& w) {
            ImageInfo info;
            std::string error;
            // The condition runs first, so info is filled before imageArray reads it. When the
            // image cannot be read the reason is dropped and the array is empty; scripts should
            // check its length before using an element.
            a.ret(w.imageInfo(textArg(a, 1), info, error) ? imageArray(info) : Value(xbase::Array::make()));
        }))
        .method("Pdfcomplevel", withWriter([](Args& a, PdfWriter& w) { w.compLevel(static_cast<int>(a.integer(1))); }))
        .method("Pdfinfo", withWriter([](Args& a, PdfWriter& w) {
            // Arguments that are not text become empty texts through textArg, so info() receives
            // four texts in every case.
            w.info(textArg(a, 1), textArg(a, 2), textArg(a, 3), textArg(a, 4));
        }));
}

}  // namespace zx::output
