/*
 * Builds and runs list windows: a definition text becomes an SQL statement, its rows are read into
 * a cursor, and a grid in an MDI child, a plain window or a dialog shows them. New does the
 * building, Activate shows the window, and Close then End take it down; when building stops early
 * New leaves lSqlOk false and Activate refuses the object. State is split between the script
 * object's members, reached by name through listMember, and a ListState handle kept in hLbx. The
 * grid's blocks send messages such as RunKey, SetOrder and LbxChange back to the object.
 * Re-reading swaps the rows inside the same cursor, because the columns read by field position.
 */
#include "grid/list_window.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include <QClipboard>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QGuiApplication>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "common/macro_variables.h"
#include "common/messages_boxes.h"
#include "common/standard_files.h"
#include "db/data_dictionary.h"
#include "grid/list_columns.h"
#include "grid/list_files.h"
#include "grid/list_hooks.h"
#include "grid/list_totals.h"
#include "grid/list_statement.h"
#include "kit/grid_control.h"
#include "kit/kit_slots.h"
#include "kit/message_bar.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "table/cursor_grid_source.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/sql_text.h"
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
using xbase::Array;
using xbase::Value;

namespace {

constexpr std::string_view kCrLf = "\r\n";

// ---- program-wide state -------------------------------------------------------------------

struct ListWindows {
    // The open lists in the order New added them, kept per VM. The counter only goes up, so a
    // number given to one list is not given again after that list has closed.
    std::vector<Value> open;
    std::int64_t counter = 0;
};
ListWindows& windows(xbase::Vm& vm) { return vm.extension<ListWindows>(); }

void forget(xbase::Vm& vm, const Value& self) {
    // Objects are compared by identity, not by content. Forgetting a list that is not there does
    // nothing, so New's failure paths and a repeated Close can both call this.
    auto& open = windows(vm).open;
    std::erase_if(open, [&](const Value& v) { return v.isObject() && &v.object() == &self.object(); });
}

kit::ZxSettings settings(xbase::Vm& vm) { return kit::ZxSettings(vm); }

// ---- the window's own C++ state -------------------------------------------------------------

struct ColumnSpec {
    // It differs from the column's place in the grid once DELETECOL leaves a field out: with
    // fields A, B, C and B dropped, the second entry of the columns vector carries field 2.
    std::size_t field = 0;  // the cursor's field (from 0)
    Value column;           // the TXBrwColumn
};

// Held by the script object through its hLbx member as a counted handle, so C++ state that scripts
// need not see lives and goes with that object.
class ListState : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "ZXLBX"; }
    ListDefinition def;
    // Filled by buildGrid in the order the columns are shown, and used there to collect the first
    // row's texts.
    std::vector<ColumnSpec> columns;
    // Direction of the order named by cOrder. SetOrder turns it round when the same field is
    // chosen again, and OpenTable puts it back to ascending.
    bool descending = false;
    // Set once by Close and not cleared again. From then on a second Close returns at once, and
    // Refresh and OpenTable refuse to work.
    bool closed = false;
    // The statement as the user last ordered it (the server sorts, in the
    // column's collation); empty while the definition's order stands.
    std::string orderedSql;
};

// ---- members --------------------------------------------------------------------------------


ListState* stateOf(const Value& self) {
    const Value& h = listMember(self, "hLbx");
    // A pointer member holding some other kind of handle gives null here, just as a missing or nil
    // hLbx does, so callers test the result before using it.
    return h.isPointer() ? dynamic_cast<ListState*>(&h.handle()) : nullptr;
}

// Close sets oCursor to nil, so the timer and the delayed totals look the handle up again at each
// run instead of trusting one they got earlier.
table::CursorHandle* cursorOf(const Value& self) { return table::cursorHandleOf(listMember(self, "oCursor")); }

kit::GridControl* gridOf(const Value& self) {
    const Value& brw = listMember(self, "oBrw");
    return brw.isObject() ? kit::GridControl::of(brw) : nullptr;
}

Value nativeBlock(xbase::Block::NativeBody body) { return Value(xbase::Block::native(std::move(body))); }

// ---- values that compute themselves ----------------------------------------------------

std::string valueText(xbase::Vm&, const Value& v) {
    // Only text survives: a number, a logical or nil becomes an empty string, so an expression
    // that yields one of those counts as blank for the callers.
    if (v.isText()) return std::string(v.text());
    return std::string();
}

// "&" first: the rest evaluated; `anyAmp`: any "&" removed and the rest
// evaluated.
std::string ampValue(xbase::Vm& vm, std::string text, bool anyAmp) {
    const std::string_view t = trimmed(text);
    // "&cTabla" is evaluated as cTabla. With anyAmp, an "&" further on counts too: "A&B" loses the
    // sign and is evaluated as "AB".
    if (!t.empty() && t.front() == '&') return valueText(vm, common::macroEje(vm, Value(std::string(t.substr(1)))));
    if (anyAmp && t.find('&') != std::string_view::npos) {
        std::string rest(t);
        std::erase(rest, '&');
        return valueText(vm, common::macroEje(vm, Value(rest)));
    }
    // Text without a macro comes back exactly as it was given, outer blanks included; the trimmed
    // view served only for the test.
    return text;
}

// Evaluated when it begins with a double quote.
std::string quotedValue(xbase::Vm& vm, const std::string& text) {
    // The quote is not taken off: the whole text is the expression, so a definition can write
    // "CODE=" followed by a concatenation and have it worked out.
    const std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '"') return valueText(vm, common::macroEje(vm, Value(std::string(t))));
    return text;
}


