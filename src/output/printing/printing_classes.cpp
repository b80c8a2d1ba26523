/*
 * Connects scripts to page printing: a printer object holds a PageDevice, and a grid is printed by
 * building a report over its columns. The print commands share one current job, kept in a hidden
 * variable of the VM: printBegin stores it, the page commands send messages to it, and printEnd
 * clears it before showing a metafile job's pages or ending a printer job. gridPrint publishes its
 * grid in a second hidden variable, because the report's code blocks are compiled from text and
 * reach the cells through __ZXBRWCELL. That function and linesPerColumn must both split text with
 * printedLines, or lines would be lost.
 */
#include "output/printing/printing_classes.h"

#include <algorithm>
#include <vector>

#include <QApplication>

#include "common/printer_list.h"
#include "kit/grid_control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/qt_text.h"
#include "kit/resource_module.h"
#include "output/printing/page_device.h"
#include "output/printing/preview_window.h"
#include "output/printing/printing_state.h"
#include "output/report/report_device.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Value;
using namespace zx::platform::literals;

namespace {

// Null when the object's device is of another kind, so callers test the result before using it.
PageDevice* pageDeviceOf(const Value& object) { return dynamic_cast<PageDevice*>(deviceOf(object)); }
PageDevice* selfPage(Args& a) { return pageDeviceOf(a.self()); }

// TPrinter():New(cDocument, lUser, lMeta, cModel)
void printerNew(Args& a) {
    const std::string document = a.isText(1) ? std::string(a.text(1)) : std::string();
    const bool meta = a.logical(3, false);
    auto device = std::make_unique<PageDevice>(meta ? PageDevice::Mode::Metafile : PageDevice::Mode::Printer,
                                               document, printingState(a.vm()).printToFile);
    // attachDevice takes the ownership, so a plain pointer is kept for the setup step that
    // follows.
    PageDevice* raw = device.get();
    attachDevice(a.object(), std::move(device));
    // Setup runs only for a printer that did open. When it returns false the device is ended at
    // once, but New still returns the object.
    if (!meta && a.logical(2, false) && raw->isOpen() && !raw->setup()) raw->end();
    a.ret(a.self());
}

void killPreview(Args& a) {
    if (PreviewWindow* w = openPreview(a.vm())) {
        w->close();
        // The guarded pointer is read again after close(): if closing already destroyed the window
        // it is null, and deleting null does nothing. Deleting here, not later from the event
        // loop, lets printEnd call RPREVIEW straight afterwards.
        delete printingState(a.vm()).preview.data();
    }
    a.ret(Value());
}

// RPREVIEW(oDevice): the recorded pages of a preview device in the window.
void rPreview(Args& a) {
    // False stands as the result for each early return below; only a window that was made turns it
    // into true.
    a.ret(Value(false));
    PageDevice* d = pageDeviceOf(a[1]);
    if (!d || !d->isMetafile()) return;
    if (openPreview(a.vm())) {
        kit::prompter().info(std::string("Ya existe una Ventana de Previsualización"_w), "Atención"_w);
        return;
    }
    auto library = kit::ResourceModule::load("glimra32.dll");
    if (!library) {
        kit::prompter().stop("Glimra32.dll not found", "Error");
        return;
    }
    // The list is copied before the device releases its pages. The window then takes the files
    // over and removes them when it goes.
    std::vector<std::filesystem::path> pages = d->pageFiles();
    d->releasePages();
    auto* w = new PreviewWindow(library, std::move(pages), d->pageFolder(),
                                QString::fromStdString(platform::cp1252ToUtf8(d->document())), a.vm());
    printingState(a.vm()).preview = w;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) w->show();
    a.ret(Value(true));
}

// The job of the print commands (PRINT ... PAGE ... ENDPAGE ... ENDPRINT),
// kept in the VM's hidden variable so that each program has its own.
constexpr std::string_view kJobVar = "__oZxPrn";

// Nil outside a job, which makes the page commands and PrintEnd do nothing.
Value currentJob(xbase::Vm& vm) {
    xbase::Symbol& s = *vm.symbol(kJobVar);
    return vm.memvars().exists(s) ? vm.memvars().get(s) : Value();
}

