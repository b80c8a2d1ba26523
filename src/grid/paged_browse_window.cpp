// The paged browse's own window: the dialog with the page's grid, its
// button bar (ZXBRWSETBAR), the entries it adds to the window menu
// (CHANGESYSMENU) and the editor of its definition file (EditFile).
#include <filesystem>
#include <string>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/messages_translation.h"
#include "common/standard_files.h"
#include "grid/list_actions.h"
#include "grid/list_definition.h"
#include "grid/list_files.h"
#include "grid/list_window.h"
#include "grid/paged_browse.h"
#include "grid/paged_browse_columns.h"
#include "kit/grid_control.h"
#include "kit/kit_slots.h"
#include "kit/menu_building.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;

namespace {

// Line break put in place of each ';' in a column header.
constexpr std::string_view kCrLf = "\r\n";

// Calls the class function to get an object and returns what its New answers. Arguments go by
// position, which is why callers fill the gaps with nil.
Value makeObject(xbase::Vm& vm, std::string_view cls, std::initializer_list<Value> args) {
    return vm.send(vm.call(cls), "New", std::vector<Value>(args));
}

Value tahoma(xbase::Vm& vm, int height) {
    return makeObject(vm, "TFONT", {Value("Tahoma"), Value::integer(0), Value::integer(height), Value(false), Value(true)});
}

// The order of a header click: numbers by value, texts by their bytes.
bool cellBefore(const Value& x, const Value& y) {
    if (x.isNumber() && y.isNumber()) return x.num() < y.num();
    if (x.isText() && y.isText()) return x.text() < y.text();
    // False sorts before true. Pairs of different types, and nil, fall through to the last line
    // and count as neither before the other.
    if (x.isLogical() && y.isLogical()) return !x.logical() && y.logical();
    return false;
}

// The fallback is for values that are not numbers; a stored 0 is kept.
int numberOr(const Value& v, int otherwise) { return v.isNumber() ? static_cast<int>(v.int64()) : otherwise; }

// The field's position (from 1) among the page's fields, 0 when missing.
int pageColumn(const Value& self, std::string_view field) {
    const Value& data = listMember(self, "aData");
    const table::CursorHandle* page = table::cursorHandleOf(listMember(self, "oTable"));
    // Positions come from the open cursor, so without one, or before aData is an array, the answer
    // is 0 and the caller falls back to the description's own place.
    if (page == nullptr || !data.isArray()) return 0;
    std::string name = upperText(trimmed(field));
    // Drops a table prefix, as the buffer is searched by bare field name: "cli.nombre" is looked
    // up as "NOMBRE".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    const int f = page->cursor.rows().fieldIndex(name);
    // fieldIndex counts from 0 and is negative for an unknown field; cells of a row count from 1,
    // so field 0 becomes column 1.
    return f < 0 ? 0 : f + 1;
}

// The grid of the dialog over the page's rows.
Value buildBrowseGrid(xbase::Vm& vm, const Value& self, const Value& dlg, const ListDefinition& d) {
    const Value brw = makeObject(vm, "TXBROWSE", {dlg});
    xbase::Object& b = brw.object();
    namespace bs = kit::slot::brw;
    namespace cs = kit::slot::col;
    const auto number = [&](std::string_view key, int otherwise) { return definitionNumber(&d, key, otherwise); };
    if (number("STYLE", 0) == 1) {
        b.slot(bs::nRowDividerStyle) = Value::integer(1);
        b.slot(bs::nColDividerStyle) = Value::integer(1);
        b.slot(bs::lColDividerComplete) = Value(true);
        b.slot(bs::nMarqueeStyle) = Value::integer(5);
    }
    b.slot(bs::nFreeze) = Value::integer(number("FREEZE", 0));
    b.slot(bs::lHScroll) = Value(listMember(self, "lHScroll").logical());
    // A definition asking for 0 header lines still gets one, which keeps a header to click for
    // sorting.
    b.slot(bs::nHeaderLines) = Value::integer(std::max(1, number("HEADERLINES", 1)));
    // The footer is switched on even without total columns; showBrowseTotals fills it in when
    // there are some.
    b.slot(bs::lFooter) = Value(true);
    b.slot(bs::nFooterLines) = Value::integer(1);
    const Value& cols = listMember(self, "aCols");
    bool totals = false;
    Value first;
    // One grid column is added per description, in the same order. showBrowseTotals relies on this
    // when it pairs grid column n with description n, so no description may be skipped here.
    for (std::size_t n = 1; cols.isArray() && n <= cols.array().size(); ++n) {
        const Value desc = cols.array().at(n);
        const int at = pageColumn(self, listMemberText(desc, "cField"));
        const Value col = vm.send(brw, "AddCol");
        // Kept for the row count, which goes under the first column when some column has a total.
        if (first.isNil()) first = col;
        xbase::Object& c = col.object();
        std::string header(trimmed(listMemberText(desc, "cHeader")));
        // Header texts mark line breaks with ';': "Fecha;Alta" shows on two lines if HEADERLINES
        // allows it. The loop ends because the replacement contains no ';'.
        for (std::size_t p; (p = header.find(';')) != std::string::npos;) header.replace(p, 1, kCrLf);
        c.slot(cs::cHeader) = Value(header);
        // The cell is found by field name and not by the order of the descriptions. If the third
        // description names the fifth field of the page, nColArray is 5; if the field is missing,
        // it is 3.
        c.slot(cs::nColArray) = Value::integer(at > 0 ? at : static_cast<std::int64_t>(n));
        // A missing or zero width is not passed on, which leaves the width to the grid.
        if (const Value& w = listMember(desc, "nWidth"); w.isNumber() && w.num() > 0) c.slot(cs::nWidth) = w;
        const std::string picture(trimmed(listMemberText(desc, "cPicture")));
        const Value brwRef = brw;
        const int index = at > 0 ? at : static_cast<int>(n);
        // A cell shown through the picture, logical cells by their view's
        // pictures, the column's colours, an option list's colour, its font.
        applyBrowseColumn(vm, self, brw, col, desc, index, number("COLORPANE1", 0), number("COLORPANE2", 0));
        // The alignment is decided from the first row alone, since the descriptions are not asked
        // for a type here. An empty page, or a first cell that is nil or text, keeps the default
        // alignment.
        if (const Value probe = listMember(self, "aData"); probe.isArray() && probe.array().size() > 0) {
            const Value& row = probe.array().at(1);
            if (row.isArray() && static_cast<std::size_t>(index) <= row.array().size() && row.array().at(index).isNumber()) {
                c.slot(cs::nDataStrAlign) = Value::integer(1);
                c.slot(cs::nHeadStrAlign) = Value::integer(1);
            }
        }
        // A total also needs a picture, because the footer is formatted with it; a column marked
        // lTotal without one gets no total.
        if (listMember(desc, "lTotal").logical() && !picture.empty()) {
            totals = true;
            c.slot(cs::lTotal) = Value(true);
            c.slot(cs::nFootStrAlign) = Value::integer(1);
        }
        const Value self_ = self;
        const int sortBy = index;
        // Sorts the rows of aData in place, ascending, and so just the page on show, not the
        // table. The sort is stable: a click on the name and then on the city gives rows by city
        // and, within a city, by name. A Refresh follows without a new SetArray, so this counts on
        // the grid working on the same array as aData.
        c.slot(cs::bLClickHeader) = nativeBlock([self_, brwRef, sortBy](xbase::Vm& v, std::span<const Value>) {
            Value& rows = listMember(self_, "aData");
            if (rows.isArray())
                std::stable_sort(rows.array().items().begin(), rows.array().items().end(), [sortBy](const Value& x, const Value& y) {
                    // A row too short for the column compares as not before the other, which
                    // avoids reading past its end.
                    if (!x.isArray() || !y.isArray() || static_cast<std::size_t>(sortBy) > x.array().size() ||
                        static_cast<std::size_t>(sortBy) > y.array().size())
                        return false;
                    return cellBefore(x.array().at(sortBy), y.array().at(sortBy));
                });
            v.send(brwRef, "Refresh");
            return Value();
        });
    }
    // The array goes in once the columns exist, as their blocks and nColArray refer to places in
    // its rows.
    vm.send(brw, "SetArray", {listMember(self, "aData")});
    // The row count is passed a column just when there is a total; otherwise nil keeps the first
    // footer empty.
    showBrowseTotals(vm, self, brw, totals ? first : Value());
    const Value self_ = self;
    b.slot(kit::slot::win::bLDblClick) = nativeBlock([self_](xbase::Vm& v, std::span<const Value>) { return v.send(self_, "Select"); });
    xbase::assignMember(vm, brw, "bKeyDown", nativeBlock([self_](xbase::Vm& v, std::span<const Value> args) {
                            const std::int64_t key = args.empty() || !args[0].isNumber() ? 0 : args[0].int64();
                            // Enter does the same as a double click: both send Select to the
                            // browse. Other keys give nil.
                            if (key == 13) return v.send(self_, "Select");
                            return Value();
                        }));
    // Comes last, after columns, array and handlers have been set on the object.
    vm.send(brw, "CreateFromCode");
    return brw;
}

// Wraps the long positional argument list of NewBar. An empty caption or grey bitmap is turned
// into nil rather than passed as empty text, and the tip fills two of the places.
Value barButton(xbase::Vm& vm, const Value& bar, const std::string& bitmap, const Value& action, const std::string& tip,
                const Value& when = Value(), const std::string& caption = {}, const Value& font = Value(),
                const Value& popup = Value(), const std::string& greyBitmap = {}) {
    const Value nil;
    return vm.send(vm.call("TBTNBMP"), "NewBar",
                   {nil, nil, Value(bitmap), greyBitmap.empty() ? nil : Value(greyBitmap), Value(tip), action, Value(false),
                    bar, Value(false), when, Value(tip), Value(false), nil, nil, nil,
                    caption.empty() ? nil : Value(caption), font, nil, nil, Value(true), popup});
}

// ZXBRWSETBAR(dialog, grid, browse)
Value setBrowseBar(xbase::Vm& vm, const Value& dlg, const Value& brw, const Value& self) {
    if (!dlg.isObject()) return Value();
    kit::ZxSettings s(vm);
    const Value nil;
    const Value cursor = vm.send(vm.call("TCURSOR"), "New", {nil, Value("HAND")});
    const Value bar = makeObject(vm, "TBAR", {dlg, Value::integer(48), Value::integer(43), Value(true), Value("TOP"), cursor,
                                             nil, s.get("nGris"), tahoma(vm, -8)});
    if (self.isObject()) listMember(self, "oBar") = bar;
    // The hook's name and arguments are copied when the button is made, but the script runs at the
    // click. A later change of the browse's title therefore does not reach the Excel and HTML
    // buttons, which hold the title read below.
    const auto hook = [&](std::string name, std::vector<Value> args) {
        return nativeBlock([name, args](xbase::Vm& v, std::span<const Value>) {
            return common::runScriptHook(v, name, args).value;
        });
    };
    const Value title = self.isObject() ? listMember(self, "cTitle") : Value("");
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\XFIND.BMP"), hook("BRWSETFIND", {brw}), common::mi(vm, "BUSCAR", 1011));
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\FILTRAR.BMP"), hook("BRWSETFILTER", {brw}),
              common::mi(vm, "Filtrar Registros", 1012));
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\OPTIONS.BMP"), hook("BRWSETOPTIONS", {brw}),
              common::mi(vm, "Filtrar por Campo", 1013));
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\EXCEL.BMP"), hook("BRWTOEXCEL", {brw, title, Value("")}),
              common::mi(vm, "Exportar hacia Excel", 1014));
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\html.BMP"), hook("BRWTOHTML", {brw, nil, title}),
              common::mi(vm, "Generar Archivo html", 1015));
    // This button passes the text "oZxBrw:cTitle" and not the title itself; the name oZxBrw is the
    // one stored in the settings below.
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\PREVIEW.BMP"), hook("BRWPREVIEW", {brw, Value("oZxBrw:cTitle"), Value(true)}),
              common::mi(vm, "Previsualización"_w, 1016));
    // Stored before the hooks run, so that scripts adding buttons can reach the browse, dialog and
    // grid by these names as well as through their arguments.
    s.set("oZxBrw", self);
    s.set("oDlg", dlg);
    s.set("oBrw", brw);
    // Buttons added by this script come after the tool buttons and before the movement buttons;
    // those of ZXBRWPAGBAR below come after the exit button.
    common::runScriptHook(vm, "ZXBRWADDBTN", {bar, dlg, brw, self});
    // The block keeps the bare pointer and not a copy of the text, so pass string literals, which
    // live as long as the program. Without a grid the button does nothing.
    const auto gridStep = [&](const char* message) {
        return nativeBlock([brw, message](xbase::Vm& v, std::span<const Value>) {
            if (brw.isObject()) xbase::sendQuietly(v, brw, message, {});
            return Value();
        });
    };
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\xTOP.BMP"), gridStep("GoTop"), "");
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\xSIG.BMP"), gridStep("PageDown"), "");
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\xANT.BMP"), gridStep("PageUp"), "");
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\xFIN.BMP"), gridStep("GoBottom"), "");
    barButton(vm, bar, barBitmap(vm, "BITMAPS\\XSALIR.BMP"), nativeBlock([dlg](xbase::Vm& v, std::span<const Value>) {
                  return v.send(dlg, "End");
              }),
              "");
    common::runScriptHook(vm, "ZXBRWPAGBAR", {bar, dlg, brw, self});
    // Fits the grid to the dialog's present size, below the bar: a dialog 600 wide and 400 high
    // gives a grid of 590 by 317 at row 45, column 5. Very small dialogs still get 50 by 50. It
    // needs both windows to exist, so it is skipped when either has none.
    if (kit::Window* d = kit::Window::of(dlg); d != nullptr && brw.isObject())
        if (kit::Window* g = kit::Window::of(brw)) g->move(45, 5, std::max(50, d->width() - 10), std::max(50, d->height() - 83));
    return bar;
}

