/*
 * Shows an array of rows in a grid, inside an MDI child with a button bar or in a plain dialog,
 * and sorts it when a header is clicked. viewArray hands the list to a TRDDARRAY script object,
 * while openArrayBrowse builds the window, the grid and the bar and then activates the window.
 * Grid, blocks and sorting work on the same row array, so a sort reorders the rows in place and
 * must also move the grid's row positions. Several blocks outlive the call that made them, so they
 * hold values or weak window pointers, not references to the request.
 */
#include "table/rdd_array_browse.h"

#include <algorithm>
#include <numeric>

#include <QPointer>

#include "common/hooks_runner.h"
#include "kit/control_messages.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Value;

namespace {

// Row colours used when the settings nClrPane1 and nClrPane2 hold no number.
constexpr double kPane1 = 16773345, kPane2 = 16769476;

double setting(xbase::Vm& vm, std::string_view name, double otherwise) {
    const Value v = kit::ZxSettings(vm).get(name);
    return v.isNumber() ? v.num() : otherwise;
}

Value pair(double a, double b) { return Value(xbase::Array::of({Value(a), Value(b)})); }

// Wraps a C++ callable as a script block. The callable is copied into the block, so whatever it
// captures must stay valid after the maker has returned.
template <class F>
Value block(F body) {
    return Value(xbase::Block::native([body](xbase::Vm& vm, std::span<const Value> args) { return body(vm, args); }));
}

// The header of column n (from 1): the given one, else the field's name;
// ";" starts a new line.
std::string headerOf(const ArrayBrowse& r, std::size_t n) {
    // The field's name, or COL and the number, is the fallback that stays when no header of the
    // right kind is given.
    std::string text = n <= r.fields.size() ? r.fields[n - 1] : "COL" + std::to_string(n);
    if (r.headers.isArray() && n <= r.headers.array().size() && r.headers.array().at(n).isText()) {
        text = std::string(r.headers.array().at(n).text());
    } else if (r.headers.isText()) {
        std::string_view list = r.headers.text();
        // Walks the comma list to the nth entry. With "A,B" and n = 2 the second pass takes "B";
        // with n = 3 the list ends at i = 2 and the field's name is used. An empty entry, as in
        // "A,,C", gives an empty header.
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t comma = list.find(',');
            if (i == n) text = std::string(list.substr(0, comma));
            if (comma == std::string_view::npos) {
                if (i < n) text = n <= r.fields.size() ? r.fields[n - 1] : text;
                break;
            }
            list.remove_prefix(comma + 1);
        }
    }
    std::string out;
    for (char c : text) out += c == ';' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The grid over the rows: one column per field, numbers to the right,
// rows in alternating colours, header clicks sorting.
Value makeGrid(xbase::Vm& vm, const Value& window, const ArrayBrowse& r, const Value& font) {
    const Value grid = kit::newKitObject(vm, "TXBrowse", std::vector<Value>{window});
    // Needs at least one row; openArrayBrowse turns an empty list away before it gets here.
    const Value first = r.rows.array().at(1);
    bool twoLines = false;
    for (std::size_t n = 1; n <= r.fields.size(); ++n) {
        const Value c = vm.send(grid, "AddCol");
        const std::string header = headerOf(r, n);
        twoLines = twoLines || header.find("\r\n") != std::string::npos;
        // The array position is stored on the column because sortArray later reads it, through
        // columnPosition, to find the cell to compare.
        kit::writeMember(vm, c, "nColArray", Value(static_cast<int>(n)));
        kit::writeMember(vm, c, "cHeader", Value(header));
        // The first row alone decides the alignment. A first row too short for this column gives
        // NIL and so no right alignment, and a row that is not an array is itself the sample.
        const Value sample = first.isArray() ? (n <= first.array().size() ? first.array().at(n) : Value()) : first;
        if (sample.isNumber()) {
            kit::writeMember(vm, c, "nDataStrAlign", Value(1));
            kit::writeMember(vm, c, "nHeadStrAlign", Value(1));
        }
        // The block keeps the column value and passes NIL as the list, so sortArray takes the rows
        // from the grid.
        if (r.autoSort)
            kit::writeMember(vm, c, "bLClickHeader", block([c](xbase::Vm& m, std::span<const Value>) {
                                 sortArray(m, c, Value());
                                 return Value();
                             }));
    }
    // The columns are there first: the grid makes none of its own.
    vm.send(grid, "SetArray", {r.rows, Value(false)});
    // One header with a line break is enough to give the whole header row two lines.
    if (twoLines) kit::writeMember(vm, grid, "nHeaderLines", Value(2));
    kit::writeMember(vm, grid, "lHScroll", Value(true));
    kit::writeMember(vm, grid, "lVScroll", Value(true));
    kit::writeMember(vm, grid, "oFont", font);
    const double pane1 = setting(vm, "nClrPane1", kPane1), pane2 = setting(vm, "nClrPane2", kPane2);
    // The block is stored in the grid it asks, so it holds a weak pointer and checks that the
    // window still exists before sending to it.
    const QPointer<kit::Window> weak(kit::peerOf(grid));
    kit::writeMember(vm, grid, "bClrStd", block([weak, pane1, pane2](xbase::Vm& m, std::span<const Value>) {
                         const Value row = weak && !weak->destroyed() ? m.send(weak->self(), "KeyNo") : Value();
                         // Even row numbers take the first colour and odd ones the second; a
                         // missing number also takes the second.
                         return pair(0, row.isNumber() && row.int64() % 2 == 0 ? pane1 : pane2);
                     }));
    // Both header settings are read once here, so a later change of them does not reach a grid
    // already built. Header and footer share the pair.
    const Value heads = pair(setting(vm, "nLbxClrHeaderText", 0), setting(vm, "nLbxClrHeaderPane", 15790320));
    kit::writeMember(vm, grid, "bClrHeader", block([heads](xbase::Vm&, std::span<const Value>) { return heads; }));
    kit::writeMember(vm, grid, "bClrFooter", block([heads](xbase::Vm&, std::span<const Value>) { return heads; }));
    return grid;
}

// A button of the MDI browse's bar.
void button(xbase::Vm& vm, const Value& bar, std::string_view file, std::string_view tip, Value action,
            Value when = Value(), std::string_view greyed = {}) {
    // NewBar takes its arguments by position, so the unset ones stay NIL and the vector must keep
    // its full length of 19. The tip is passed twice, at indexes 4 and 10.
    std::vector<Value> args(19);
    args[2] = Value(std::string("BITMAPS\\") + std::string(file));
    args[4] = Value(tip);
    args[5] = std::move(action);
    args[7] = bar;
    args[9] = std::move(when);
    args[10] = Value(tip);
    if (!greyed.empty()) args[18] = Value(std::string("BITMAPS\\") + std::string(greyed));
    xbase::Class* cls = vm.registry().findClass("TBTNBMP");
    // Without the TBTNBMP class the button is left out and the rest of the bar is still built.
    if (cls != nullptr) vm.send(Value(cls->instantiate()), "NewBar", args);
}

// The script a button hands the grid to.
Value scriptAction(std::string program, std::vector<Value> args) {
    // Program name and arguments move into the block, which keeps the grid value among them for as
    // long as the block lives. The hook's result becomes the block's answer.
    return block([program = std::move(program), args = std::move(args)](xbase::Vm& m, std::span<const Value>) {
        return common::runScriptHook(m, program, args).value;
    });
}

// Only the pointer of the message is stored, so callers must pass a string literal or other text
// that outlives the block. The focus goes back to the grid after the button was used.
Value gridAction(const Value& grid, const char* message) {
    const QPointer<kit::Window> weak(kit::peerOf(grid));
    return block([weak, message](xbase::Vm& m, std::span<const Value>) {
        if (weak && !weak->destroyed()) {
            m.send(weak->self(), message);
            m.send(weak->self(), "SetFocus");
        }
        return Value();
    });
}

void mdiBar(xbase::Vm& vm, const Value& window, const Value& grid, const ArrayBrowse& r) {
    using namespace zx::platform::literals;
    const Value font = kit::newKitObject(vm, "TFont", std::vector<Value>{Value("Arial"), Value(0), Value(-10),
                                                                          Value(), Value(true)});
    const Value hand = kit::newKitObject(vm, "TCursor", std::vector<Value>{Value(), Value("HAND")});
    const Value bar = kit::newKitObject(
        vm, "TBar", std::vector<Value>{window, Value(37), Value(45), Value(true), Value("TOP"), hand, Value(), Value(), font});
    // The run button exists only when a block was given; the same action then also serves a double
    // click on the grid.
    if (r.run.isBlock()) {
        const Value run = scriptAction("RDDARRAYRUN", {r.run, grid, r.table});
        button(vm, bar, "RUN.BMP", "Ejecutar", run);
        kit::writeMember(vm, grid, "bLDblClick", run);
    }
    button(vm, bar, "XFIND.BMP", "Buscar", scriptAction("BRWSETFIND", {grid}));
    button(vm, bar, "FILTRAR.BMP", "Filtrar Registros", scriptAction("BRWSETFILTER", {grid}));
    // A copy of the array value is captured because r is a reference that may be gone when the
    // button asks. The button is enabled only with more than one row, counted each time the block
    // runs.
    const Value rows = r.rows;
    button(vm, bar, "OPTIONS.BMP", "Filtrar según Valores Comunes"_w, scriptAction("BRWSETOPTIONS", {grid}),
           block([rows](xbase::Vm&, std::span<const Value>) { return Value(rows.array().size() > 1); }), "OPTIONSG.BMP");
    button(vm, bar, "EXCEL.BMP", "Exportar hacia Excel", scriptAction("BRWTOEXCEL", {grid, Value(r.title), Value("")}));
    button(vm, bar, "html.BMP", "Generar Archivo html", scriptAction("BRWTOHTML", {grid}));
    button(vm, bar, "PREVIEW.BMP", "Previsualización"_w, scriptAction("BRWPREVIEW", {grid}));
    button(vm, bar, "xTOP.BMP", "", gridAction(grid, "GoTop"));
    button(vm, bar, "xSIG.BMP", "", gridAction(grid, "PageDown"));
    button(vm, bar, "xANT.BMP", "", gridAction(grid, "PageUp"));
    button(vm, bar, "xFIN.BMP", "", gridAction(grid, "GoBottom"));
    // The exit button is stored under the window it ends, so it too refers to it weakly.
    const QPointer<kit::Window> weak(kit::peerOf(window));
    button(vm, bar, "XSALIR.BMP", "", block([weak](xbase::Vm& m, std::span<const Value>) {
               if (weak && !weak->destroyed()) m.send(weak->self(), "End");
               return Value();
           }));
    const double grey = setting(vm, "nGris", 12632256);
    kit::writeMember(vm, bar, "nClrPane", Value(grey));
}

// Where a column's values stand in a row: its array position, else its
// creation order.
int columnPosition(xbase::Vm& vm, const Value& column) {
    // A position of 0 or less counts as unset and falls to the creation order; with neither, the
    // first column is used.
    const Value at = kit::readMember(vm, column, "nColArray");
    if (at.isNumber() && at.int64() > 0) return static_cast<int>(at.int64());
    const Value order = kit::readMember(vm, column, "nCreationOrder");
    return order.isNumber() ? static_cast<int>(order.int64()) : 1;
}

// Gives a negative, zero or positive result for sorting. Values of different types are ordered by
// type letter, so a column with mixed types still gets a definite order. Types without a
// comparison, NIL among them, are equal and keep their places.
int compareCells(const Value& a, const Value& b) {
    if (a.typeLetter() != b.typeLetter()) return a.typeLetter() < b.typeLetter() ? -1 : 1;
    if (a.isNumber()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.isDate()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
    if (a.isLogical()) return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    if (a.isText()) return a.text().compare(b.text());
    return 0;
}

}  // namespace

void sortArray(xbase::Vm& vm, const Value& column, const Value& given) {
    if (!column.isObject()) return;
    const Value grid = kit::readMember(vm, column, "oBrw");
    if (!grid.isObject()) return;
    // A given array is sorted instead of the grid's own; without one the rows come from
    // aArrayData.
    Value rows = given.isArray() ? given : kit::readMember(vm, grid, "aArrayData");
    if (!rows.isArray()) return;
    // The column's mark drives the toggle: an unsorted column goes ascending and gets "A", the
    // next click finds "A" and goes descending with "D", and the one after goes ascending again.
    // It must be read before the loop below clears the marks of the columns, this one included.
    const bool descending = kit::readMember(vm, column, "cOrder").isText() &&
                            kit::readMember(vm, column, "cOrder").text() == "A";
    const Value cols = kit::readMember(vm, grid, "aCols");
    if (cols.isArray())
        for (const Value& c : cols.array().items()) kit::writeMember(vm, c, "cOrder", Value(""));
    const int pos = columnPosition(vm, column);
    auto& items = rows.array().items();
    // A row that is not an array counts as a one-column row, so it has a value only at position 1.
    // Cells past the end of a short row compare as NIL.
    const auto keyOf = [pos](const Value& row) {
        if (!row.isArray()) return pos == 1 ? row : Value();
        return pos <= static_cast<int>(row.array().size()) ? row.array().at(static_cast<std::size_t>(pos)) : Value();
    };
    // Indexes are sorted instead of the rows, so that the way from old to new places is known
    // afterwards.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort is stable and both directions compare strictly, so rows with equal cells keep their
    // present order even when descending. That lets a sort by one column followed by another act
    // as a sort by two keys.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int c = compareCells(keyOf(items[x]), keyOf(items[y]));
        return descending ? c > 0 : c < 0;
    });
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    // Maps an old place to the new one. Cells 3, 1, 2 sorted ascending give order 1, 2, 0 and
    // newPlace 3, 1, 2, so a grid standing on row 1 moves to row 3.
    std::vector<std::int64_t> newPlace(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(items[order[i]]);
        newPlace[order[i]] = static_cast<std::int64_t>(i + 1);
    }
    // The items are replaced inside the same array, so other holders of it see the new order as
    // well.
    items = std::move(sorted);
    // Row positions count from 1 while newPlace counts from 0, hence the subtraction. A value that
    // is no number or lies outside the rows is returned unchanged.
    const auto moved = [&](const Value& at) {
        return at.isNumber() && at.int64() >= 1 && static_cast<std::size_t>(at.int64()) <= newPlace.size()
                   ? Value::integer(newPlace[static_cast<std::size_t>(at.int64() - 1)])
                   : at;
    };
    // The current row and, with several rows selected, the selection
    // follow the rows.
    kit::writeMember(vm, grid, "nArrayAt", moved(kit::readMember(vm, grid, "nArrayAt")));
    const Value marquee = kit::readMember(vm, grid, "nMarqueeStyle");
    const Value selected = kit::readMember(vm, grid, "aSelected");
    if (marquee.isNumber() && marquee.int64() == 6 && selected.isArray()) {
        // The new positions go into a new array that then replaces aSelected, so the old list is
        // not changed while it is read.
        Value followed = Value::newArray(0);
        for (const Value& at : selected.array().items()) followed.array().push(moved(at));
        kit::writeMember(vm, grid, "aSelected", followed);
    }
    kit::writeMember(vm, column, "cOrder", Value(descending ? "D" : "A"));
    kit::writeMember(vm, grid, "nSortCol", kit::readMember(vm, column, "nCreationOrder"));
    kit::writeMember(vm, grid, "lSortDesc", Value(descending));
    // Comes last, so the grid redraws with the rows, its position and the sort marks already
    // agreeing.
    vm.send(grid, "Refresh");
}