// PrintBegin(cDocument, lUser, lPreview, xModel): a printer object, current
// for the commands that follow.
void printBegin(Args& a) {
    xbase::Vm& vm = a.vm();
    // The preview flag becomes New's lMeta, which selects Metafile mode and skips the setup step;
    // without it the job goes to the printer.
    const Value printer = vm.send(vm.call("TPRINTER"), "New", {a[1], a[2], Value(a.logical(3, false)), a[4]});
    vm.memvars().declarePublic(*vm.symbol(kJobVar), printer);
    a.ret(printer);
}

void pageWork(Args& a, bool start) {
    const Value job = currentJob(a.vm());
    // Sent as a message instead of calling the device, so that a DeviceError is turned into the
    // program's write error by the device protocol.
    if (job.isObject()) a.vm().send(job, start ? "StartPage" : "EndPage");
}

// PrintEnd(): the preview shows its pages; the printer ends its job.
void printEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value job = currentJob(vm);
    // The job stops being the current one before any output is finished, so an error raised below
    // does not leave it behind for later commands.
    vm.memvars().declarePublic(*vm.symbol(kJobVar), Value());
    PageDevice* d = pageDeviceOf(job);
    if (!d) return;
    if (d->isMetafile()) {
        // The page is ended first because RPREVIEW reads the list of page files. KILLPREVIEW must
        // also come before it, since RPREVIEW refuses to work while another preview is open.
        d->endPage();
        vm.call("KILLPREVIEW");
        vm.call("RPREVIEW", {job});
    } else {
        vm.send(job, "End");
    }
}

// The report lines of a grid cell's text: one for each line of the text, a
// line longer than a report line cut into pieces of that length.
constexpr std::size_t kCellLineWidth = 250;

// The pieces are views into `text`, which must outlive them. A line of 600 characters gives pieces
// of 250, 250 and 100; "a\r\n" gives "a" and an empty line, because a final line end opens one
// more line.
std::vector<std::string_view> printedLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        std::size_t end = text.find('\n', from);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The body runs before the test so that an empty line still gives one empty piece; empty
        // text therefore counts as one line, not none.
        do {
            out.push_back(line.substr(0, kCellLineWidth));
            line.remove_prefix(std::min(line.size(), kCellLineWidth));
        } while (!line.empty());
        if (last) break;
        from = end + 1;
    }
    return out;
}

// How many report lines each shown column needs: the most any of the
// grid's rows has in that column. The grid's row is kept.
std::vector<std::size_t> linesPerColumn(kit::GridControl& g, const std::vector<Value>& shown) {
    // Each column starts at one line, so a grid without rows still gets a data block for each
    // column.
    std::vector<std::size_t> lines(shown.size(), 1);
    kit::RowKeeper keep(g.source());
    g.source().goTop();
    if (g.source().eof()) return lines;
    // All the rows are read before printing, because a report column's number of data lines is
    // fixed when the column is built. The walk ends when a skip moves by anything other than one
    // row.
    do {
        for (std::size_t i = 0; i < shown.size(); ++i)
            lines[i] = std::max(lines[i], printedLines(g.cellText(shown[i])).size());
    } while (keep.skip(1) == 1);
    return lines;
}

// The result is placed in source text that is compiled as a macro. A double quote would end the
// literal early, so it becomes a single one: 5" pipe is written as "5' pipe".
std::string textLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? '\'' : c;
    return out + "\"";
}