std::string nameOnly(std::string_view path) {
    // The directory goes first, so that a dot in a directory name cannot cut the result. Then the
    // last dot ends the name: "lists\CLI.LBX" gives "CLI" and "a.b.lbx" gives "a.b".
    std::string bare = std::string(path.substr(path.find_last_of("\\/") == std::string_view::npos
                                                   ? 0
                                                   : path.find_last_of("\\/") + 1));
    if (const std::size_t dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
    return bare;
}

void writeStatement(std::string_view file, std::string_view sql) {
    common::zxWrite(platform::pathToText(platform::resolvePath(file)), sql);
}

// The help file of a table's application: the dictionary's entry gives
// the application, oZx:aFileChm its file; "" when either is missing.
std::string helpFileOf(xbase::Vm& vm, std::string_view table) {
    const auto entry = db::DataDictionary::of(vm).find(table);
    if (!entry) return {};
    const Value files = settings(vm).get("aFileChm");
    if (!files.isArray()) return {};
    const std::string app = upperText(trimmed(entry->application));
    // Array positions count from 1: each row is the application and then its help file. Case and
    // outer blanks do not matter, rows of another shape are passed over, and the first match wins.
    for (const Value& row : files.array().items())
        if (row.isArray() && row.array().size() >= 2 && row.array().at(1).isText() &&
            upperText(trimmed(row.array().at(1).text())) == app && row.array().at(2).isText())
            return std::string(trimmed(row.array().at(2).text()));
    return {};
}

// Whether the list's cursor is opened only once: on engines that read
// through a server-side cursor (MSSQL, ADS) and for counts.
bool opensOnce(xbase::Vm& vm, std::string_view sql) {
    const std::string engine = upperText(trimmed(settings(vm).text("cTypeBD")));
    // The count is looked for anywhere in the statement, so one inside a subquery also makes the
    // list open only once.
    return engine == "MSSQL" || engine == "ADS" || upperText(sql).find("COUNT(*") != std::string::npos;
}

// The rows of a cursor, or none when its opening failed: a failed opening
// still answers a cursor object, without fields and with its error text.
table::CursorHandle* openedRows(const Value& cursor) {
    table::CursorHandle* h = table::cursorHandleOf(cursor);
    return h != nullptr && h->cursor.rows().fieldCount() > 0 ? h : nullptr;
}

// Opens the list's statement; a failed opening is ended and answers nil.
// With retry the error display of the opening is held back and a first
// attempt that came back without fields and with an error is made again.
Value openListCursor(xbase::Vm& vm, const Value& self, const std::string& sql, bool retry) {
    Value cursor;
    if (retry) {
        const Value sayErr = settings(vm).get("lSqlSayErr");
        settings(vm).set("lSqlSayErr", Value(false));
        cursor = table::openCursor(vm, sql, listMember(self, "oDb"));
        // All three conditions are needed for a second attempt. A cursor without fields but also
        // without an error text is not tried again; it falls through to the common end below.
        if (cursor.isObject() && openedRows(cursor) == nullptr && !valueText(vm, vm.send(cursor, "cError")).empty()) {
            vm.send(cursor, "End");
            cursor = table::openCursor(vm, sql, listMember(self, "oDb"));
        }
        // Put back only after both attempts, so the second one is silent as well. Telling the user
        // about the failure is then up to the caller.
        settings(vm).set("lSqlSayErr", sayErr);
    } else {
        cursor = table::openCursor(vm, sql, listMember(self, "oDb"));
    }
    // Success means that the cursor has fields, not that it has rows: a statement that finds
    // nothing still gives a usable, empty list.
    if (openedRows(cursor) != nullptr) return cursor;
    if (cursor.isObject()) vm.send(cursor, "End");
    return Value();
}

bool stopBuilding(const Value& self) {
    // New still hands its object back after this; lSqlOk is how Activate, and a script that asks,
    // can tell that the building stopped.
    listMember(self, "lSqlOk") = Value(false);
    return false;
}

// ---- the grid -------------------------------------------------------------------------------

// Keeps the grid over the whole client area of its window (owned by that
// area, as Qt owns its children).
class FillClient final : public QObject {
public:
    FillClient(QWidget* client, QWidget* grid) : QObject(client), grid_(grid) {
        // The filter only sees later resizes, so the grid is also fitted once right here.
        client->installEventFilter(this);
        fit(client);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit(static_cast<QWidget*>(watched));
        // False lets the event go on to the client area itself; this object only watches.
        return false;
    }

private:
    void fit(QWidget* client) {
        if (grid_) grid_->setGeometry(client->rect());
    }
    // Qt clears this pointer when the grid is destroyed, so a resize that arrives after that finds
    // null and does nothing.
    QPointer<QWidget> grid_;
};

// Whether the user may modify the list's table.
bool mayModify(xbase::Vm& vm, const Value& self) {
    // Without a registered ISTABMOD every table counts as modifiable. With it, only a logical true
    // allows changes; nil or any other kind of answer means no.
    if (!vm.registry().has("ISTABMOD")) return true;
    const Value r = vm.call("ISTABMOD", {listMember(self, "cTable")});
    return r.isLogical() && r.logical();
}

// The message bar of a list window: MESSAGE, the items ITEM1 and ITEM2
// when set and the row item "R:1/" + row count.
void buildMessageBar(xbase::Vm& vm, const Value& self, const Value& wnd) {
    // Without both classes the list goes without a bar: oMsgBar and oItem stay nil, and the code
    // that updates them later tests for that.
    if (!vm.registry().has("TMSGBAR") || !vm.registry().has("TMSGITEM")) return;
    const Value bar = vm.send(vm.call("TMSGBAR"), "New",
                              {wnd, listMember(self, "cItem"), Value(false), Value(false), Value(false), Value(false)});
    if (!bar.isObject()) return;
    listMember(self, "oMsgBar") = bar;
    auto item = [&](const std::string& text, std::int64_t width) {
        return vm.send(vm.call("TMSGITEM"), "New", {bar, Value(text), Value::integer(width)});
    };
    for (int n = 1; n <= 2; ++n) {
        const std::string text = listMemberText(self, "cItem" + std::to_string(n));
        if (trimmed(text).empty()) continue;
        const Value& len = listMember(self, "nItemLen" + std::to_string(n));
        listMember(self, "oItem" + std::to_string(n)) = item(text, len.isNumber() && len.num() > 0 ? len.int64() : -1);
    }
    const table::CursorHandle* h = cursorOf(self);
    // This is the item that LbxChange and the arriving rows rewrite later with SetText. While rows
    // are still coming the count covers only those already in.
    listMember(self, "oItem") = item("R:1/" + std::to_string(h != nullptr ? h->cursor.countSoFar() : 0), 100);
}

// While the rows of the list are still coming, they are taken in as they
// arrive: the grid's scroll bar and the row item follow them, and once the
// last is in the totals are made (and BRWCALTOTALES told) as at opening.
// The timer is the grid's: it goes with the window.
void followArrivingRows(xbase::Vm& vm, const Value& self, table::CursorHandle& h) {
    // A result that is already complete needs no timer; buildGrid has made its totals itself in
    // that case.
    if (!h.cursor.rows().streaming()) return;
    kit::GridControl* g = gridOf(self);
    if (g == nullptr || g->view() == nullptr) return;
    const auto showCount = [self](xbase::Vm& v) {
        // Cursor and grid are fetched afresh because this runs from timers, when the list may have
        // been closed or its grid destroyed.
        table::CursorHandle* ch = cursorOf(self);
        if (ch == nullptr) return;
        if (kit::GridControl* grid = gridOf(self); grid != nullptr && !grid->destroyed()) grid->updateScrollBars();
        const std::string text =
            "R:" + std::to_string(ch->cursor.recno()) + "/" + std::to_string(ch->cursor.countSoFar());
        listMember(self, "cItemRow") = Value(text);
        if (const Value item = listMember(self, "oItem"); item.isObject()) v.send(item, "SetText", {Value(text)});
    };
    // The last row may come in the middle of anything (a paint): the
    // totals are made right after.
    QPointer<QWidget> view = g->view();
    h.cursor.rows().onComplete([&vm, self, view, showCount](const table::ResultBuffer& all) {
        const table::CursorHandle* ch = cursorOf(self);
        // A completion that belongs to a buffer the list no longer shows, or that comes after the
        // view is gone, is dropped.
        if (ch == nullptr || &ch->cursor.rows() != &all || view.isNull()) return;
        // A zero delay runs this once control is back in the event loop. With the view as context
        // object, Qt drops the call if the view is destroyed first.
        QTimer::singleShot(0, view, [&vm, self, showCount] {
            const table::CursorHandle* now = cursorOf(self);
            // Checked again because the list may have been closed, or be receiving rows anew,
            // between the completion and this moment. Totals over part of the rows would be wrong.
            if (now == nullptr || now->cursor.rows().streaming()) return;
            showCount(vm);
            refreshListTotals(vm, self, true);
        });
    });
    auto* timer = new QTimer(g->view());
    QObject::connect(timer, &QTimer::timeout, timer, [&vm, timer, self, showCount] {
        table::CursorHandle* ch = cursorOf(self);
        // The polling ends by itself: when the cursor is gone or takeArrived answers false, the
        // timer deletes itself, and deleteLater lets it do so from inside its own signal.
        const bool more = ch != nullptr && ch->cursor.rows().takeArrived();
        if (more) showCount(vm);
        else timer->deleteLater();
    });
    timer->start(50);
}

void buildGrid(xbase::Vm& vm, const Value& self, ListState& st) {
    // Needs oCursor and oWnd to be set already; without either it leaves oBrw nil. The columns and
    // blocks are set up first, then the grid is created, and only then are the hooks, the source
    // and the following of arriving rows attached.
    table::CursorHandle* h = cursorOf(self);
    const Value wnd = listMember(self, "oWnd");
    if (h == nullptr || !wnd.isObject()) return;
    const Value brw = vm.send(vm.call("TXBROWSE"), "New", {wnd});
    listMember(self, "oBrw") = brw;
    xbase::Object& b = brw.object();
    b.slot(kit::slot::brw::nHeaderLines) = Value::integer(1);
    b.slot(kit::slot::brw::oLbx) = self;
    b.slot(kit::slot::brw::lSetFilter) = Value(false);
    const ListDefinition& d = st.def;
    if (d.number("STYLE") == 1) {
        b.slot(kit::slot::brw::nRowDividerStyle) = Value::integer(1);
        b.slot(kit::slot::brw::nColDividerStyle) = Value::integer(1);
        b.slot(kit::slot::brw::lColDividerComplete) = Value(true);
        b.slot(kit::slot::brw::nMarqueeStyle) = Value::integer(5);
    }
    const auto pane1 = static_cast<std::int64_t>(d.number("COLORPANE1"));
    const auto pane2 = static_cast<std::int64_t>(d.number("COLORPANE2"));
    const auto textColour = static_cast<std::int64_t>(d.number("COLORTEXT"));
    const Value cursorObj = listMember(self, "oCursor");
    // COLORPANE1 or COLORTEXT brings in the colour block. COLORPANE2 alone does not, though it is
    // handed to the column looks below.
    if (pane1 != 0 || textColour != 0)
        b.slot(kit::slot::brw::bClrStd) = vm.call("LBXCOLSETCOLORDEF", {cursorObj, Value::integer(textColour),
                                                                        Value::integer(pane1), Value::integer(pane2)});
    ListColumnsContext looks{self, cursorObj, listMemberText(self, "cTable"), pane1, pane2, mayModify(vm, self)};
    b.slot(kit::slot::brw::nFreeze) = Value::integer(static_cast<std::int64_t>(d.number("FREEZE")));
    b.slot(kit::slot::brw::lHScroll) = Value(d.logical("LHSCROLL", true));

    const table::ResultBuffer& rows = h->cursor.rows();
    std::vector<std::string> deleted;
    {
        // "b, c" gives B and C. A definition without the key gives a single empty name, which no
        // named field equals. The comparison with the field names is exact, so only the list is
        // put in upper case here.
        const std::string list = upperText(d.text("DELETECOL"));
        std::size_t from = 0;
        while (from <= list.size()) {
            const std::size_t comma = list.find(',', from);
            // When no comma is left, the length asked for is larger than the text, and substr then
            // simply takes everything to the end.
            deleted.emplace_back(trimmed(std::string_view(list).substr(from, comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    st.columns.clear();
    bool footer = false;
    // Two counts run side by side: nn numbers the shown columns from 1, f the cursor's fields from
    // 0. With fields A, B, C and B dropped, C has nn 2 and f 2, so it reads the COL02 keys while
    // its nColArray is 3.
    int nn = 0;
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
        const table::FieldInfo& info = rows.fields()[f];
        if (std::find(deleted.begin(), deleted.end(), info.name) != deleted.end()) continue;
        ++nn;
        const Value col = vm.send(brw, "AddCol");
        xbase::Object& c = col.object();
        c.slot(kit::slot::col::cHeader) = Value(info.name);
        c.slot(kit::slot::col::cField) = Value(info.name);
        c.slot(kit::slot::col::nColArray) = Value::integer(static_cast<std::int64_t>(f + 1));
        if (info.type == 'N') {
            c.slot(kit::slot::col::nDataStrAlign) = Value::integer(1);
            c.slot(kit::slot::col::nHeadStrAlign) = Value::integer(1);
        }
        if (info.type == 'D') c.slot(kit::slot::col::cEditPicture) = Value("99/99/9999");
        // The block keeps the cursor value and asks for the handle at each call. Cursor rows count
        // from 1 and buffer rows from 0, hence the minus one; off any row the cell is blank.
        c.slot(kit::slot::col::bStrData) = nativeBlock([cursorObj, f](xbase::Vm&, std::span<const Value>) {
            table::CursorHandle* ch = table::cursorHandleOf(cursorObj);
            if (ch == nullptr || !ch->cursor.onRow()) return Value("");
            return Value(listCellText(ch->cursor.rows(), static_cast<std::size_t>(ch->cursor.recno() - 1), f));
        });
        const Value self_ = self;
        // The header passes the shown column's number, not the field's, because SetOrder looks the
        // field up again through the grid's columns.
        c.slot(kit::slot::col::bLClickHeader) = nativeBlock([self_, nn](xbase::Vm& v, std::span<const Value>) {
            return v.send(self_, "SetOrder", {Value::integer(nn)});
        });

        // The column's keys.
        const std::string key = "COL" + twoDigits(nn);
        if (const auto header = d.value(key + "_HEADER"); header && !trimmed(*header).empty()) {
            std::string text;
            std::string_view rest = *header;
            while (true) {
                // Semicolons part the header into lines: "Total;&cMes" gives "Total" above the
                // value of cMes. Each part is evaluated by itself, so a macro in one line leaves
                // the others alone.
                const std::size_t semi = rest.find(';');
                std::string part(rest.substr(0, semi));
                if (part.find('&') != std::string::npos) part = ampValue(vm, part, true);
                text += (text.empty() ? "" : std::string(kCrLf)) + part;
                if (semi == std::string_view::npos) break;
                rest.remove_prefix(semi + 1);
            }
            c.slot(kit::slot::col::cHeader) = Value(text);
            // The number of header lines belongs to the whole grid. One column with a semicolon
            // raises it from 1 to HEADERLINES, or to 2 when that key is absent.
            if (header->find(';') != std::string::npos)
                b.slot(kit::slot::brw::nHeaderLines) =
                    Value::integer(static_cast<std::int64_t>(d.number("HEADERLINES", 2)));
        }
        const std::string picture = d.text(key + "_PICTURE");
        if (!trimmed(picture).empty()) {
            std::string edit = picture;
            // Typing uses the picture without thousands separators, showing uses it whole:
            // "999,999.99" edits as "999999.99".
            std::erase(edit, ',');
            c.slot(kit::slot::col::cEditPicture) = Value(edit);
            c.slot(kit::slot::col::cSayPicture) = Value(picture);
        }
        if (const double w = d.number(key + "_WIDTH"); w > 0) c.slot(kit::slot::col::nWidth) = Value::integer(static_cast<std::int64_t>(w));
        // The key's value is not read: being set is enough to give the column the same alignment
        // that numeric columns get.
        if (d.isSet(key + "_ALING")) {
            c.slot(kit::slot::col::nDataStrAlign) = Value::integer(1);
            c.slot(kit::slot::col::nHeadStrAlign) = Value::integer(1);
        }
        const std::string data = d.text(key + "_DATA");
        // An expression in the DATA key wins. Without one, a picture builds its own: field IMPORTE
        // with "999,999.99" becomes FZX(oCursor:IMPORTE,'999,999.99'), or the same call to
        // TRANSFORM when FZX is not registered.
        std::string expr = std::string(trimmed(data));
        // A picture shows the number the Spanish way (FZX: 1.520,30).
        if (expr.empty() && !trimmed(picture).empty())
            expr = std::string(vm.registry().has("FZX") ? "FZX" : "TRANSFORM") + "(oCursor:" + info.name + ",'" +
                   std::string(trimmed(picture)) + "')";
        if (!expr.empty()) {
            const Value data = listDataBlock(vm, expr, cursorObj);
            // If no block comes back, the column keeps the plain cell text set further up.
            if (data.isBlock()) {
                c.slot(kit::slot::col::bStrData) = nativeBlock([data](xbase::Vm& v, std::span<const Value>) {
                    // The grid is given text in every case: an expression that yields a number, a
                    // date or nil shows as an empty cell.
                    const Value r = v.eval(data, {});
                    return r.isText() ? r : Value(std::string());
                });
            }
        }
        // TOTAL has no effect on a column without a picture. The footer belongs to the grid, so a
        // single totalled column switches it on.
        if (d.logical(key + "_TOTAL") && !trimmed(picture).empty()) {
            footer = true;
            c.slot(kit::slot::col::lTotal) = Value(true);
            c.slot(kit::slot::col::nFootStrAlign) = Value::integer(1);
        }
        applyColumnLooks(vm, looks, d, nn, col, f);
        st.columns.push_back({f, col});
    }
    if (footer) {
        b.slot(kit::slot::brw::lFooter) = Value(true);
        b.slot(kit::slot::brw::nFooterLines) = Value::integer(1);
    }
    const Value self_ = self;
    // Keys typed in the grid go to RunKey; of the keys pressed, Enter,
    // Escape and the keypad's "+" (which repeats the last locate).
    xbase::assignMember(vm, brw, "bKeyChar", nativeBlock([self_](xbase::Vm& v, std::span<const Value> args) {
                            return v.send(self_, "RunKey", {args.empty() ? Value::integer(0) : args[0]});
                        }));
    xbase::assignMember(vm, brw, "bKeyDown", nativeBlock([self_](xbase::Vm& v, std::span<const Value> args) {
                            // A missing or non-numeric key becomes 0, which is none of the three
                            // keys let through.
                            const std::int64_t key = !args.empty() && args[0].isNumber() ? args[0].int64() : 0;
                            if (key != 13 && key != 27 && key != 107) return Value();
                            return v.send(self_, "RunKey", {Value::integer(key)});
                        }));
    // A double click on a row: LBXRUNCLIC may take it; otherwise the
    // window's double-click action.
    xbase::assignMember(vm, brw, "bLDblClick", nativeBlock([self_](xbase::Vm& v, std::span<const Value>) {
                            const common::HookResult taken = common::runScriptHook(v, "LBXRUNCLIC", {self_});
                            // Only a logical true means that the hook has dealt with the click;
                            // nil, as when there is nothing to answer, lets the window's own
                            // action run.
                            if (taken.value.isLogical() && taken.value.logical()) return Value();
                            const Value action = listMember(self_, "bLDblClick");
                            if (action.isBlock()) return v.eval(action, {self_});
                            return Value();
                        }));
    xbase::assignMember(vm, brw, "bChange", nativeBlock([self_](xbase::Vm& v, std::span<const Value>) {
                            return v.send(self_, "LbxChange");
                        }));
    // The totals of the rows read, in the footers and for BRWCALTOTALES,
    // once the last row is in (rows may still be coming).
    if (!h->cursor.rows().streaming()) refreshListTotals(vm, self, true);
    vm.send(brw, "CreateFromCode");
    wireGridHooks(vm, self);
    // The source works on the list's own cursor. That is why a re-read swaps the rows inside that
    // cursor instead of replacing it, and why Close gives the grid another source before it ends
    // the cursor.
    if (kit::GridControl* g = kit::GridControl::of(brw)) {
        // A script that moves the cursor (an action, a block) shows on the grid.
        g->setSource(std::make_unique<table::CursorGridSource>(
            h->cursor, std::string(),
            [g] {
                g->updateScrollBars();
                if (g->view() != nullptr) g->view()->viewport()->update();
            },
            cursorObj));
        g->goTop();
        kit::Window* w = kit::Window::of(wnd);
        // Only lists outside a dialog have their grid stretched over the client area. The new
        // object is not kept here because Qt deletes it together with the client widget, its
        // parent.
        if (!listMember(self, "lDialog").logical() && w != nullptr && w->clientWidget() != nullptr && g->view() != nullptr)
            new FillClient(w->clientWidget(), g->view());
    }
    // Stands after the grid's creation because it hangs its timer on the grid's view and returns
    // at once when there is none.
    followArrivingRows(vm, self, *h);
    // The first row's texts, for scripts.
    Value empty = Value::newArray(0);
    // One text for each shown column, left-out fields excluded. A cursor without rows gives an
    // empty array, so scripts must look at its length first.
    if (!h->cursor.empty())
        for (const ColumnSpec& cs : st.columns) empty.array().push(Value(listCellText(rows, 0, cs.field)));
    listMember(self, "aDataEmpty") = empty;
}

// ---- construction --------------------------------------------------------------------------

bool buildWindow(xbase::Vm& vm, const Value& self, ListState& st) {
    const ListDefinition& d = st.def;
    // Anything but text coming from the variable gives an empty title.
    const std::string title = valueText(vm, common::getFromVar(vm, Value(listMemberText(self, "cTitle"))));
    const int width = static_cast<int>(d.number("WIDTH"));
    const int height = static_cast<int>(d.number("HEIGHT"));
    const Value nil;
    Value wnd;
    if (listMember(self, "lDialog").logical()) {
        wnd = vm.send(vm.call("TDIALOG"), "New",
                      {Value::integer(0), Value::integer(0), Value::integer(height > 0 ? height : 400),
                       Value::integer(width > 0 ? width : 600), Value(title), nil, nil, nil, nil, nil, nil, nil,
                       kit::defaultWindow(vm), Value(true)});
    } else {
        // A list opened from anywhere in an MDI program is a window of the
        // frame: the caller's own frame, else the program's main window.
        Value parent = listMember(self, "oWndMain");
        kit::Window* frame = kit::Window::of(parent);
        // A caller that is itself a child window stands for its frame. One that is neither a frame
        // nor a child gives null here, and the main window is tried next.
        if (frame != nullptr && !kit::isKindOf(*frame, "TMDIFRAME"))
            frame = kit::isKindOf(*frame, "TMDICHILD") ? frame->parent() : nullptr;
        if (frame == nullptr || !kit::isKindOf(*frame, "TMDIFRAME")) frame = kit::mainWindow(vm);
        // If even the main window is not a living MDI frame, the list falls back to a window of
        // its own, which Activate then shows without the frame.
        const bool mdi = frame != nullptr && !frame->destroyed() && kit::isKindOf(*frame, "TMDIFRAME");
        if (mdi) {
            parent = frame->self();
            // From here on oWndMain names the frame actually used, which may not be the window the
            // caller passed.
            listMember(self, "oWndMain") = parent;
            wnd = vm.send(vm.call("TMDICHILD"), "New",
                          {Value::integer(0), Value::integer(0), Value::integer(height > 0 ? height : 400),
                           Value::integer(width > 0 ? width : 600), Value(title), nil, nil, parent, nil, nil, nil,
                           nil, nil, nil, Value(true)});
        } else {
            wnd = vm.send(vm.call("TWINDOW"), "New",
                          {Value::integer(0), Value::integer(0), Value::integer(height > 0 ? height : 400),
                           Value::integer(width > 0 ? width : 600), Value(title), nil, nil, nil, nil, nil, nil, nil,
                           nil, nil, nil, nil, nil, nil, nil, nil, Value(true)});
        }
    }
    // Stored before the test and before the bar and the grid are built: buildGrid reads the window
    // from this member.
    listMember(self, "oWnd") = wnd;
    if (!wnd.isObject()) return false;
    if (!listMember(self, "lDialog").logical()) buildMessageBar(vm, self, wnd);
    buildGrid(vm, self, st);
    return true;
}

Value lbxNewImpl(Args& a) {
    // The arguments are: 1 definition, 2 title, 3 extra condition, 4 lPage, 5 and 6 field and
    // value to find, 7 parameters, 8 dialog, 9 connection, 10 calling control, 11 main window, 12
    // a block run early. The answer is this object, even when building stopped, or the list
    // already open with the same statement.
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // The local handle stays until the function returns, so the reference taken from it below
    // remains valid whatever the hooks and blocks called on the way do to the hLbx member.
    auto state = xbase::Rc<xbase::Handle>(new ListState());
    listMember(self, "hLbx") = Value(state);
    ListState& st = *stateOf(self);
    ListWindows& all = windows(vm);
    listMember(self, "lSqlOk") = Value(true);
    listMember(self, "lPage") = Value(a.isLogical(4) && a[4].logical());
    listMember(self, "lDialog") = Value(a.isLogical(8) && a[8].logical());
    listMember(self, "cFieldFind") = a[5];
    listMember(self, "uFieldFind") = a[6];
    listMember(self, "aParam") = a[7];
    if (a[7].isArray()) {
        const auto& p = a[7].array();
        // Only the first three parameters get a member of their own; with a shorter array the
        // remaining uData members stay as they are.
        for (std::size_t i = 1; i <= 3 && i <= p.size(); ++i) listMember(self, "uData" + std::to_string(i)) = p.at(i);
    }
    listMember(self, "oDb") = a[9];
    listMember(self, "oGet") = a[10];
    listMember(self, "oWndMain") = a[11].isObject() ? a[11] : kit::defaultWindow(vm);
    listMember(self, "nNumLbx") = Value::integer(++all.counter);
    settings(vm).set("bLbxRun", nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(); }));
    // The list is made the current one before its definition is evaluated, so expressions, scripts
    // and hooks run during the building can already reach it.
    settings(vm).set("oLbx", self);
    common::publico(vm, "oZxLbx", self);
    listMember(self, "oFocusOld") = settings(vm).get("oFocus");
    // The window's closing hands the list to LBXSAVEPAR (its layout kept).
    listMember(self, "bValid") = nativeBlock([](xbase::Vm& v, std::span<const Value> args) {
        common::runScriptHook(v, "LBXSAVEPAR", {args.empty() ? Value() : args[0]});
        // The hook's answer is not looked at, so a script can keep the layout here but cannot stop
        // the window from closing.
        return Value(true);
    });
    // The caller's block runs before the definition is loaded. Members that are only read later,
    // such as cScope, can be set in it and still reach the statement.
    if (a[12].isBlock()) vm.eval(a[12], {self});
    // Listed before there is a statement or a window, so the search for a duplicate below has to
    // leave out this object, and a failing cursor or statement check has to forget it.
    all.open.push_back(self);

    // The definition.
    const LoadedList loaded = loadListDefinition(vm, a.isText(1) ? a.text(1) : std::string_view());
    st.def = ListDefinition::parse(loaded.text);
    const ListDefinition& d = st.def;
    listMember(self, "cFileLbx") = Value(loaded.file);
    const std::string name = nameOnly(a.isText(1) ? a.text(1) : loaded.file);
    listMember(self, "cFileSql") = Value("temp\\" + name + ".SQL");

    // A title passed by the caller goes before the definition's, unless it is empty.
    listMember(self, "cTitle") = a.isText(2) && !a.text(2).empty() ? a[2] : Value(d.text("TITLE"));
    listMember(self, "cTopic") = Value(d.text("TOPIC"));
    listMember(self, "cFileChm") = Value(d.text("FILECHM"));
    // The name may be a macro: "&cTabla" takes the value of cTabla. A macro that gives no text
    // ends up empty and is refused like a missing name.
    const std::string table = upperText(trimmed(ampValue(vm, d.text("TABLE"), true)));
    if (table.empty()) {
        common::showMensajeErr(vm, "Llamada ZXLBX " + loaded.file);
        return stopBuilding(self), self;
    }
    // The table name is put into the statement as text, so only a plain SQL name may go on.
    if (!isSqlName(table)) {
        common::showMensajeErr(vm, std::string("Tabla no válida en "_w) + loaded.file + ": " + table);
        return stopBuilding(self), self;
    }
    listMember(self, "cTable") = Value(table);
    const std::string orderBy = d.text("ORDER BY");
    std::string primary = d.text("PRIMARYKEY");
    // Without a key of its own the list uses the fields of its ORDER BY to find rows again. Both
    // lists are checked before they take part in a statement; an empty one passes.
    if (trimmed(primary).empty()) primary = orderBy;
    for (const std::string& list : {orderBy, primary})
        if (!trimmed(list).empty() && !isNameList(list)) {
            common::showMensajeErr(vm, std::string("Campos no válidos en "_w) + loaded.file + ": " + list);
            return stopBuilding(self), self;
        }
    {
        std::string keys = upperText(primary);
        for (std::size_t p; (p = keys.find(" DESC")) != std::string::npos;) keys.erase(p, 5);
        listMember(self, "cPrimary") = Value(std::string(trimmed(keys)));
    }
    listMember(self, "lTablaAcc") = Value(d.logical("ISTABLAACC", true));
    listMember(self, "lBtnText") = Value(d.logical("BTNTEXT"));
    listMember(self, "nBtnDblClic") = Value::integer(static_cast<std::int64_t>(d.number("BTNDBLCLIC")));
    if (d.isSet("FILERTF")) {
        listMember(self, "cFileRtf") = Value(d.text("FILERTF"));
        settings(vm).set("cHelpRtf", Value(d.text("FILERTF")));
    }
    listMember(self, "nWidth") = Value::integer(static_cast<std::int64_t>(d.number("WIDTH")));
    listMember(self, "nHeight") = Value::integer(static_cast<std::int64_t>(d.number("HEIGHT")));
    listMember(self, "nStyle") = Value::integer(static_cast<std::int64_t>(d.number("STYLE")));
    listMember(self, "nClrPane1") = Value::integer(static_cast<std::int64_t>(d.number("COLORPANE1")));
    listMember(self, "nClrPane2") = Value::integer(static_cast<std::int64_t>(d.number("COLORPANE2")));
    listMember(self, "lDeleteRef") = Value(d.logical("DELETEREF"));
    listMember(self, "lFullSize") = Value(d.logical("LFULLSIZE"));
    listMember(self, "lFullHight") = Value(d.logical("LFULLHIGHT"));
    listMember(self, "lFullWidht") = Value(d.logical("LFULLWIDHT"));
    listMember(self, "lGoBottom") = Value(d.logical("GOBOTTOM"));
    // This is a program-wide setting, so a definition that does not mention the key leaves the
    // present value alone.
    if (d.find("LEXCLUYE")) settings(vm).set("lExcluye", Value(d.logical("LEXCLUYE")));
    listMember(self, "cFilter_Log") = Value(d.text("FILTER_LOG"));
    listMember(self, "cFilter_text") = Value(d.isSet("FILTER_TEXT") ? d.text("FILTER_TEXT") : std::string("Activos"));
    listMember(self, "nItemLen1") = Value::integer(static_cast<std::int64_t>(d.number("NITEMLEN1")));
    listMember(self, "nItemLen2") = Value::integer(static_cast<std::int64_t>(d.number("NITEMLEN2")));
    listMember(self, "cItem") = Value(ampValue(vm, d.text("MESSAGE"), false));
    listMember(self, "cItem1") = Value(ampValue(vm, d.text("ITEM1"), false));
    listMember(self, "cItem2") = Value(ampValue(vm, d.text("ITEM2"), false));
    listMember(self, "cIniFilter") = Value(d.text("INIFILTER"));
    // Here the member changes kind, from text to logical. With true the statement gets no initial
    // filter text, while RunKey still treats the filter as set. For table CLIENTES the second
    // setting asked for is "lCLIENTES".
    if (settings(vm).logical("lLbxIniFind", false) && settings(vm).logical("l" + table, false))
        listMember(self, "cIniFilter") = Value(true);

    // INIGET.
    std::optional<std::string> ini;
    // INIGET has three outcomes: nil goes on as if the key were absent, a blank or non-text result
    // gives up the opening without a message, and any other text takes part in the statement.
    if (const std::string iniGet = d.text("INIGET"); !trimmed(iniGet).empty()) {
        settings(vm).set("oGetLbx", settings(vm).get("oControl"));
        const Value r = common::macroEje(vm, Value(std::string(trimmed(iniGet))));
        if (!r.isNil()) {
            const std::string t = valueText(vm, r);
            if (trimmed(t).empty()) return stopBuilding(self), self;
            ini = t;
        }
    }

    // The statement.
    ListStatementParts parts;
    // When SELECT is not set, the default that ListStatementParts carries stays in force.
    if (d.isSet("SELECT")) parts.select = d.text("SELECT");
    parts.table = table;
    const char* inner[] = {"INNER", "INNER2", "INNER3", "INNER4", "INNER5"};
    // Joins, like the definition's WHERE below, may be written as an expression that starts with a
    // double quote; it is evaluated now, once, while the list is being built.
    for (std::size_t i = 0; i < 5; ++i) parts.inner[i] = quotedValue(vm, d.text(inner[i]));
    parts.definitionWhere = quotedValue(vm, d.text("WHERE"));
    parts.callerWhere = a.isText(3) ? std::string(a.text(3)) : std::string();
    parts.iniGet = ini;
    parts.scope = listMemberText(self, "cScope");
    parts.groupBy = d.text("GROUP BY");
    parts.having = d.text("HAVING");
    parts.orderBy = orderBy;
    // Keys SUB01 to SUB20 fill places 0 to 19.
    for (int n = 1; n <= 20; ++n) parts.subs[static_cast<std::size_t>(n - 1)] = d.text("SUB" + twoDigits(n));
    // Cleared before the hook, so that what is read back afterwards can only come from this run of
    // LBXFILTERLOG.
    listMember(self, "cWhereLog") = Value("");
    listMember(self, "lFilterLog") = Value(false);
    if (d.isSet("FILTER_LOG")) {
        common::runScriptHook(vm, "LBXFILTERLOG", {self});
        parts.whereLog = listMemberText(self, "cWhereLog");
    }
    const ListStatement stmt = assembleListStatement(parts);
    std::string marked = stmt.marked;
    // A script may replace the whole statement, but only with text; any other answer is ignored.
    // This happens before the statement is finished, so the initial filter still applies to what
    // the script gave.
    if (const common::HookResult r = common::runScriptHook(vm, "WHERE_VAR", {Value(marked)});
        r.found && r.value.isText())
        marked = std::string(r.value.text());
    const FinishedStatement done =
        finishListStatement(marked, listMember(self, "cIniFilter").isText() ? listMemberText(self, "cIniFilter") : std::string());
    listMember(self, "cSqlFilter") = Value(done.filter);
    listMember(self, "cWhere") = Value(stmt.condition);
    const std::string& sql = done.sql;

    // The same statement open in another list window is that window.
    if (!settings(vm).logical("lMdiLbx", false))
        for (const Value& other : all.open)
            if (other.isObject() && &other.object() != &self.object() && listMemberText(other, "cSql") == sql &&
                listMember(other, "oWnd").isObject()) {
                forget(vm, self);
                // The new object is given up in favour of the open one, which is made current and
                // answered instead. A false lSqlOk keeps the discarded object from being
                // activated.
                listMember(self, "lSqlOk") = Value(false);
                settings(vm).set("oLbx", other);
                common::publico(vm, "oZxLbx", other);
                return other;
            }

    if (d.logical("LCHKSQL", true) && !table::checkSelect(vm, sql)) {
        // The hook gets one chance to put right what made the check fail. The second check takes
        // the very same text, so changing the list's members in the hook does not help.
        common::runScriptHook(vm, "CHKSQL", {Value(sql), Value(false), Value(true)});
        if (!table::checkSelect(vm, sql)) {
            common::showMensajeErr(vm, sql, "Expresión SQL no Válido"_w);
            if (QGuiApplication::clipboard() != nullptr)
                QGuiApplication::clipboard()->setText(QString::fromStdString(platform::cp1252ToUtf8(sql)));
            common::runScriptHook(vm, "LBXEDITLBX", {Value(loaded.file)});
            // Taken off the open lists before returning, or GETZXLBX and CLOSEALLZXLBX would still
            // meet a list without a window.
            forget(vm, self);
            return stopBuilding(self), self;
        }
    }
    // Called before the help topic, the help file and the connection get their defaults, so a
    // script can supply them: each is filled in below only when still missing.
    common::runScriptHook(vm, "LBXCOMPILA", {self});
    if (trimmed(listMemberText(self, "cTopic")).empty()) listMember(self, "cTopic") = Value(table);
    settings(vm).set("cHelpTopic", listMember(self, "cTopic"));
    if (trimmed(listMemberText(self, "cFileChm")).empty()) listMember(self, "cFileChm") = Value(helpFileOf(vm, table));
    settings(vm).set("cHelpFile", listMember(self, "cFileChm"));
    if (!listMember(self, "oDb").isObject() && vm.registry().has("GETODBC"))
        listMember(self, "oDb") = vm.call("GETODBC", {Value(table)});

    settings(vm).set("cSqlErr", Value(""));
    writeStatement("temp\\" + name + ".sql", sql);
    // Engines that read through a server-side cursor, and counts, open
    // once; the statement is then the cursor's own. The engines of this
    // build read whole results, so nothing needs switching. Others try a
    // second time when the first came back without fields and an error.
    // The list shows its first rows while the rest come.
    const Value cursor = [&] {
        // Streaming holds only inside this small function: the object ends with it, so statements
        // opened later by hooks or scripts are not affected.
        const table::StreamedOpening streamed(vm);
        return openListCursor(vm, self, sql, !opensOnce(vm, sql));
    }();
    if (!cursor.isObject()) {
        kit::prompter().alert("Cursor " + sql, {});
        forget(vm, self);
        return stopBuilding(self), self;
    }
    listMember(self, "oCursor") = cursor;
    listMember(self, "aFields") = vm.send(cursor, "aFields");
    // The condition as the cursor itself reports it, kept beside cWhere, which comes from the
    // assembled statement.
    listMember(self, "cWhere_") = vm.send(cursor, "cWhere");
    // Set only once the cursor is open. Until then the search for duplicates, which compares this
    // member, cannot take a half-built list for a match.
    listMember(self, "cSql") = Value(sql);
    {
        std::string ob = orderBy;
        listMember(self, "cOrderBy") = Value(std::string(trimmed(ob)));
        // Only the first field counts as the current order: "FECHA DESC, NUM" is cut at the blank
        // after FECHA and gives "FECHA".
        const std::size_t comma = ob.find_first_of(", ");
        listMember(self, "cOrder") = Value(std::string(trimmed(upperText(ob.substr(0, comma)))));
    }
    writeStatement(listMemberText(self, "cFileSql"), sql);
    // The result is not needed here: without a window the oWnd member is no object, and Activate
    // refuses such a list.
    buildWindow(vm, self, st);
    return self;
}

void lbxNew(Args& a) { a.ret(lbxNewImpl(a)); }

// ---- ordering and finding -------------------------------------------------------------

std::string columnField(const Value& self, std::int64_t n) {
    // Columns count from 1. An empty answer stands for no grid, a number out of range or a column
    // without a field name, and callers treat all of these as no such column.
    const Value brw = listMember(self, "oBrw");
    if (!brw.isObject()) return {};
    // Read from the grid itself at each call, so the number means the column that stands there
    // now, not the one built there at first.
    const Value& cols = brw.object().slot(kit::slot::brw::aCols);
    if (!cols.isArray() || n < 1 || static_cast<std::size_t>(n) > cols.array().size()) return {};
    const Value& c = cols.array().at(static_cast<std::size_t>(n));
    const Value& f = c.object().slot(kit::slot::col::cField);
    return f.isText() ? upperText(trimmed(f.text())) : std::string();
}

void redrawTop(const Value& self) {
    if (kit::GridControl* g = gridOf(self)) {
        g->goTop();
        g->refreshAll();
    }
}

void showCurrent(const Value& self) {
    if (kit::GridControl* g = gridOf(self)) {
        g->settle();
        g->refreshAll();
    }
}

// The grid shows the cursor's row and takes the focus (a find's end).
void showFound(const Value& self) {
    showCurrent(self);
    if (kit::GridControl* g = gridOf(self); g != nullptr && !g->destroyed()) g->setFocus();
}

// Order, names and types must agree. Lengths are not compared, since the columns only need each
// position to hold the same field.
bool sameFields(const table::ResultBuffer& a, const table::ResultBuffer& b) {
    if (a.fieldCount() != b.fieldCount()) return false;
    for (std::size_t i = 0; i < a.fieldCount(); ++i)
        if (a.fields()[i].name != b.fields()[i].name || a.fields()[i].type != b.fields()[i].type) return false;
    return true;
}

// The rows of a statement read into the list's cursor when they have the
// list's shape; nothing changes otherwise. With `quiet` a failure tells
// nobody (the caller has another way).
bool readRows(xbase::Vm& vm, const Value& self, const std::string& sql, bool quiet) {
    table::CursorHandle* h = cursorOf(self);
    if (h == nullptr) return false;
    // Opened with the retry, so the opening itself shows no error; a failure is told below, and
    // only when not quiet.
    const Value fresh = openListCursor(vm, self, sql, true);
    table::CursorHandle* f = openedRows(fresh);
    // The columns read their fields by position: rows of another shape
    // (a column dropped meanwhile) are not taken either.
    if (f == nullptr || !sameFields(f->cursor.rows(), h->cursor.rows())) {
        if (fresh.isObject()) vm.send(fresh, "End");
        if (!quiet) kit::prompter().alert("Cursor " + sql, {});
        return false;
    }
    // The cursor object stays and only its rows change, so the grid's source and the column blocks
    // that hold it keep working. The rows are moved out before the temporary cursor is ended.
    h->cursor.reset(std::move(f->cursor.rows()));
    vm.send(fresh, "End");
    return true;
}

using kit::foldedText;

// The text of a cell as the find compares it.
std::string foldedCell(const table::ResultBuffer& rows, std::size_t row, std::size_t field) {
    if (rows.fields()[field].type == 'C') return foldedText(rows.textCell(row, field));
    return foldedText(rows.cellText(row, field));
}

void lbxSetOrder(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    ListState* st = stateOf(self);
    table::CursorHandle* h = cursorOf(self);
    const std::string field = columnField(self, a.isNumber(1) ? a[1].int64() : 0);
    // The field goes into ORDER BY as text, so it must be a field of this result and also a plain
    // SQL name. Nothing has been changed yet when false is answered.
    if (st == nullptr || h == nullptr || field.empty() || h->cursor.rows().fieldIndex(field) < 0 || !isSqlName(field))
        return a.ret(Value(false));
    // With the list ordered by NOMBRE ascending, choosing NOMBRE again gives descending and a
    // third time ascending; choosing any other field starts ascending.
    const bool descending = upperText(listMemberText(self, "cOrder")) == field ? !st->descending : false;
    // The server orders the rows, in the column's own collation (a Spanish
    // user's "Ávila" comes before "Valencia"); the key fields after it keep
    // equal values in a fixed order.
    std::string keys = field + (descending ? " DESC" : "");
    // Ordering by NOMBRE descending with key ID gives "NOMBRE DESC, ID". A key field equal to the
    // chosen one is left out, as are names that are not in the result.
    for (const std::string& k : table::splitKeyFields(listMemberText(self, "cPrimary")))
        if (upperText(k) != field && isSqlName(k) && h->cursor.rows().fieldIndex(k) >= 0) keys += ", " + k;
    // Built from cSql and not from the last ordered statement, so repeated choices do not pile up
    // on one another.
    const std::string sql = reorderedStatement(listMemberText(self, "cSql"), keys);
    if (readRows(vm, self, sql, true)) {
        st->orderedSql = sql;
    } else {
        // The server could not be asked: the rows held are sorted here.
        st->orderedSql.clear();
        // With orderedSql empty, reread knows that this order was made locally and has to be made
        // again after fresh rows come in.
        h->cursor.sortRows(field, descending);
    }
    st->descending = descending;
    h->cursor.goTop();
    redrawTop(self);
    // Stored last: the test for a repeated choice above has to compare with the former order.
    listMember(self, "cOrder") = Value(field);
    a.ret(Value(true));
}

// Whether `text` holds `upperPart` (upper case), compared without case.
bool containsNoCase(std::string_view text, std::string_view upperPart) {
    if (upperPart.empty()) return true;
    const auto it = std::search(text.begin(), text.end(), upperPart.begin(), upperPart.end(), [](char a, char b) {
        // Only the text is put in upper case, so the part must come that way already. The casts
        // matter because toupper is undefined for negative values, which accented characters would
        // be as plain char.
        return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
    return it != text.end();
}

// How many leading characters of `upperPart` (upper case) `text` begins
// with, compared without case; leading blanks of the text are skipped.
std::size_t commonStartNoCase(std::string_view text, std::string_view upperPart) {
    text = trimmed(text);
    // "  Garcia" against "GARZA" gives 3: the blanks go, G, A and R agree, and C against Z ends
    // the count.
    std::size_t n = 0;
    while (n < text.size() && n < upperPart.size() &&
           std::toupper(static_cast<unsigned char>(text[n])) == static_cast<unsigned char>(upperPart[n]))
        ++n;
    return n;
}

// One find attempt (DbSeek2).
bool seekOnce(xbase::Vm& vm, const Value& self, std::int64_t col, Value value) {
    // Stays 0 unless a row is found, so scripts can read the outcome from this setting as well.
    settings(vm).set("nRecord", Value::integer(0));
    table::CursorHandle* h = cursorOf(self);
    const std::string field = columnField(self, col);
    if (h == nullptr || field.empty()) return false;
    const int fi = h->cursor.rows().fieldIndex(field);
    if (fi < 0) return false;
    const table::FieldInfo& info = h->cursor.rows().fields()[static_cast<std::size_t>(fi)];
    if (value.isText() && db::DataDictionary::of(vm).isZeroFilled(listMemberText(self, "cTable"), field)) {
        // Keys stored with leading zeros are found without typing them: with a field length of 5,
        // "42" becomes "00042". Text with anything but digits, or already as long as the field, is
        // left alone.
        const std::string t(trimmed(value.text()));
        if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            t.size() < info.length)
            value = Value(std::string(info.length - t.size(), '0') + t);
    }
    // Kept even when nothing is found, and read by FindMas to go on from here, so the padded form
    // and not the typed one is what continues.
    listMember(self, "uFind") = value;
    listMember(self, "cFieldFound") = Value(field);
    table::TableCursor& cur = h->cursor;
    const table::ResultBuffer& rows = cur.rows();
    bool found = false;
    const bool orderField = upperText(listMemberText(self, "cOrder")) == field;
    if (orderField && (info.type == 'C' || info.type == 'M') && value.isText()) {
        // The rows stand in the database's order of the column, which
        // ignores case and accents: the first row, in that order, whose
        // text begins with the value compared the same way.
        const std::string sought = foldedText(value.text());
        // The test gets row numbers from 1, while the buffer counts from 0. It reads rows without
        // moving the cursor itself.
        found = cur.seekFirst([&](std::int64_t r) {
            return foldedCell(rows, static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi)).starts_with(sought);
        });
    } else if (orderField && !stateOf(self)->descending) {
        // Used only while the order is ascending on this very field; a descending order goes on to
        // the searches below, which do not depend on the order.
        found = cur.seekBin(value, field) == table::TableCursor::Seek::Found;
    } else if (info.type == 'C' || info.type == 'M') {
        // The longest beginning of the value that some row holds, any case;
        // at that length the first row that begins with it, else the first
        // row that contains it. One pass over the rows.
        const std::string sought = upperText(trimmed(value.isText() ? value.text() : std::string_view()));
        listMember(self, "uFind") = Value(sought);
        std::size_t contained = 0, begun = 0;
        std::int64_t containRow = 0, beginRow = 0;
        std::string memo;
        // For "GARZA" over "Ana Garcia" and "Garcia": row 1 contains 3 letters of it, row 2 begins
        // with 3, and the beginning wins the tie, so row 2 is taken. The pass stops early once a
        // row begins with the whole value; a blank value finds nothing.
        for (std::int64_t r = 1; r <= cur.recCount() && begun < sought.size(); ++r) {
            std::string_view cell;
            if (info.type == 'C') {
                cell = rows.textCell(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi));
            } else {
                memo = rows.cellText(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi));
                cell = memo;
            }
            const std::size_t start = commonStartNoCase(cell, sought);
            if (start > begun) {
                begun = start;
                beginRow = r;
            }
            // Each row is only asked for one letter more than the best so far. A text that holds a
            // longer beginning also holds the shorter ones, so earlier rows need no second look.
            while (contained < sought.size() && containsNoCase(cell, std::string_view(sought).substr(0, contained + 1))) {
                ++contained;
                containRow = r;
            }
        }
        const std::int64_t bestRow = begun > 0 && begun >= contained ? beginRow : containRow;
        if (bestRow > 0) {
            cur.goTo(bestRow);
            found = true;
        }
    } else {
        const Value v = value;
        // Numbers are compared as numbers, so their written form does not matter; everything else,
        // or a mix of kinds, is compared as plain text.
        found = cur.seekFirst([&](std::int64_t r) {
            const Value c = rows.cell(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi));
            return c.isNumber() && v.isNumber() ? c.num() == v.num() : table::plainText(c) == table::plainText(v);
        });
    }
    if (!found) return false;
    settings(vm).set("nRecord", Value::integer(cur.recno()));
    // A list that has a window but no grid cannot show the row, so it is closed and the find
    // counts as failed.
    if (gridOf(self) == nullptr && listMember(self, "oWnd").isObject()) {
        vm.send(self, "Close");
        return false;
    }
    showFound(self);
    return true;
}