// The answer tells the outcomes apart: true after the message for an empty list, NIL when the grid
// class is missing, else the grid.
Value openArrayBrowse(xbase::Vm& vm, const ArrayBrowse& r) {
    if (!r.rows.isArray() || r.rows.array().empty()) {
        kit::prompter().info("Consulta Vacia");
        return Value(true);
    }
    // A program without windows (a batch run) has nothing to show it in.
    if (vm.registry().findClass("TXBROWSE") == nullptr) return Value();
    const Value font = r.font.isObject()
                           ? r.font
                           : kit::newKitObject(vm, "TFont", std::vector<Value>{Value("Tahoma"), Value(0), Value(-12)});
    const std::string title = "Browse " + r.title;
    kit::Window* main = kit::mainWindow(vm);
    // The MDI child needs both the request for it and a main window that is an MDI frame;
    // otherwise the dialog below is used.
    if (r.mdi && main != nullptr && kit::isKindOf(*main, "TMDIFRAME")) {
        std::vector<Value> args(22);
        args[4] = Value(title);
        args[7] = main->self();
        args[8] = kit::newKitObject(vm, "TIcon", std::vector<Value>{Value(), Value(), Value("ICON")});
        const Value window = kit::newKitObject(vm, "TMdiChild", args);
        const Value grid = makeGrid(vm, window, r, font);
        kit::writeMember(vm, grid, "nClrPane", Value(setting(vm, "nClrPane1", kPane1)));
        // The grid is created after makeGrid has set its columns and colours, and before the bar
        // is built around it.
        vm.send(grid, "CreateFromCode");
        mdiBar(vm, window, grid, r);
        const QPointer<kit::Window> weak(kit::peerOf(grid));
        kit::writeMember(vm, window, "bResized", block([weak](xbase::Vm& m, std::span<const Value> a) {
                             // The two values after the first argument go to Move as the last
                             // pair, so the grid follows the window's size from its top left
                             // corner. With fewer than three arguments nothing moves.
                             if (weak && !weak->destroyed() && a.size() >= 3)
                                 m.send(weak->self(), "Move", {Value(0), Value(0), a[1], a[2]});
                             return Value();
                         }));
        vm.send(window, "Activate");
        return grid;
    }
    std::vector<Value> args(19);
    args[0] = Value(10);
    args[1] = Value(10);
    args[2] = Value(610);
    args[3] = Value(610);
    args[4] = Value(title);
    // Without a main window the dialog gets NIL in this place and is still built.
    args[12] = main != nullptr ? main->self() : Value();
    args[13] = Value(true);
    args[15] = font;
    args[17] = Value(600);
    args[18] = Value(600);
    const Value dialog = kit::newKitObject(vm, "TDialog", args);
    const Value grid = makeGrid(vm, dialog, r, font);
    // The dialog's grid gets fixed bounds, which must be written before CreateFromCode; this path
    // sets no resize block.
    for (const auto& [name, at] : {std::pair{"nTop", 0}, {"nLeft", 0}, {"nBottom", 585}, {"nRight", 585}})
        kit::writeMember(vm, grid, name, Value(at));
    vm.send(grid, "CreateFromCode");
    vm.send(dialog, "Activate", {Value(), Value(), Value(), Value(false), Value(), Value(r.modal)});
    return grid;
}