// TXBrowse:Print(lPreview, lModal, cTitle): the visible columns through the
// report engine, the rows of an array grid from the first, those of a
// table from its top, the table's place kept.
void gridPrint(Args& a) {
    a.ret(Value(false));
    auto* g = dynamic_cast<kit::GridControl*>(kit::peerOf(a.self()));
    if (!g) return;
    xbase::Vm& vm = a.vm();
    const bool preview = a.logical(1, true);
    std::string title = a.isText(3) ? std::string(a.text(3)) : std::string();
    if (title.empty()) {
        // Without a title argument the caption of the owner window serves, and "No Title" when
        // that is missing or empty too.
        const Value owner = a.object().slot(kit::slot::win::oWnd);
        if (owner.isObject()) {
            const Value caption = vm.send(owner, "cCaption");
            if (caption.isText()) title = caption.text();
        }
    }
    if (title.empty()) title = "No Title";
    const std::vector<Value> shown = g->shownColumns();
    if (shown.empty()) return;
    xbase::Object& o = a.object();
    const Value rows = o.slot(kit::slot::brw::aArrayData);
    const Value alias = o.slot(kit::slot::brw::cAlias);
    // An alias wins over array data. This choice selects one of three ways to walk the rows: array
    // index, work area, or the grid's own blocks when there is neither.
    const bool array = rows.isArray() && !(alias.isText() && !alias.text().empty());
    const Value savedAt = o.slot(kit::slot::brw::nArrayAt);
    const std::vector<std::size_t> lines = linesPerColumn(*g, shown);
    // Public because the blocks compiled below name this variable and are evaluated while the
    // report runs, when this function's locals are out of their reach.
    vm.memvars().declarePublic(*vm.symbol("__oZxBrw"), a.self());
    const std::string heading = "{|| " + textLiteral("*** " + title + " ***") + "}";
    // The header parts are blocks, so they are evaluated as the report plays: on page 7 the second
    // gives "#: " followed by the 7 padded to three places. The two flags are opposites: .F., .T.
    // for a preview and .T., .F. without one.
    Value report = vm.evalMacro("TReport():New({" + heading +
                                "}, {{|| DTOC(DATE()) + '-' + LEFT(TIME(), 5)}, {|| '#: ' + STR(__ZXRPTPAGE(), 3)}},,,, "
                                ".F.,,, " + std::string(preview ? ".F., .T." : ".T., .F.") + ",,, " + textLiteral(title) +
                                ", 'CENTER', 'RIGHT')");
    if (!report.isObject()) return;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string header(shown[i].object().slot(kit::slot::col::cHeader).isText()
                                     ? shown[i].object().slot(kit::slot::col::cHeader).text()
                                     : std::string_view());
        std::string data;
        // Column 2 with three lines gets the blocks __ZXBRWCELL(2, 1), (2, 2) and (2, 3). A row
        // with fewer lines prints empty text in the remaining ones.
        for (std::size_t line = 1; line <= lines[i]; ++line)
            data += (line > 1 ? ", " : "") + ("{|| __ZXBRWCELL(" + std::to_string(i + 1) + ", " + std::to_string(line) + ")}");
        const Value column = vm.evalMacro("TRColumn():New({{|| " + textLiteral(header) + "}},, {" + data + "})");
        vm.send(report, "AddColumn", {column});
    }
    const Value savedArea = vm.call("SELECT");
    Value mark;
    std::string whileText;
    if (array) {
        // The skip block adds to the index without a limit, and the while block stops the report
        // once it passes the end: with three rows, at 4.
        o.slot(kit::slot::brw::nArrayAt) = Value(1);
        whileText = "{|| __oZxBrw:nArrayAt <= LEN(__oZxBrw:aArrayData)}";
        vm.send(report, "_bSkip", {vm.compileBlock("{|n| __oZxBrw:nArrayAt += n}")});
    } else if (alias.isText() && !alias.text().empty()) {
        // A work area: its own skip to its end, then back to the row it was on.
        vm.call("DBSELECTAREA", {alias});
        // The record number is taken before DBGOTOP moves, and after the area is selected, since
        // RECNO answers for the selected area.
        mark = vm.call("RECNO");
        vm.call("DBGOTOP");
        whileText = "{|| !EOF()}";
    } else {
        // The bookmark block works both ways: evaluated without arguments it gives the place, and
        // with the mark, at the end, it returns there.
        if (o.slot(kit::slot::brw::bBookMark).isBlock()) mark = vm.eval(o.slot(kit::slot::brw::bBookMark), {});
        if (o.slot(kit::slot::brw::bGoTop).isBlock()) vm.eval(o.slot(kit::slot::brw::bGoTop), {});
        vm.memvars().declarePublic(*vm.symbol("__lZxBrwMore"), Value(true));
        // The grid's skip block tells how many rows it moved. Zero means that there was no further
        // row, so the flag turns false and the last row is not printed again. It starts as true to
        // let the first row through.
        vm.send(report, "_bSkip", {vm.compileBlock("{|n| __lZxBrwMore := EVAL(__oZxBrw:bSkip, n) != 0}")});
        whileText = "{|| __lZxBrwMore}";
    }
    try {
        vm.send(report, "Activate", {Value(), vm.compileBlock(whileText)});
    } catch (...) {
        // The hidden variable is cleared on an error too, so it does not go on holding the grid;
        // the error then continues to the program.
        vm.memvars().declarePublic(*vm.symbol("__oZxBrw"), Value());
        throw;
    }
    vm.memvars().declarePublic(*vm.symbol("__oZxBrw"), Value());
    if (array) {
        o.slot(kit::slot::brw::nArrayAt) = savedAt;
    } else if (alias.isText() && !alias.text().empty()) {
        // Must run before the earlier area is selected again, because DBGOTO moves in the selected
        // area.
        vm.call("DBGOTO", {mark});
    } else if (!mark.isNil()) {
        vm.eval(o.slot(kit::slot::brw::bBookMark), {mark});
    }
    if (!array) {
        vm.call("DBSELECTAREA", {savedArea});
    }
    a.ret(Value(true));
}

}  // namespace