void lbxDbSeek(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::int64_t col = a.isNumber(1) ? a[1].int64() : 0;
    // A number, date or logical cannot be shortened, so it gets a single attempt.
    if (!a[2].isText()) return a.ret(Value(seekOnce(vm, a.self(), col, a[2])));
    // Outside the order field a text try already shortens the value
    // itself: its miss is the miss of every shorter form.
    const std::string field = columnField(a.self(), col);
    table::CursorHandle* h = cursorOf(a.self());
    const int fi = h != nullptr && !field.empty() ? h->cursor.rows().fieldIndex(field) : -1;
    if (fi >= 0 && upperText(listMemberText(a.self(), "cOrder")) != field) {
        const char type = h->cursor.rows().fields()[static_cast<std::size_t>(fi)].type;
        if (type == 'C' || type == 'M') return a.ret(Value(seekOnce(vm, a.self(), col, a[2])));
    }
    // "Lopez" is tried as Lopez, Lope, Lop, Lo and L, and then the same way in upper case. Every
    // attempt rewrites uFind, so FindMas later goes on with the form that was found.
    for (const std::string& form : {std::string(a.text(2)), upperText(a.text(2))}) {
        std::string t = form;
        while (!t.empty()) {
            if (seekOnce(vm, a.self(), col, Value(t))) return a.ret(Value(true));
            t.pop_back();
        }
    }
    a.ret(Value(false));
}

