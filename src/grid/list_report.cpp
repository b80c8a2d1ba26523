/*
 * Prints a list window through the script report engine: a TReport object is made by macro, gets
 * one column per shown grid column, and then walks the list's own cursor while it runs. The
 * cursor's row is shared state, since the skip block moves it and the cell blocks read from it, so
 * the former row has to be put back after the run. Reporte and Print look for a stored report
 * before anything else; Print then tries the LBXTOREPORT script and last falls back to
 * printListAsReport.
 */
#include "grid/list_report.h"

#include <memory>
#include <vector>

#include "common/hooks_runner.h"
#include "grid/list_actions.h"
#include "grid/list_definition.h"
#include "grid/list_window.h"
#include "kit/grid_control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "platform/codec.h"
#include "xbase/vm.h"

namespace zx::grid {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

// The path is cut before the dot is looked for, so a dot in a folder name does no harm. Only the
// last extension goes: "lists\a.b.lbx" gives "a.b".
std::string bareName(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string bare(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (const std::size_t dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
    return bare;
}

// The result is pasted into macro source, where a double quote inside the text would end the
// literal early, so each one becomes an apostrophe: Lista "A" gives "Lista 'A'" between double
// quotes.
std::string textLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? '\'' : c;
    return out + "\"";
}

// The lines of a header ("Nombre;Cliente" was shown on two lines).
std::vector<std::string> headerLines(std::string_view header) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        // Both "\n" and "\r\n" end a line. The push comes before the end test, so an empty header
        // still gives one empty line and a trailing line break gives an extra one.
        const std::size_t end = header.find('\n', from);
        std::string line(header.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    return out;
}

// The block owns a copy of the text, because the engine evaluates it after the caller's string may
// be gone.
Value constantBlock(const std::string& text) {
    return nativeBlock([text](xbase::Vm&, std::span<const Value>) { return Value(text); });
}

// Falls back from the window's caption to cTitle and then to a fixed text, so the result is not
// empty.
std::string listTitle(xbase::Vm& vm, const Value& lbx) {
    std::string title;
    if (const Value wnd = listMember(lbx, "oWnd"); wnd.isObject()) {
        const Value caption = vm.send(wnd, "cCaption");
        if (caption.isText()) title = caption.text();
    }
    if (title.empty()) title = listMemberText(lbx, "cTitle");
    return title.empty() ? std::string("No Title") : title;
}

// The stored report of a code, when the report table holds one: its run
// belongs to the report definitions, which this build does not run yet.
bool storedReport(xbase::Vm& vm, const std::string& code) {
    // A true answer means the alert has already been shown, so callers stop there and add no
    // message of their own.
    if (!table::reportExists(vm, Value(code))) return false;
    kit::prompter().alert("El reporte guardado " + code + std::string(" no se puede ejecutar en esta versión"_w), "Imprimir");
    return true;
}

}  // namespace

bool printListAsReport(xbase::Vm& vm, const Value& lbx, bool preview) {
    table::CursorHandle* h = table::cursorHandleOf(listMember(lbx, "oCursor"));
    const Value brw = listMember(lbx, "oBrw");
    kit::GridControl* g = brw.isObject() ? kit::GridControl::of(brw) : nullptr;
    // The checks that answer false come before the cursor is moved, so a refusal leaves the list
    // where it stood.
    if (h == nullptr || g == nullptr || g->destroyed()) return false;
    const std::vector<Value> shown = g->shownColumns();
    if (shown.empty()) return false;
    const std::string title = listTitle(vm, lbx);
    // The date, time and page number stand inside blocks, so they are worked out when the engine
    // evaluates them and not here. The two logicals are opposites: ".F., .T." for a preview and
    // ".T., .F." otherwise.
    const Value report =
        vm.evalMacro("TReport():New({{|| " + textLiteral("*** " + title + " ***") +
                     "}}, {{|| DTOC(DATE()) + '-' + LEFT(TIME(), 5)}, {|| '#: ' + STR(__ZXRPTPAGE(), 3)}},,,, .F.,,, " +
                     std::string(preview ? ".F., .T." : ".T., .F.") + ",,, " + textLiteral(title) + ", 'CENTER', 'RIGHT')");
    if (!report.isObject()) return false;
    table::TableCursor& cur = h->cursor;
    const table::ResultBuffer& rows = cur.rows();
    for (const Value& column : shown) {
        xbase::Object& c = column.object();
        Value titles = Value::newArray(0);
        const Value& header = c.slot(kit::slot::col::cHeader);
        for (const std::string& line : headerLines(header.isText() ? header.text() : std::string_view()))
            titles.array().push(constantBlock(line));
        // A column is totalled only when the flag, a numeric field position and a text picture are
        // all there; failing one of them, it prints as plain text with its total flag off.
        const bool total = c.slot(kit::slot::col::lTotal).isLogical() && c.slot(kit::slot::col::lTotal).logical() &&
                           c.slot(kit::slot::col::nColArray).isNumber() && c.slot(kit::slot::col::cSayPicture).isText();
        Value data = Value::newArray(0);
        Value pictures = Value::newArray(0);
        if (total) {
            // The amount itself: the engine shows it through the picture
            // and adds it to the column's total.
            const auto field = static_cast<std::size_t>(c.slot(kit::slot::col::nColArray).int64() - 1);
            const Value cursor = listMember(lbx, "oCursor");
            // The handle is looked up at each call instead of being kept, and a closed cursor or
            // one off its rows counts as 0. Both recno and nColArray count from 1 while the buffer
            // counts from 0, so recno 1 and nColArray 3 read cell (0, 2).
            data.array().push(nativeBlock([cursor, field](xbase::Vm&, std::span<const Value>) {
                table::CursorHandle* ch = table::cursorHandleOf(cursor);
                if (ch == nullptr || !ch->cursor.onRow()) return Value::integer(0);
                return ch->cursor.rows().cell(static_cast<std::size_t>(ch->cursor.recno() - 1), field);
            }));
            pictures.array().push(c.slot(kit::slot::col::cSayPicture));
        } else {
            // The block keeps its own copies of the grid and column values, since it runs after
            // this loop has ended. No picture is pushed here, which makes the column receive nil
            // in that place below.
            data.array().push(nativeBlock([brw, column](xbase::Vm&, std::span<const Value>) {
                kit::GridControl* grid = kit::GridControl::of(brw);
                return Value(grid != nullptr ? grid->cellText(column) : std::string());
            }));
        }
        const Value align = c.slot(kit::slot::col::nDataStrAlign).isNumber() && c.slot(kit::slot::col::nDataStrAlign).int64() == 1
                                ? Value("RIGHT")
                                : Value("LEFT");
        // The arguments go by position, so the nils must stay: titles are first, data third,
        // pictures fifth, the total flag seventh and the alignment ninth.
        const Value col = vm.send(vm.call("TRCOLUMN"), "New",
                                  {titles, Value(), data, Value(), pictures.array().size() > 0 ? pictures : Value(), Value(),
                                   Value(total), Value(), align});
        vm.send(report, "AddColumn", {col});
    }
    (void)rows;
    // The rows the list holds, from the first; the list's row comes back.
    const std::int64_t former = cur.recno();
    // The row counter is shared by pointer among the blocks; captured by value, each block would
    // count on its own and the loop would not end. It also stays alive for as long as the report
    // holds the blocks.
    auto at = std::make_shared<std::int64_t>(1);
    const Value cursor = listMember(lbx, "oCursor");
    auto place = [cursor, at] {
        if (table::CursorHandle* ch = table::cursorHandleOf(cursor)) ch->cursor.goTo(*at);
    };
    // Without this first move the report would begin at the row the user was on.
    place();
    // The step may be any number, negative too, and defaults to 1. The counter is not clamped
    // here; the block below judges whether it is still in range.
    vm.send(report, "_bSkip", {nativeBlock([at, place](xbase::Vm&, std::span<const Value> args) {
                *at += !args.empty() && args[0].isNumber() ? args[0].int64() : 1;
                place();
                return Value();
            })});
    // Tests the counter and not the cursor's recno, so the end does not depend on where goTo
    // leaves the cursor when asked for a row too far. With 3 rows it holds for 1 to 3 and fails at
    // 4; with none it fails at once.
    const Value more = nativeBlock([cursor, at](xbase::Vm&, std::span<const Value>) {
        table::CursorHandle* ch = table::cursorHandleOf(cursor);
        return Value(ch != nullptr && *at >= 1 && *at <= ch->cursor.recCount());
    });
    // The former row is restored on both ways out, before an exception travels on. The handle is
    // fetched again because the cursor may have gone during the run.
    try {
        vm.send(report, "Activate", {Value(), more});
    } catch (...) {
        if (table::CursorHandle* ch = table::cursorHandleOf(cursor)) ch->cursor.goTo(former);
        throw;
    }
    if (table::CursorHandle* ch = table::cursorHandleOf(cursor)) ch->cursor.goTo(former);
    return true;
}

void registerListReport(xbase::Registry& reg) {
    xbase::Class* cls = reg.findClass("TZXLBX");
    // The class has to be registered beforehand; without it neither the methods nor the
    // LBXTOREPORT function are added.
    if (cls == nullptr) return;
    // Reporte(code): the stored report of the code (default the table).
    cls->addMethod("Reporte", [](Args& a) {
        xbase::Vm& vm = a.vm();
        std::string code = a.isText(1) ? std::string(trimmed(a.text(1))) : std::string();
        if (code.empty()) code = listMemberText(a.self(), "cTable");
        if (!storedReport(vm, code)) kit::prompter().alert("No Existe Reporte para " + code, {});
        a.ret(Value(false));
    });
    // Print(code, condition, lPreview): the stored report of the code
    // (default the definition's name); without one the script LBXTOREPORT
    // makes it, and when the installation has no such script the list is
    // printed as it stands.
    cls->addMethod("Print", [](Args& a) {
        xbase::Vm& vm = a.vm();
        const Value self = a.self();
        std::string code = a.isText(1) ? std::string(trimmed(a.text(1))) : std::string();
        const std::string file = listMemberText(self, "cFileLbx");
        if (code.empty()) code = bareName(file);
        // The answer is set to false before the early returns, so only the direct print at the end
        // can change it.
        a.ret(Value(false));
        if (storedReport(vm, code)) return;
        const common::HookResult made = common::runScriptHook(vm, "LBXTOREPORT", {self, Value(file), Value(code)});
        if (made.found) {
            // The script is expected to have stored a report under the code, so the table is asked
            // a second time before the user is told there is none.
            if (!storedReport(vm, code)) kit::prompter().alert("No Existe Reporte para " + code, {});
            return;
        }
        a.ret(Value(printListAsReport(vm, self, a.isLogical(3) ? a[3].logical() : true)));
    });
    // LBXTOREPORT(list window, file, code, lPreview): the list printed as
    // a report of its own.
    reg.add("LBXTOREPORT", [](Args& a) {
        // Only the first and fourth arguments are read. Anything but an object as the list window
        // answers false, and the preview is the default.
        a.ret(Value(a[1].isObject() && printListAsReport(a.vm(), a[1], a.isLogical(4) ? a[4].logical() : true)));
    });
}

}  // namespace zx::grid