// The device protocol goes into the class first and the printer's own messages are added to it.
// TXBrowse gets its Print method only if it is already defined, so the grid classes have to be
// registered before this runs.
void registerPrintingClasses(xbase::Registry& reg) {
    xbase::Vm& vm = reg.vm();
    auto p = reg.defineClass("TPrinter");
    addDeviceProtocol(p);
    p.method("New", &printerNew)
        .method("SetCopies", [](Args& a) {
            if (PageDevice* d = selfPage(a)) d->setCopies(static_cast<int>(a.integer(1, 1)));
        })
        .method("nCopies", [](Args& a) {
            if (PageDevice* d = selfPage(a)) a.ret(Value::integer(d->copies()));
        })
        .method("Setup", [](Args& a) {
            PageDevice* d = selfPage(a);
            a.ret(Value(d && d->setup()));
        })
        .method("SetPage", [](Args& a) {
            PageDevice* d = selfPage(a);
            a.ret(Value(d && d->setPaper(static_cast<int>(a.integer(1, 9)))));
        })
        .method("nPage", [](Args& a) {
            if (PageDevice* d = selfPage(a)) a.ret(Value::integer(d->paper()));
        })
        .method("cPrinter", [](Args& a) {
            PageDevice* d = selfPage(a);
            a.ret(Value(d && !d->printerName().empty() ? d->printerName() : std::string("No Instalada")));
        })
        .method("nPages", [](Args& a) {
            if (PageDevice* d = selfPage(a)) a.ret(Value::integer(static_cast<std::int64_t>(d->pageFiles().size())));
        });
    reg.add("PRINTBEGIN", &printBegin);
    reg.add("PAGEBEGIN", [](Args& a) { pageWork(a, true); });
    reg.add("PAGEEND", [](Args& a) { pageWork(a, false); });
    reg.add("PRINTEND", &printEnd);
    reg.add("RPREVIEW", &rPreview);
    reg.add("KILLPREVIEW", &killPreview);
    // The page of the report playing (0 before it plays).
    reg.add("__ZXRPTPAGE", [](Args& a) {
        xbase::Vm& vm = a.vm();
        xbase::Symbol& s = *vm.symbol("oReport");
        const Value report = vm.memvars().exists(s) ? vm.memvars().get(s) : Value();
        // The page number comes from the report object in the variable oReport, asked for each
        // time a header block is evaluated.
        a.ret(report.isObject() ? vm.send(report, "nPage") : Value(0));
    });
    reg.add("__ZXBRWCELL", [](Args& a) {
        xbase::Vm& vm = a.vm();
        const Value brw = vm.memvars().get(*vm.symbol("__oZxBrw"));
        auto* g = brw.isObject() ? dynamic_cast<kit::GridControl*>(kit::peerOf(brw)) : nullptr;
        // Empty text is the answer for each case below that finds nothing: no grid, a column out
        // of range, or a line beyond those the cell has.
        a.ret(Value(""));
        if (!g) return;
        const std::vector<Value> shown = g->shownColumns();
        const auto n = a.integer(1, 1);
        if (n < 1 || n > static_cast<std::int64_t>(shown.size())) return;
        const std::string text = g->cellText(shown[static_cast<std::size_t>(n - 1)]);
        // Without a line number the whole cell text is returned, line ends included.
        if (!a.has(2)) return a.ret(Value(text));
        const std::vector<std::string_view> lines = printedLines(text);
        const auto line = a.integer(2, 1);
        if (line >= 1 && line <= static_cast<std::int64_t>(lines.size()))
            a.ret(Value(lines[static_cast<std::size_t>(line - 1)]));
    });
    if (xbase::Class* grid = reg.findClass("TXBrowse"))
        xbase::ClassBuilder(vm, grid).method("Print", &gridPrint);
}

}  // namespace zx::output