void lbxFindMas(Args& a) {
    const Value self = a.self();
    table::CursorHandle* h = cursorOf(self);
    const Value find = listMember(self, "uFind");
    const std::string field = upperText(listMemberText(self, "cFieldFound"));
    // Needs an earlier find to have left its value and field. At the end of the rows, or with
    // nothing to go on with, the answer is false.
    if (h == nullptr || find.isNil() || field.empty() || h->cursor.eof()) return a.ret(Value(false));
    const table::ResultBuffer& rows = h->cursor.rows();
    const int fi = rows.fieldIndex(field);
    if (fi < 0) return a.ret(Value(false));
    // When cPrimary starts with the field's name, a cell must begin with the value; in other
    // fields the value may stand anywhere in it.
    const bool key = upperText(listMemberText(self, "cPrimary")).starts_with(field);
    const std::string sought = find.isText() ? foldedText(find.text()) : std::string();
    // Starts after the current row and does not wrap round. The cursor moves only on a match, so a
    // miss leaves the user where he was.
    for (std::int64_t r = h->cursor.recno() + 1; r <= h->cursor.recCount(); ++r) {
        bool match;
        if (find.isText()) {
            const std::string cell = foldedCell(rows, static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi));
            match = key ? cell.starts_with(sought) : cell.find(sought) != std::string::npos;
        } else {
            match = table::plainText(rows.cell(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(fi))) ==
                    table::plainText(find);
        }
        if (match) {
            h->cursor.goTo(r);
            showFound(self);
            return a.ret(Value(true));
        }
    }
    a.ret(Value(false));
}