// CHANGESYSMENU(browse): the window menu's entries of the browse.
Value changeSysMenu(xbase::Vm& vm, const Value& self) {
    // Without a browse the result is nil. Without a dialog the menu is still built and returned,
    // but is attached to nothing.
    if (!self.isObject()) return Value();
    const Value dlg = listMember(self, "oDlg");
    const Value menu = kit::newMenu(vm, true);
    kit::appendMenuSeparator(vm, menu);
    kit::MenuItemFields edit;
    edit.prompt = common::mi(vm, "&Editar Parametros ", 1017);
    edit.action = nativeBlock([self](xbase::Vm& v, std::span<const Value>) { return v.send(self, "EditFile"); });
    kit::appendMenuItem(vm, menu, edit);
    for (const auto& [text, number] : {std::pair<std::string, int>{"&Preparar Columnas ", 1018},
                                       {std::string("&Grabar Tamaño "_w), 1019}}) {
        kit::MenuItemFields item;
        item.prompt = common::mi(vm, text, number);
        item.action = nativeBlock([](xbase::Vm&, std::span<const Value>) {
            kit::prompter().alert("LISTO");
            return Value();
        });
        kit::appendMenuItem(vm, menu, item);
    }
    // Assigned once all the entries are in. The dialog is taken from the browse's oDlg, which must
    // be set before this is called.
    if (dlg.isObject()) xbase::assignMember(vm, dlg, "oSysMenu", menu);
    return menu;
}