Value viewArray(xbase::Vm& vm, const Value& list, const Value& title, const Value& modal, const Value& mdi,
                const Value& run) {
    // Anything that is not a logical value, a left-out argument included, means MDI.
    const bool inMdi = mdi.isLogical() ? mdi.logical() : true;
    kit::ZxSettings(vm).set("lViewArrayMdi", Value(inMdi));
    const Value table = vm.call("TRDDARRAY");
    // New comes before WBrowse because it hands the object its list, title and run block. A title
    // that is not text is replaced by the class name.
    vm.send(table, "New", {list, title.isText() ? title : Value("TRDDARRAY"), Value(inMdi), run});
    vm.send(table, "WBrowse", {Value(), Value(), Value(), Value(inMdi), Value(), Value(), modal});
    return table;
}

// Script arguments count from 1. Both view names share one function, and SORTARRAY answers true
// even when sortArray returned early without sorting.
void registerArrayBrowse(xbase::Registry& reg) {
    const auto view = [](Args& a) { a.ret(viewArray(a.vm(), a[1], a[2], a[3], a[4], a[5])); };
    reg.add("VIEWARRAY", view);
    reg.add("VIEWARRAY32", view);
    reg.add("SORTARRAY", [](Args& a) {
        sortArray(a.vm(), a[1], a[2]);
        a.ret(Value(true));
    });
}

}  // namespace zx::table