void setMsg(xbase::Vm& vm, const Value& self, std::string_view text) {
    const Value bar = listMember(self, "oMsgBar");
    if (bar.isObject()) vm.send(bar, "SetMsg", {Value(std::string(text))});
    // Kept also when there is no bar, so scripts can still read the last message.
    listMember(self, "cMsg") = Value(std::string(text));
}

// Locate(block, lNext, @nRow)
void lbxLocate(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    table::CursorHandle* h = cursorOf(self);
    if (h == nullptr || !a[1].isBlock()) return a.ret(Value(false));
    // Remembered so that the keypad's "+" can repeat the same search through RunKey.
    listMember(self, "bFor") = a[1];
    const bool next = a.isLogical(2) && a[2].logical();
    const std::int64_t start = h->cursor.recno();
    // A first search includes the current row; a repeated one steps past it, or it would find the
    // same row again.
    if (next) h->cursor.skip(1);
    setMsg(vm, self, "Localizando Registro....");
    for (; h->cursor.onRow(); h->cursor.skip(1)) {
        // The condition reads its fields from the cursor, so the cursor itself has to travel over
        // the rows, unlike in the finds above.
        const Value r = vm.eval(a[1], {listMember(self, "oCursor")});
        if (r.isLogical() && r.logical()) {
            // The third argument is filled in only when the caller passed it by reference.
            if (Value* row = a.ref(3)) *row = Value::integer(h->cursor.recno());
            if (next) showCurrent(self);
            setMsg(vm, self, "[+] Seguir Localizando");
            return a.ret(Value(true));
        }
    }
    // After a miss the cursor has run off the rows, so it is put back on the row it started from.
    h->cursor.goTo(start);
    setMsg(vm, self, "Registro no Localizado");
    a.ret(Value(false));
}