// Run: the first page, then the script that shows it (PRGBRW) or the
// standard dialog.
void brwRun(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Has to come first: the script gets the browse with its page ready, and buildBrowseGrid takes
    // column positions from the cursor and number alignment from the first row.
    vm.send(self, "BuildArray", {Value(true), Value(false), Value(false)});
    const std::string prg(trimmed(listMemberText(self, "cPrgBrw")));
    // A script named in cPrgBrw takes over completely: the definition, the grid and the hooks
    // below are not used. If it returns an object, that becomes oDlg; otherwise oDlg stays as the
    // script left it.
    if (!prg.empty()) {
        const common::HookResult r = common::runScriptHook(vm, prg, {self});
        if (r.value.isObject()) listMember(self, "oDlg") = r.value;
        return a.ret(listMember(self, "oDlg"));
    }
    const ListDefinition d = ListDefinition::parse(loadListDefinition(vm, listMemberText(self, "cFileBrw")).text);
    const Value titleValue = common::getFromVar(vm, listMember(self, "cTitle"));
    // The title may stand for a variable's value; when that gives no text, the title is shown as
    // written.
    const std::string title = titleValue.isText() ? std::string(titleValue.text()) : listMemberText(self, "cTitle");
    // The dialog takes corners, while the browse holds a position and a size. With all four
    // members unset the corners are 10, 10 and 10 + 20 = 30, 10 + 30 = 40.
    const int top = numberOr(listMember(self, "nRow"), 10), left = numberOr(listMember(self, "nCol"), 10);
    const Value nil;
    const Value dlg = makeObject(vm, "TDIALOG",
                                 {Value::integer(top), Value::integer(left),
                                  Value::integer(top + numberOr(listMember(self, "nHeight"), 20)),
                                  Value::integer(left + numberOr(listMember(self, "nWidth"), 30)), Value(title), nil, nil,
                                  nil, nil, nil, nil, nil, kit::defaultWindow(vm)});
    xbase::assignMember(vm, dlg, "lHelpIcon", Value(false));
    // Set before the grid and the hooks, since changeSysMenu and the scripts given the browse find
    // the dialog through it.
    listMember(self, "oDlg") = dlg;
    const Value brw = buildBrowseGrid(vm, self, dlg, d);
    // From here on showBrowsePage and browseGridRow have a grid to work on; before this they find
    // none.
    listMember(self, "oBrw") = brw;
    const auto colour = [&](std::string_view key) -> Value {
        // The default of -1 tells a missing key from a colour of 0, which is valid black.
        const int n = definitionNumber(&d, key, -1);
        return n < 0 ? Value() : Value::integer(n);
    };
    const Value pane1 = colour("COLORPANE1"), text = colour("COLORTEXT");
    // Black on light grey holds until the init block replaces it, which happens when the
    // definition gives both COLORPANE1 and COLORTEXT.
    xbase::sendQuietly(vm, brw, "SetColor", std::vector<Value>{Value::integer(0), Value::integer(0xF0F0F0)});
    // Runs when oDlg and oBrw are both set, so the script can restore settings on the grid before
    // it is shown. Its counterpart BRWPAGSAVEPAR runs from bValid as the dialog closes.
    common::runScriptHook(vm, "BRWPAGRESTOREPAR", {self});
    listMember(self, "bValid") = nativeBlock([self](xbase::Vm& v, std::span<const Value>) {
        common::runScriptHook(v, "BRWPAGSAVEPAR", {self});
        return Value(true);
    });
    // The bar waits for this block because it sizes the grid from the dialog's real width and
    // height. ZXBRWPAGINI runs before the bar and menu are made, so it cannot rely on oBar yet.
    const Value init = nativeBlock([self, dlg, brw, pane1, text](xbase::Vm& v, std::span<const Value>) {
        common::runScriptHook(v, "ZXBRWPAGINI", {self, dlg, brw});
        setBrowseBar(v, dlg, brw, self);
        changeSysMenu(v, self);
        if (pane1.isNumber() && text.isNumber()) xbase::sendQuietly(v, brw, "SetColor", std::vector<Value>{text, pane1});
        return Value();
    });
    // Ends the page's cursor and clears oTable, so a second request to close finds nil and does
    // not end it twice. bValid is read at this moment, so a block that a script put there after
    // Run set its own is the one asked; if it holds no block, closing is allowed.
    const Value valid = nativeBlock([self](xbase::Vm& v, std::span<const Value>) {
        if (const Value t = listMember(self, "oTable"); t.isObject()) v.send(t, "End");
        listMember(self, "oTable") = Value();
        const Value check = listMember(self, "bValid");
        return check.isBlock() ? v.eval(check, {self}) : Value(true);
    });
    vm.send(dlg, "Activate", {nil, nil, nil, Value(true), valid, Value(true), init});
    a.ret(dlg);
}