// The button of a kind (aBtns rows: {bitmap, action, when, tip, message,
// option, type, button, caption}), from 1; 0 when none.
std::int64_t buttonOfType(const Value& self, std::string_view type, bool findBitmap = false) {
    const Value& btns = listMember(self, "aBtns");
    if (!btns.isArray()) return 0;
    for (std::size_t n = 1; n <= btns.array().size(); ++n) {
        const Value& row = btns.array().at(n);
        // Rows too short to carry a type are passed over, so they cannot be found by their bitmap
        // either.
        if (!row.isArray() || row.array().size() < 7) continue;
        const std::string kind = upperText(trimmed(row.array().at(7).isText() ? row.array().at(7).text() : ""));
        const std::string bmp = upperText(row.array().at(1).isText() ? row.array().at(1).text() : "");
        // The first match from the left wins. With findBitmap a button also counts when its bitmap
        // name contains XFIND, whatever its type says.
        if (kind == type || (findBitmap && bmp.find("XFIND") != std::string::npos)) return static_cast<std::int64_t>(n);
    }
    return 0;
}

void runButton(xbase::Vm& vm, const Value& self, std::int64_t n, bool checkWhen) {
    // The 0 that buttonOfType answers for a missing button may be passed straight in; it ends
    // here.
    if (n <= 0 || !xbase::hasMessage(self, "RunAction")) return;
    if (checkWhen) {
        // With false as third argument RunAction is only asked whether the button may run; with
        // true it is told to run. Only a logical false stops it, so a button without a condition
        // runs.
        const Value when = vm.send(self, "RunAction", {Value::integer(n), Value(), Value(false)});
        if (when.isLogical() && !when.logical()) return;
    }
    vm.send(self, "RunAction", {Value::integer(n), Value(), Value(true)});
}

void lbxRunKey(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const int key = a.isNumber(1) ? static_cast<int>(a[1].int64()) : 0;
    // Set first so that every way out below answers true, also for a key that does nothing here.
    a.ret(Value(true));
    table::CursorHandle* h = cursorOf(self);
    const Value ini = listMember(self, "cIniFilter");
    const bool iniSet = (ini.isText() && !trimmed(ini.text()).empty()) || (ini.isLogical() && ini.logical());
    // With an initial filter set, keys are ignored while the cursor stands on the first row or
    // before it; from row 2 on they work.
    if (iniSet && h != nullptr && h->cursor.recno() <= 1) return;
    if (key == 13) {
        if (kit::GridControl* g = gridOf(self)) {
            const Value col = g->currentColumn();
            // Enter on a column that can be edited is not taken as the command to open the row.
            if (col.isObject() && kit::gridNumber(col.object().slot(kit::slot::col::nEditType)) > 0) return;
        }
    }
    const bool exporting = listMember(self, "lExport").logical();
    switch (key) {
    case '+': vm.send(self, "FindMas"); return;
    // Finding runs without asking its button's condition, while the new, view and open buttons are
    // asked first.
    case 'B': case 'b': runButton(vm, self, buttonOfType(self, "FIND", true), false); return;
    case 'I': case 'i': runButton(vm, self, buttonOfType(self, "NEW"), true); return;
    case 'C': case 'c': runButton(vm, self, buttonOfType(self, "VIEW"), true); return;
    case 'M': case 'm': runButton(vm, self, buttonOfType(self, "OPEN"), true); return;
    case 107: {
        // Left there by the last Locate. Without one the key does nothing; with one the search
        // goes on from the next row.
        const Value cond = listMember(self, "bFor");
        if (cond.isBlock()) vm.send(self, "Locate", {cond, Value(true)});
        return;
    }
    case 27:
        // Tells whoever opened the list that it was left with Escape. The list is closed first,
        // and the window ended only if one is still there.
        listMember(self, "nKey") = Value::integer(27);
        vm.send(self, "Close");
        if (listMember(self, "oWnd").isObject()) vm.send(listMember(self, "oWnd"), "End");
        return;
    case 13:
        // In a list opened to pick a value, Enter does what a double click does instead of opening
        // the row.
        if (exporting) {
            if (listMember(self, "bLDblClick").isBlock()) vm.eval(listMember(self, "bLDblClick"), {self});
        } else {
            runButton(vm, self, buttonOfType(self, "OPEN"), true);
        }
        return;
    default: return;
    }
}

void lbxChange(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    table::CursorHandle* h = cursorOf(self);
    // Shown as "R:3/120": the current row and the rows in so far. Without a cursor it reads
    // "R:0/0".
    const std::string text = "R:" + std::to_string(h ? h->cursor.recno() : 0) + "/" +
                             std::to_string(h ? h->cursor.countSoFar() : 0);
    listMember(self, "cItemRow") = Value(text);
    if (const Value item = listMember(self, "oItem"); item.isObject()) vm.send(item, "SetText", {Value(text)});
    common::runScriptHook(vm, "LBXCHANGE", {self});
    a.ret(Value());
}

// Re-reads the cursor's statement into the same cursor, in the order the
// user chose; when it cannot be read again the rows shown stay and the
// user is told.
bool reread(xbase::Vm& vm, const Value& self) {
    ListState* st = stateOf(self);
    if (cursorOf(self) == nullptr) return false;
    const bool ordered = st != nullptr && !st->orderedSql.empty();
    // Not quiet: a failure is shown to the user and everything stays as it was. On success the
    // cursor still has to be placed, which is left to the caller.
    if (!readRows(vm, self, ordered ? st->orderedSql : listMemberText(self, "cSql"), false)) return false;
    refreshListTotals(vm, self, false);
    if (st != nullptr && !ordered) {
        // An order made here (the server could not be asked) is made again.
        const std::string order = upperText(listMemberText(self, "cOrder"));
        const std::vector<std::string> own = table::splitKeyFields(listMemberText(self, "cOrderBy"));
        // The statement already brings this order when its first ORDER BY field is the current one
        // and the direction is ascending; then no sort is needed. With ORDER BY FECHA and a local
        // order by NOMBRE, the rows are sorted again.
        const bool definitionOrder = !own.empty() && upperText(own.front()) == order;
        if (!order.empty() && (st->descending || !definitionOrder)) cursorOf(self)->cursor.sortRows(order, st->descending);
    }
    return true;
}

// After a save of one row: only that row is read again, by its key, and
// put in its place; answers the row's number (0 when it left the list).
// Nothing (the whole list is read again) when the key is not one field of
// the list, the row is not among the rows, the statement gives more than
// that row, or the row's place in the order changed.
std::optional<std::int64_t> rereadOneRow(xbase::Vm& vm, const Value& self, table::CursorHandle& h, const Value& key) {
    const std::vector<std::string> keys = table::splitKeyFields(listMemberText(self, "cPrimary"));
    table::ResultBuffer& rows = h.cursor.rows();
    // Only a key of exactly one field can pick out the row. A compound key, one that is not a
    // plain name or one missing from the result gives -1 and leads to the full re-read.
    const int kf = keys.size() == 1 && isSqlName(keys.front()) ? rows.fieldIndex(keys.front()) : -1;
    if (kf < 0 || key.isNil() || rows.rowCount() == 0) return std::nullopt;
    const auto field = static_cast<std::size_t>(kf);
    const std::string sought(trimmed(table::plainText(key)));
    const char type = rows.fields()[field].type;
    const std::int64_t at = h.cursor.firstRow([&](std::int64_t r) {
        const auto row = static_cast<std::size_t>(r - 1);
        // Numbers are compared as such when both sides are numbers. Otherwise texts are compared
        // without outer blanks, so padded keys still match.
        if (type == 'N' && key.isNumber()) return rows.cell(row, field).num() == key.num();
        if (type == 'C') return trimmed(rows.textCell(row, field)) == sought;
        return trimmed(rows.cellText(row, field)) == sought;
    });
    if (at == 0) return std::nullopt;
    ListState* st = stateOf(self);
    // Starts from the statement in force, so the narrowed one keeps the list's own conditions and
    // a row that no longer meets them comes back as no row.
    const std::string sql = st != nullptr && !st->orderedSql.empty() ? st->orderedSql : listMemberText(self, "cSql");
    const Value fresh = openListCursor(
        vm, self, table::narrowedSelect(sql, keys.front() + table::sqlBuilder(vm).where("=", key)), false);
    table::CursorHandle* f = openedRows(fresh);
    std::optional<std::int64_t> taken;
    // More than one row means that the key does not single it out, and other fields mean that the
    // list changed shape; both leave the answer empty.
    if (f != nullptr && sameFields(f->cursor.rows(), rows) && f->cursor.recCount() <= 1) {
        const auto row = static_cast<std::size_t>(at - 1);
        const int order = rows.fieldIndex(upperText(listMemberText(self, "cOrder")));
        // No row came back: it was deleted or no longer belongs to the list, so it is taken out
        // here too, and 0 says so.
        if (f->cursor.recCount() == 0) {
            rows.deleteRow(row);
            taken = 0;
        } else if (order < 0 || f->cursor.rows().cellText(0, static_cast<std::size_t>(order)) ==
                                    rows.cellText(row, static_cast<std::size_t>(order))) {
            // Reached only when the value of the ordering field is unchanged or the order is
            // unknown. A changed value would need the row moved, so that case is left to the full
            // re-read.
            for (std::size_t c = 0; c < rows.fieldCount(); ++c) rows.setCell(row, c, f->cursor.rows().cell(0, c));
            taken = at;
        }
    }
    // Ended on every path, after its cells have been copied.
    if (fresh.isObject()) vm.send(fresh, "End");
    return taken;
}

// Refresh(flag, key value)
void lbxRefresh(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    ListState* st = stateOf(self);
    table::CursorHandle* h = cursorOf(self);
    if (st == nullptr || st->closed || h == nullptr || !listMember(self, "oWnd").isObject()) return a.ret(Value(false));
    // Taken before the re-read, which may leave the cursor elsewhere.
    const std::int64_t former = h->cursor.recno();
    const std::optional<std::int64_t> saved = rereadOneRow(vm, self, *h, a[2]);
    // The full re-read runs only when the one-row way gave no answer; a 0 from it is an answer and
    // does not lead here.
    if (!saved && !reread(vm, self)) return a.ret(Value(false));
    const std::int64_t count = h->cursor.recCount();
    const std::string key = listMemberText(self, "cPrimary");
    if (saved && *saved > 0) {
        h->cursor.goTo(*saved);
    } else if (saved) {
        // The row was removed, so the cursor stays at the same height: after the last of 5 rows
        // goes, the former row 5 is held to the new count and row 4 is shown.
        h->cursor.goTo(std::min(std::max<std::int64_t>(former, 1), count));
    } else if (count > 1 && !a[2].isNil() && !key.empty()) {
        // After a full re-read the saved row is looked for by the first key field. If it is not
        // met, the former row number is used, held within the new count.
        if (h->cursor.seekBin(a[2], table::splitKeyFields(key).front()) != table::TableCursor::Seek::Found)
            h->cursor.goTo(std::min(std::max<std::int64_t>(former, 1), count));
    } else if (count > 1) {
        h->cursor.goTo(std::min(std::max<std::int64_t>(former, 1), count));
    } else {
        h->cursor.goTop();
    }
    showCurrent(self);
    // Sent as a message, so the row item is brought up to date and the LBXCHANGE script runs as
    // after any move.
    vm.send(self, "LbxChange");
    a.ret(Value(true));
}

void lbxReload(Args& a) {
    // Unlike Refresh, this ignores the present row: it re-reads the whole statement and shows the
    // list from the top.
    if (!reread(a.vm(), a.self())) return a.ret(Value(false));
    redrawTop(a.self());
    a.ret(Value(true));
}

void lbxClose(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Done even for a list that is already closed, where there is simply nothing left to take out.
    forget(vm, self);
    ListState* st = stateOf(self);
    if (st != nullptr && st->closed) return a.ret(Value(true));
    // Marked before anything is taken down, so a Close coming in through one of the steps below
    // returns at once.
    if (st) st->closed = true;
    // Late painting must not reach the cursor.
    if (kit::GridControl* g = gridOf(self)) g->setSource(std::make_unique<kit::BlockGridSource>(*g));
    if (const Value brw = listMember(self, "oBrw"); brw.isObject()) {
        // The column blocks hold the cursor value themselves, so setting oCursor to nil does not
        // reach them. Each gets a block that only answers an empty text, and this must be done
        // before the cursor ends.
        const Value& cols = brw.object().slot(kit::slot::brw::aCols);
        if (cols.isArray())
            for (const Value& c : cols.array().items())
                c.object().slot(kit::slot::col::bStrData) =
                    nativeBlock([](xbase::Vm&, std::span<const Value>) { return Value(""); });
    }
    if (const Value cursor = listMember(self, "oCursor"); cursor.isObject()) vm.send(cursor, "End");
    // From now on cursorOf finds nothing, which is how late timers and callbacks notice that the
    // list is closed.
    listMember(self, "oCursor") = Value();
    settings(vm).set("cHelpRtf", listMember(self, "cFileRtfOld"));
    a.ret(Value(true));
}

void lbxEnd(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    ListState* st = stateOf(self);
    // Sent as a message rather than called. When Close has already run, End only takes the window
    // down.
    if (st == nullptr || !st->closed) vm.send(self, "Close");
    if (const Value wnd = listMember(self, "oWnd"); wnd.isObject()) {
        // Emptied before the window is ended, so that whatever runs during its closing sees a list
        // without a window and does not end it a second time.
        listMember(self, "oWnd") = Value();
        // The value can outlive the native window; if that is gone already, there is nothing to
        // send End to.
        if (kit::Window::of(wnd) != nullptr) vm.send(wnd, "End");
    }
    settings(vm).set("cHelpRtf", listMember(self, "cFileRtfOld"));
    a.ret(Value(true));
}

// A window opened for a calling control (not a document's) stands 5
// pixels under it.
void placeUnder(xbase::Vm& vm, const Value& self, const Value& control) {
    if (!control.isObject() || !vm.registry().has("ADJUSTWND")) return;
    const Value cls = vm.send(control, "ClassName");
    if (cls.isText() && upperText(cls.text()).find("TDOC") != std::string::npos) return;
    kit::Window* w = kit::Window::of(listMember(self, "oWnd"));
    if (w == nullptr || w->widget() == nullptr) return;
    QWidget* top = w->widget()->window();
    // The size is passed along so the place can be worked out for a window this large. Answers of
    // another shape are ignored and the window stays where it is.
    const Value at = vm.call("ADJUSTWND", {control, Value::integer(top->width()), Value::integer(top->height())});
    if (!at.isArray() || at.array().size() < 2 || !at.array().at(1).isNumber() || !at.array().at(2).isNumber()) return;
    // The answer has the vertical place first: {100, 40} puts the window at x 40 and y 105.
    const int y = static_cast<int>(at.array().at(1).num()) + 5;
    const int x = static_cast<int>(at.array().at(2).num());
    if (top->isWindow()) top->move(x, y);
    else top->move(top->parentWidget()->mapFromGlobal(QPoint(x, y)));
    listMember(self, "nTop") = Value::integer(y);
    listMember(self, "nLeft") = Value::integer(x);
}

void lbxActivate(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const Value wnd = listMember(self, "oWnd");
    // Refuses an object whose building stopped and one whose window was never made or has already
    // ended.
    if (!listMember(self, "lSqlOk").logical() || !wnd.isObject()) return a.ret(Value(false));
    // The error system in its list-window mode.
    if (vm.registry().has("ERRORSYS")) vm.call("ERRORSYS", {Value(true)});
    const Value get = listMember(self, "oGet");
    if (!listMember(self, "cFieldFind").isNil() && xbase::hasMessage(self, "GetValue"))
        vm.send(self, "GetValue", {listMember(self, "cFieldFind"), get});
    placeUnder(vm, self, get);
    // This script may end the list, which is why the window is asked for again right after it.
    if (const std::string prg = std::string(trimmed(stateOf(self)->def.text("PRGINI"))); !prg.empty())
        common::runScriptHook(vm, prg, {self});
    if (!listMember(self, "oWnd").isObject()) return a.ret(Value(false));
    // A double click opens the row as the OPEN button does (or the button
    // BTNDBLCLIC names), while that button may run; a lookup's export
    // action set before stays.
    if (!listMember(self, "bLDblClick").isBlock()) {
        const Value& chosen = listMember(self, "nBtnDblClic");
        // A positive BTNDBLCLIC wins over the search by type. Only the number is kept by the
        // block; the button behind it is looked up when the click comes, and its condition is
        // asked then.
        const std::int64_t n = chosen.isNumber() && chosen.int64() > 0 ? chosen.int64() : buttonOfType(self, "OPEN");
        if (n > 0)
            // The block is handed the list window (it keeps none itself).
            listMember(self, "bLDblClick") = nativeBlock([n](xbase::Vm& v, std::span<const Value> args) {
                if (!args.empty() && args[0].isObject()) runButton(v, args[0], n, true);
                return Value();
            });
    }
    prepareListStart(vm, self);
    setListWindowBlocks(vm, self);
    // Set again although New did so: another list may have been built between New and Activate.
    common::publico(vm, "oZxLbx", self);
    settings(vm).set("oLbx", self);
    // Remembered to compare after the window is shown, since scripts run on the way may close the
    // list.
    table::CursorHandle* h = cursorOf(self);
    if (listMember(self, "lDialog").logical()) {
        // A dialog's part ends here: the placing, the first row and the focus handled below are
        // for the other kinds of window.
        vm.send(wnd, "Activate", {Value(), Value(), Value(), Value(true)});
        return a.ret(Value(true));
    }
    kit::Window* peer = kit::Window::of(wnd);
    if (peer != nullptr && !kit::isKindOf(*peer, "TMDICHILD") && peer->widget() != nullptr) {
        // Without an MDI frame the list is a window of its own beside
        // the caller's, not a second event loop.
        placeListWindow(vm, self);
        if (listMember(self, "lFullSize").logical()) peer->widget()->showMaximized();
        else peer->widget()->show();
        runListWindowInit(vm, self);
    } else {
        const bool maximised = listMember(self, "lFullSize").logical();
        vm.send(wnd, "Activate", {Value(maximised ? "MAXIMIZED" : "NORMAL")});
        // A child window is placed after its activation, and a maximised one not at all.
        if (!maximised) placeListWindow(vm, self);
    }
    // The former handle is used only if the list still has that same one; if the list was closed
    // meanwhile, it must not be touched.
    if (h != nullptr && cursorOf(self) == h) {
        if (stateOf(self)->def.logical("GOBOTTOM")) h->cursor.goBottom();
        else h->cursor.goTop();
        showCurrent(self);
    }
    if (get.isObject() && listMember(self, "oWnd").isObject()) common::runScriptHook(vm, "LBXINIFIND", {self});
    // The list was shown, so the answer is true even if a script ended it in the meantime; the
    // rest needs a living window.
    if (!listMember(self, "oWnd").isObject()) return a.ret(Value(true));
    common::publico(vm, "oZxLbx", self);
    settings(vm).set("oLbx", self);
    // The conditions of the buttons may depend on the current row, so they are worked out once the
    // cursor has its starting place.
    if (kit::Window* bar = kit::Window::of(listMember(self, "oBar")); bar != nullptr && !bar->destroyed()) bar->evaluateWhens();
    // The keyboard works the list from the start.
    if (kit::GridControl* g = gridOf(self); g != nullptr && !g->destroyed()) g->setFocus();
    a.ret(Value(true));
}