// EditFile: the definition's text in an editor; saved on request.
void brwEditFile(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string file = listMemberText(self, "cFileBrw");
    const std::filesystem::path path = platform::resolvePath(file);
    std::string text;
    if (!file.empty() && std::filesystem::exists(path)) {
        text = platform::readFile(path);
    } else {
        // A definition that does not exist yet starts from DEFAULT.BRD in the cPathLbx folder, or
        // from empty text if that is missing too. Saving writes to the browse's own path, so the
        // model stays as it is.
        std::string folder = kit::ZxSettings(vm).text("cPathLbx", "");
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::filesystem::path model = platform::resolvePath(folder + "DEFAULT.BRD");
        if (std::filesystem::exists(model)) text = platform::readFile(model);
    }
    const Value nil;
    const Value dlg = makeObject(vm, "TDIALOG", {Value::integer(0), Value::integer(0), Value::integer(500), Value::integer(700),
                                                Value(common::mi(vm, "Editar : ", 1007) + file), nil, nil, nil, nil, nil,
                                                nil, nil, kit::defaultWindow(vm), Value(true)});
    // Held by shared pointer because the edit control's block and the save step both use the text,
    // and the blocks are copied into objects that outlive these locals' scopes.
    auto holder = std::make_shared<Value>(Value(text));
    const Value setGet = nativeBlock([holder](xbase::Vm&, std::span<const Value> args) {
        // Called without a value, or with nil, the block just reads; otherwise it stores the new
        // text. It returns the current text in both cases.
        if (!args.empty() && !args[0].isNil()) *holder = args[0];
        return *holder;
    });
    const Value font = makeObject(vm, "TFONT", {Value("Courier New"), Value::integer(0), Value::integer(-14), Value(false),
                                                Value(true)});
    const Value get = makeObject(vm, "TMULTIGET", {Value::integer(5), Value::integer(5), setGet, dlg, Value::integer(680),
                                                  Value::integer(420), font, Value(true), nil, nil, nil, Value(true)});
    auto saved = std::make_shared<bool>(false);
    auto leaving = std::make_shared<bool>(false);
    const auto save = [get, holder, path](xbase::Vm& v) {
        // Brings what was typed into the holder before it is read; without this the file could get
        // the text as it was at an earlier assignment.
        xbase::sendQuietly(v, get, "Assign", {});
        const Value t = *holder;
        common::zxWrite(platform::pathToText(path), t.isText() ? std::string(t.text()) : std::string());
    };
    // Buttons share row 440 and are 100 wide, so the columns 5, 115 and 225 leave gaps of 10
    // between them.
    const auto button = [&](int col, const std::string& caption, Value action) {
        makeObject(vm, "TBUTTON", {Value::integer(440), Value::integer(col), Value(caption), dlg, std::move(action),
                                   Value::integer(100), Value::integer(25), nil, nil, Value(false), Value(true)});
    };
    button(5, common::mi(vm, " Grabar   ", 1008), nativeBlock([save, saved](xbase::Vm& v, std::span<const Value>) {
               save(v);
               *saved = true;
               // The editor stays open after saving. The flag makes EditFile return true and lets
               // the exit button save again.
               return Value();
           }));
    // Cancelling closes without writing, but does not undo what the save button already wrote.
    button(115, common::mi(vm, " Cancelar ", 1009), nativeBlock([dlg, leaving](xbase::Vm& v, std::span<const Value>) {
               *leaving = true;
               return v.send(dlg, "End");
           }));
    button(225, common::mi(vm, " Salir    ", 1010), nativeBlock([dlg, save, saved, leaving](xbase::Vm& v, std::span<const Value>) {
               // Later edits are written on exit if the text was saved at least once; if it never
               // was, they are dropped.
               if (*saved) save(v);
               *leaving = true;
               // The flag has to be set before End, as the closing check answers with it and would
               // otherwise refuse.
               return v.send(dlg, "End");
           }));
    // Lets the dialog close just when the cancel or exit button asked for it, so other ways of
    // closing are refused.
    const Value valid = nativeBlock([leaving](xbase::Vm&, std::span<const Value>) { return Value(*leaving); });
    vm.send(dlg, "Activate", {nil, nil, nil, Value(true), valid, Value(true)});
    // Reading the flag here counts on Activate returning after the dialog has closed.
    a.ret(Value(*saved));
}

}  // namespace