// OpenTable(statement): the rows of another statement, on the list's own
// connection, shown in this window; they must have the list's columns.
void lbxOpenTable(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    ListState* st = stateOf(self);
    table::CursorHandle* h = cursorOf(self);
    // False is the answer until the very end; each early way out below leaves it so.
    a.ret(Value(false));
    if (st == nullptr || st->closed || h == nullptr || !a.isText(1) || trimmed(a.text(1)).empty()) return;
    const std::string sql(trimmed(a.text(1)));
    if (!table::checkSelect(vm, sql)) {
        common::showMensajeErr(vm, sql, "Expresión SQL no Válido"_w);
        return;
    }
    // Quiet, because the message given here says what is most likely to be wrong: the columns
    // differ from the list's.
    if (!readRows(vm, self, sql, true)) {
        kit::prompter().alert(std::string("La consulta no da las columnas de la lista: "_w) + sql, {});
        return;
    }
    st->orderedSql.clear();
    st->descending = false;
    // From now on this is the list's statement: Refresh, Reload and SetOrder start from it, and
    // the order chosen for the former one has been dropped above.
    listMember(self, "cSql") = Value(sql);
    writeStatement(listMemberText(self, "cFileSql"), sql);
    refreshListTotals(vm, self, false);
    h->cursor.goTop();
    redrawTop(self);
    vm.send(self, "LbxChange");
    if (kit::Window* bar = kit::Window::of(listMember(self, "oBar")); bar != nullptr && !bar->destroyed()) bar->evaluateWhens();
    a.ret(Value(true));
}

void lbxOnError(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string name(a.text(1));
    // Messages the class does not know arrive here. A leading underscore marks an assignment:
    // "_cNota" with a value sets the member cNota and answers that value.
    if (name.size() > 1 && name.front() == '_') {
        xbase::assignMember(vm, a.self(), std::string_view(name).substr(1), a[2]);
        return a.ret(a[2]);
    }
    common::ScriptBinding* engine = common::scriptBinding(vm);
    // Any other unknown message is a call to a function of the list's own script, so scripts can
    // add methods to a list without declaring them.
    const Value program = listMember(a.self(), "oScript");
    if (engine == nullptr || program.isNil()) {
        common::showMensajeErr(vm, "Script" + listMemberText(a.self(), "cScript"), "No Está Compilado en Memoria "_w);
        return a.ret(Value());
    }
    if (!engine->hasFunction(program, name)) {
        common::showMensajeErr(vm, std::string("Función : "_w) + name + " No Existe en  " + listMemberText(a.self(), "cScript"));
        return a.ret(Value());
    }
    std::vector<Value> args;
    // Argument 1 is the message name; the call's own arguments follow it, and at most twelve of
    // them are passed on.
    for (int n = 2; n <= a.count() && n <= 13; ++n) args.push_back(a[n]);
    common::ScriptBinding::FunctionRun run = engine->runFunction(vm, program, name, args, true);
    // An error inside the function is shown but does not end the message: the result of the run is
    // still handed back.
    if (!run.error.empty()) common::showMensajeErr(vm, run.error, listMemberText(a.self(), "cScript") + "FUNCTION " + name);
    a.ret(std::move(run.result));
}

}  // namespace

const ListDefinition* listDefinitionOf(const Value& lbx) {
    // The class is asked for the member first, so any object may be passed; one that is no list,
    // or has no state yet, gives null.
    if (!lbx.isObject() || lbx.object().cls().slotIndex("HLBX") < 0) return nullptr;
    const ListState* st = stateOf(lbx);
    return st ? &st->def : nullptr;
}

std::int64_t listColumnOf(const Value& lbx, std::string_view field) {
    const Value brw = listMember(lbx, "oBrw");
    if (!brw.isObject()) return 0;
    const Value& cols = brw.object().slot(kit::slot::brw::aCols);
    // Compared with the columns' field names, not with the headers shown. The answer counts from
    // 1, and 0 stands for no such column.
    const std::string wanted = upperText(trimmed(field));
    for (std::size_t n = 1; cols.isArray() && n <= cols.array().size(); ++n)
        if (columnField(lbx, static_cast<std::int64_t>(n)) == wanted) return static_cast<std::int64_t>(n);
    return 0;
}

void showListRow(const Value& lbx) { showCurrent(lbx); }

bool rereadList(xbase::Vm& vm, const Value& lbx) { return reread(vm, lbx); }

// A copy is handed out, so the caller may close lists while going through it.
std::vector<Value> openListWindows(xbase::Vm& vm) { return windows(vm).open; }

void closeAllListWindows(xbase::Vm& vm) {
    // Works on a copy because Close takes each list out of the shared one while this loop runs.
    // The last opened list goes first; the shared list is emptied at the end for any that stayed.
    std::vector<Value> open = windows(vm).open;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (it->isObject()) vm.send(*it, "End");
    windows(vm).open.clear();
}

void registerListWindow(xbase::Registry& reg) {
    xbase::Class* parent = reg.findClass("TZXCLASS");
    auto cls = reg.defineClass("TZxLbx", parent);
    const Value nil;
    // A member must be declared here or in a parent class to be kept: for unknown names listMember
    // hands out a scratch value, and what is written to it is lost.
    for (const char* name :
         {"cFileLbx", "cFileSql", "cTitle", "cTopic", "cFileChm", "cTable", "cSql", "cSqlFilter", "cWhere", "cWhere_",
          "cWhereLog", "oFilterLog", "cFilter_text", "cOrderBy", "cOrder", "cPrimary", "cScope", "cFieldFind",
          "uFieldFind", "uFind", "cFieldFound", "bFor", "aFields", "aDataEmpty", "aParam", "uData1", "uData2",
          "uData3", "aBtns", "aBtnRun", "aBtnWhen", "oCursor", "oBrw", "oWnd", "oBar", "oMsgBar", "oWndMain", "oDb",
          "oGet", "oFocusOld", "oItem", "oItem1", "oItem2", "cItem", "cItem1", "cItem2", "nItemLen1", "nItemLen2",
          "oFontBtn", "nNumLbx", "nKey", "nStyle", "nWidth", "nHeight", "nClrPane1", "nClrPane2", "lPage",
          "lStart", "lExport", "lDeleteRef", "lFullSize", "lFullHight", "lFullWidht", "lResized", "lBtnText",
          "lDialog", "bLDblClick", "bRClicked", "hLbx", "nTop", "nLeft", "cMsg", "cItemRow", "aFinds", "lButtonsOff",
          "aTotales", "lInFocus", "lInitDone", "lValidDone", "lStartRun", "lCascaded"})
        cls.data(name, nil);
    cls.data("cFileRtf", Value(""))
        .data("cFileRtfOld", nil)
        .data("cFilter_Log", Value(""))
        .data("lFilterLog", Value(false))
        .data("cIniFilter", Value(""))
        .data("lIniFilter", Value(false))
        .data("aColColor", Value::newArray(0))
        .data("aColEdit", Value::newArray(0))
        .data("aZero", Value::newArray(0))
        .data("nBtnDblClic", Value::integer(0))
        .data("lSqlOk", Value(true))
        .data("lTablaAcc", Value(true))
        .data("lGoBottom", Value(false))
        .data("bValid", nil)
        .data("bStart", nil)
        .method("New", &lbxNew)
        .method("ClassName", [](Args& a) { a.ret(Value("TZXLBX")); })
        .method("Activate", &lbxActivate)
        .method("Refresh", &lbxRefresh)
        .method("Reload", &lbxReload)
        .method("OpenTable", &lbxOpenTable)
        .method("SetOrder", &lbxSetOrder)
        .method("DbSeek", &lbxDbSeek)
        .method("DbSeek2", [](Args& a) {
            // A single attempt with the value as given, without the shortening that DbSeek does
            // for texts.
            a.ret(Value(seekOnce(a.vm(), a.self(), a.isNumber(1) ? a[1].int64() : 0, a[2])));
        })
        .method("Locate", &lbxLocate)
        .method("FindMas", &lbxFindMas)
        .method("RunKey", &lbxRunKey)
        .method("LbxChange", &lbxChange)
        .method("Find", [](Args& a) {
            a.ret(common::runScriptHook(a.vm(), "LBXSETFIND", {a.self(), a.isLogical(1) ? a[1] : Value(true)}).value);
        })
        .method("CancelFind", [](Args& a) {
            killGridFind(a.vm(), listMember(a.self(), "oBrw"));
            a.ret(Value());
        })
        .method("CancelEdit", [](Args& a) { a.ret(Value()); })
        .method("Gotop", [](Args& a) {
            redrawTop(a.self());
            a.ret(Value());
        })
        .method("SetMsg", [](Args& a) {
            setMsg(a.vm(), a.self(), a.isText(1) ? a.text(1) : std::string_view());
            a.ret(Value());
        })
        .method("CTOHTML", [](Args& a) {
            const Value cursor = listMember(a.self(), "oCursor");
            // After Close there is no cursor left, and the answer is nil.
            a.ret(cursor.isObject() ? a.vm().send(cursor, "CTOHTML", {a[1]}) : Value());
        })
        .method("Close", &lbxClose)
        .method("End", &lbxEnd)
        .onError(&lbxOnError);

    reg.add("GETZXLBX", [](Args& a) {
        const auto& open = windows(a.vm()).open;
        if (!a.isNumber(1)) {
            // Without a number the answer is a new array of all open lists, so a script that
            // changes it does not change the program's own record.
            Value list = Value::newArray(0);
            for (const Value& v : open) list.array().push(v);
            return a.ret(list);
        }
        for (const Value& v : open)
            if (listMember(v, "nNumLbx").isNumber() && listMember(v, "nNumLbx").int64() == a[1].int64()) return a.ret(v);
        a.ret(Value());
    });
    reg.add("CLOSEALLZXLBX", [](Args& a) {
        closeAllListWindows(a.vm());
        a.ret(Value(true));
    });
    // GETLBXDB(): the connection of the current list window.
    reg.add("GETLBXDB", [](Args& a) {
        // The setting is tested before use, since it may hold nothing or something that is no
        // list; the answer is then nil.
        const Value lbx = settings(a.vm()).get("oLbx");
        a.ret(listDefinitionOf(lbx) != nullptr ? listMember(lbx, "oDb") : Value());
    });
    // GETFILECHM(table): the help file of the table's application.
    reg.add("GETFILECHM", [](Args& a) { a.ret(Value(a.isText(1) ? helpFileOf(a.vm(), a.text(1)) : std::string())); });
    // A logical true becomes 1 and everything else 2, nil included. The function after it does the
    // same for numbers, with 1 for values above zero.
    reg.add("GETFROMLOGIC", [](Args& a) { a.ret(Value::integer(a[1].isLogical() && a[1].logical() ? 1 : 2)); });
    reg.add("GETFROMLOGIC_NUM", [](Args& a) { a.ret(Value::integer(a[1].isNumber() && a[1].num() > 0 ? 1 : 2)); });
}

Value& listMember(const Value& self, std::string_view name) {
    // Names are looked up in upper case, so callers may write them as declared. The answer is a
    // reference to the slot itself: assigning to it sets the member.
    const int s = self.isObject() ? self.object().cls().slotIndex(upperText(name)) : -1;
    // Stands in for a member that does not exist, one for each thread. It is emptied at every such
    // call, so a reference to it must not be kept, and writing to it has no lasting effect.
    static thread_local Value scratch;
    if (s < 0) return scratch = Value();
    return self.object().slot(s);
}

std::string listMemberText(const Value& self, std::string_view name) {
    // The text is copied into a string of its own, so it stays good when the member changes later.
    // Any other kind of value gives an empty string, and callers cannot tell that from an empty
    // text.
    const Value& v = listMember(self, name);
    return v.isText() ? std::string(v.text()) : std::string();
}

}  // namespace zx::grid