void showBrowsePage(xbase::Vm& vm, const Value& self, std::int64_t row) {
    const Value brw = listMember(self, "oBrw");
    if (!brw.isObject() || kit::GridControl::of(brw) == nullptr) return;
    // The new rows go in before the row is set, so that nArrayAt is placed within the array now on
    // show.
    vm.send(brw, "SetArray", {listMember(self, "aData")});
    const Value& data = listMember(self, "aData");
    const std::int64_t rows = data.isArray() ? static_cast<std::int64_t>(data.array().size()) : 0;
    // Keeps the row inside the page: with 10 rows, 15 becomes 10 and 0 becomes 1. An empty page
    // uses 0 as its lower bound too, because std::clamp needs a lower bound no greater than the
    // upper one.
    xbase::assignMember(vm, brw, "nArrayAt", Value::integer(std::clamp<std::int64_t>(row, rows > 0 ? 1 : 0, rows)));
    xbase::sendQuietly(vm, brw, "Refresh", {});
}

std::int64_t browseGridRow(xbase::Vm& vm, const Value& self) {
    const Value brw = listMember(self, "oBrw");
    if (!brw.isObject() || kit::GridControl::of(brw) == nullptr) return 0;
    const Value at = vm.send(brw, "nArrayAt");
    return at.isNumber() ? at.int64() : 0;
}

// Adds up the columns of aData with ATOTALES and writes the results as footer texts. The sums
// cover the rows in aData, and the footers are not updated by showBrowsePage, so they must be
// asked for again when the page changes.
void showBrowseTotals(xbase::Vm& vm, const Value& self, const Value& brw, const Value& firstColumn) {
    const Value& cols = listMember(self, "aCols");
    const Value totals = vm.call("ATOTALES", {listMember(self, "aData")});
    if (!brw.isObject() || !cols.isArray() || !totals.isArray()) return;
    const Value columns = vm.send(brw, "aCols");
    // Grid column n is matched with description n, which supplies the picture; the shorter list
    // ends the loop.
    for (std::size_t n = 1; columns.isArray() && n <= columns.array().size() && n <= cols.array().size(); ++n) {
        const Value col = columns.array().at(n);
        const Value desc = cols.array().at(n);
        if (!col.isObject() || !vm.send(col, "lTotal").logical()) continue;
        const Value at = vm.send(col, "nColArray");
        // The total is looked up by the cell's place in the row, which can differ from n when the
        // descriptions are in another order than the fields.
        if (!at.isNumber() || at.int64() < 1 || static_cast<std::size_t>(at.int64()) > totals.array().size()) continue;
        // One more "9" in front gives the sum room for a digit more than the cells have:
        // "9,999.99" becomes "99,999.99".
        const Value shown = vm.call("TRANSFORM", {totals.array().at(static_cast<std::size_t>(at.int64())),
                                                 Value("9" + std::string(trimmed(listMemberText(desc, "cPicture"))))});
        xbase::assignMember(vm, col, "cFooter", shown);
    }
    // Done after the loop, so if the first column has a total of its own, the row count replaces
    // it. 1234 rows show as 1,234, and a missing array counts as 0.
    if (firstColumn.isObject()) {
        const Value& data = listMember(self, "aData");
        const Value count = vm.call("TRANSFORM", {Value::integer(data.isArray() ? static_cast<std::int64_t>(data.array().size()) : 0),
                                                 Value("9,999,999")});
        xbase::assignMember(vm, firstColumn, "cFooter", count);
    }
}

void registerPagedBrowseWindow(xbase::Registry& reg) {
    // The class must be registered before this runs; if it is not found, Run and EditFile are left
    // out without any message and just the two functions below are added.
    if (xbase::Class* cls = reg.findClass("TZXBRWPAG")) {
        cls->addMethod("Run", &brwRun);
        cls->addMethod("EditFile", &brwEditFile);
    }
    reg.add("ZXBRWSETBAR", [](Args& a) { a.ret(setBrowseBar(a.vm(), a[1], a[2], a[3])); });
    reg.add("CHANGESYSMENU", [](Args& a) { a.ret(changeSysMenu(a.vm(), a[1])); });
}

}  // namespace zx::grid
