// TXBrowse as scripts see it: construction (New, AddCol, SetArray,
// SetRDD, CreateFromCode), the navigation messages, and the program's
// additions: open members (Add, Get, Set, IsDef and "_X" assignments),
// unknown messages answered by the functions of the script program
// "XBROWSE", the row-by-row entry rule (GoNextCtrl), the column layout as
// text (SaveState, RestoreState) and Print.
#include <algorithm>
#include <cctype>
#include <charconv>

#include <QApplication>

#include "kit/dialog.h"
#include "kit/grid_control.h"
#include "kit/set_key.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/virtual_key.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/character_class.h"
#include "xbase/call_stack.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
using namespace platform::literals;
namespace win = slot::win;
namespace brw = slot::brw;
namespace col = slot::col;

namespace {


// Null when the script object has no grid control behind it, as before New has run. The callers
// test for that before using the pointer; AddCol and SetRDD work on the object's slots alone and
// do not need it.
GridControl* gridOf(const Args& a) { return peerAs<GridControl>(a); }

// ---- array grids: the navigation blocks over aArrayData and nArrayAt ----------------

// A block reading the grid's members through its peer (NIL once the grid
// is gone); the block holds no reference to the grid object.
template <class F>
Value gridBlock(GridControl& g, F body, std::string source) {
    QPointer<GridControl> peer(&g);
    return Value(xbase::Block::native(
        [peer, body](xbase::Vm&, std::span<const Value> args) -> Value {
            // Two ways to be gone: the QPointer turns null when the C++ object is deleted, and
            // destroyed() covers a control that still exists but is already closed.
            if (!peer || peer->destroyed()) return Value();
            return body(*peer, args);
        },
        std::move(source)));
}

// Zero when aArrayData is not an array, so the navigation blocks treat a missing array like an
// empty one.
std::int64_t rowsOf(GridControl& g) {
    const Value& rows = g.member(brw::aArrayData);
    return rows.isArray() ? static_cast<std::int64_t>(rows.array().size()) : 0;
}

std::int64_t atOf(GridControl& g) { return gridNumber(g.member(brw::nArrayAt)); }

// The text a row shows in the sort column, upper case, for the seek.
std::string seekKeyOf(GridControl& g, const Value& row, int pos) {
    Value v;
    if (row.isArray()) {
        // Positions count from 1. A row shorter than pos leaves v NIL rather than reading past its
        // end, so ragged arrays can be searched.
        if (pos >= 1 && pos <= static_cast<int>(row.array().size())) v = row.array().at(static_cast<std::size_t>(pos));
    } else if (pos == 1) {
        // A row that is a plain value counts as a row with one column.
        v = row;
    }
    return platform::cp1252Upper(displayText(g.vm(), v));
}

// Makes the array look like a table with a cursor: nArrayAt is the one-based current row, and
// every block reads the array and that number afresh when it runs. Rows added to or removed from
// aArrayData later are therefore seen without installing the blocks again.
void setArrayBlocks(GridControl& g) {
    g.member(brw::bGoTop) = gridBlock(g, [](GridControl& x, auto) {
        // An empty array has no row 1, so the position goes to 0.
        x.member(brw::nArrayAt) = Value(rowsOf(x) > 0 ? 1 : 0);
        return Value();
    }, "{|| oBrw:nArrayAt := 1}");
    g.member(brw::bGoBottom) = gridBlock(g, [](GridControl& x, auto) {
        x.member(brw::nArrayAt) = Value::integer(rowsOf(x));
        return Value();
    }, "{|| oBrw:nArrayAt := Len(oBrw:aArrayData)}");
    g.member(brw::bSkip) = gridBlock(g, [](GridControl& x, std::span<const Value> args) {
        const std::int64_t n = !args.empty() && args[0].isNumber() ? args[0].int64() : 1;
        const std::int64_t total = rowsOf(x);
        if (total == 0) return Value(0);
        // The stored position is brought into range first, because the array may have shrunk or a
        // script may have set nArrayAt. The answer is the distance really moved: at row 3 of 5, a
        // skip of 10 stops at 5 and answers 2; at row 1, a skip of -1 answers 0.
        const std::int64_t at = std::clamp<std::int64_t>(atOf(x), 1, total);
        const std::int64_t to = std::clamp<std::int64_t>(at + n, 1, total);
        x.member(brw::nArrayAt) = Value::integer(to);
        return Value::integer(to - at);
    }, "{|n| oBrw:nArrayAt += n}");
    // The skip block keeps nArrayAt between 1 and the row count, so this is true for an empty
    // array or for a position set below 1 by other means.
    g.member(brw::bBof) = gridBlock(g, [](GridControl& x, auto) { return Value(atOf(x) < 1 || rowsOf(x) == 0); },
                                    "{|| oBrw:nArrayAt < 1}");
    g.member(brw::bEof) = gridBlock(g, [](GridControl& x, auto) { return Value(atOf(x) > rowsOf(x) || rowsOf(x) == 0); },
                                    "{|| oBrw:nArrayAt > Len(oBrw:aArrayData)}");
    g.member(brw::bKeyNo) = gridBlock(g, [](GridControl& x, auto) { return Value::integer(atOf(x)); },
                                      "{|| oBrw:nArrayAt}");
    g.member(brw::bKeyCount) = gridBlock(g, [](GridControl& x, auto) { return Value::integer(rowsOf(x)); },
                                         "{|| Len(oBrw:aArrayData)}");
    g.member(brw::bBookMark) = gridBlock(g, [](GridControl& x, std::span<const Value> args) {
        // With a number it moves to that row, without one it only reports the current row. The
        // number is stored without clamping; the next skip brings it back into range.
        if (!args.empty() && args[0].isNumber()) x.member(brw::nArrayAt) = args[0];
        return Value::integer(atOf(x));
    }, "{|n| oBrw:nArrayAt}");
}

// The seek of a sorted array grid: the first row whose value in the sort
// column begins with the text (upper case).
Value arraySeekBlock(GridControl& g) {
    // Answers .T. and leaves nArrayAt on the row found; when nothing matches it answers .F. and
    // the position stays as it was. The scan starts at row 1 each time and is linear, so the array
    // need not be in sorted order.
    return gridBlock(g, [](GridControl& x, std::span<const Value> args) {
        const std::string wanted =
            platform::cp1252Upper(!args.empty() && args[0].isText() ? args[0].text() : std::string_view());
        int pos = 1;
        // nSortCol holds a creation order number, not a screen position. With 0, no sort chosen,
        // the column created first is searched. Its nColArray then says which element of a row to
        // compare, 1 when it has none.
        const int order = gridNumber(x.member(brw::nSortCol));
        for (const Value& c : x.columns())
            if ((order == 0 && gridNumber(c.object().slot(col::nCreationOrder)) == 1) ||
                (order > 0 && gridNumber(c.object().slot(col::nCreationOrder)) == order))
                pos = gridNumber(c.object().slot(col::nColArray), 1);
        const Value& rows = x.member(brw::aArrayData);
        if (!rows.isArray()) return Value(false);
        const auto& items = rows.array().items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (seekKeyOf(x, items[i], pos).starts_with(wanted)) {
                x.member(brw::nArrayAt) = Value(static_cast<int>(i + 1));
                return Value(true);
            }
        return Value(false);
    }, "{|c| ASCAN(...)}");
}

// ---- DBF work areas: the navigation blocks run inside the alias ---------------------

bool validAlias(std::string_view alias) {
    // The name is pasted into block source by setAliasBlocks, so it may hold only letters, digits
    // and underscores; a name such as "MY-TAB" would compile as a subtraction. The lambda takes
    // unsigned char because isalnum is undefined for negative values.
    if (alias.empty() || alias.size() > 64) return false;
    return std::all_of(alias.begin(), alias.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// Each block is compiled from text with the alias written into it, so it keeps working on that
// area whichever one is selected when the grid calls it. Changing cAlias alone changes nothing:
// SetRDD has to run again to rebuild the blocks.
void setAliasBlocks(xbase::Vm& vm, xbase::Object& o, std::string_view alias) {
    const std::string a(alias);
    auto block = [&](std::string_view body) { return vm.compileBlock(std::string(body)); };
    o.slot(brw::bGoTop) = block("{|| " + a + "->(DbGoTop())}");
    o.slot(brw::bGoBottom) = block("{|| " + a + "->(DbGoBottom())}");
    // The function is called by its registered name, so defineGridClass must add ZXBRWSKIPALIAS
    // before a skip can run.
    o.slot(brw::bSkip) = block("{|n| " + a + "->(ZXBRWSKIPALIAS(n))}");
    o.slot(brw::bBof) = block("{|| " + a + "->(Bof())}");
    o.slot(brw::bEof) = block("{|| " + a + "->(Eof())}");
    // With an index order active the position is the key's place in that order; without one it is
    // the physical record number. bKeyCount makes the same choice, so the two stay comparable.
    o.slot(brw::bKeyNo) = block("{|| " + a + "->(IIF(IndexOrd() > 0, OrdKeyNo(), RecNo()))}");
    o.slot(brw::bKeyCount) = block("{|| " + a + "->(IIF(IndexOrd() > 0, OrdKeyCount(), LastRec()))}");
    o.slot(brw::bBookMark) = block("{|n| IIF(n == NIL, " + a + "->(RecNo()), " + a + "->(DbGoTo(n)))}");
    o.slot(brw::bSeek) = block("{|c| " + a + "->(DbSeek(c, .F.))}");
}

// The skip of a work area: moves n records and answers how many it moved,
// never standing on the end-of-file phantom.
void fnBrwSkipAlias(Args& a) {
    xbase::Vm& vm = a.vm();
    std::int64_t n = a.isNumber(1) ? a.integer(1) : 1;
    std::int64_t moved = 0;
    // No records at all, or none visible: being at the end and the beginning at once means there
    // is nothing to stand on, and stepping would achieve nothing.
    if (vm.call("LASTREC", {}).num() == 0 || (vm.call("EOF", {}).logical() && vm.call("BOF", {}).logical()))
        return a.ret(Value(0));
    if (n == 0) {
        // A skip of 0 moves nowhere but is still passed on to the work area, which in xBase
        // refreshes the current record.
        vm.call("DBSKIP", {Value(0)});
    } else if (n > 0) {
        while (moved < n) {
            vm.call("DBSKIP", {Value(1)});
            if (vm.call("EOF", {}).logical()) {
                // Passing the last record lands on the phantom, so one step back returns to real
                // data, and the failed step is not counted. On record 9 of 10, a skip of 5 moves
                // once and answers 1.
                vm.call("DBSKIP", {Value(-1)});
                break;
            }
            ++moved;
        }
    } else {
        while (moved > n) {
            vm.call("DBSKIP", {Value(-1)});
            // Skipping back from the first record raises BOF and stays on that record, so unlike
            // the forward case no step has to be undone.
            if (vm.call("BOF", {}).logical()) break;
            --moved;
        }
    }
    a.ret(Value::integer(moved));
}

// ---- construction ---------------------------------------------------------------------

// TXBrowse():New(oWnd): a grid in the window (the default window when none).
void gridNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[1]);
    // Without a parent window nothing is created and no value is set as the answer.
    if (parent == nullptr) return;
    // The grid starts with its window's font. All these slots are filled before the control is
    // constructed below, since it is built from this object.
    o.slot(win::oFont) = parent->member(win::oFont);
    Placement p{0, 0, 200, 100, true, kControlUnits};
    setControlMembers(o, *parent, p, p.width, p.height);
    o.slot(win::nClrText) = Value(0);
    o.slot(win::nClrPane) = Value(16777215);
    // The pointer is not kept here: later messages find the control again from the script object
    // through gridOf.
    new GridControl(a.vm(), a.self(), parent->clientWidget());
    a.ret(a.self());
}

// Adds a column: AddCol() answers a new TXBrwColumn of the grid.
Value addColumn(xbase::Vm& vm, const Value& grid) {
    xbase::Object& o = grid.object();
    Value& cols = o.slot(brw::aCols);
    if (!cols.isArray()) cols = Value::newArray();
    xbase::Class* cls = vm.registry().findClass("TXBRWCOLUMN");
    Value c(cls->instantiate());
    // New runs before the column is pushed, so during its own construction the column is not yet
    // in aCols.
    vm.send(c, "New", {grid});
    cols.array().push(c);
    const int n = static_cast<int>(cols.array().size());
    // The creation order is the column's lasting number: it stays the same when RestoreState
    // rearranges aCols, and sorting, row entry and saved layouts identify columns by it. The third
    // column added gets 3.
    c.object().slot(col::nCreationOrder) = Value(n);
    c.object().slot(col::nPos) = Value(n);
    return c;
}

// SetArray(aRows, lSort): the grid over the rows of an array; one column
// per value of the first row when the grid has none.
void gridSetArray(Args& a) {
    GridControl* g = gridOf(a);
    if (g == nullptr) return;
    xbase::Object& o = a.object();
    o.slot(brw::aArrayData) = a.isArray(1) ? a[1] : Value::newArray();
    // The cursor starts on row 1, or at 0 when there are no rows, the same rule as the bGoTop
    // block.
    o.slot(brw::nArrayAt) = Value(a.isArray(1) && !a[1].array().items().empty() ? 1 : 0);
    o.slot(brw::lSortable) = Value(a.logical(2));
    // The blank alias is what marks this as an array grid for CreateFromCode, so it also undoes an
    // earlier SetRDD.
    o.slot(brw::cAlias) = Value("");
    setArrayBlocks(*g);
    // A grid not marked sortable gets NIL here, which also removes a seek block left by an earlier
    // call.
    o.slot(brw::bSeek) = a.logical(2) ? arraySeekBlock(*g) : Value();
    // Columns the script has already added are kept. Otherwise the first row decides: {"A", 5,
    // .T.} gives "Col 1" to "Col 3" reading elements 1 to 3, and a row that is a plain value gives
    // a single column.
    if (g->columns().empty() && a.isArray(1) && !a[1].array().items().empty()) {
        const Value first = a[1].array().at(1);
        const int n = first.isArray() ? static_cast<int>(first.array().size()) : 1;
        for (int i = 1; i <= n; ++i) {
            const Value c = addColumn(a.vm(), a.self());
            c.object().slot(col::nColArray) = Value(i);
            c.object().slot(col::cHeader) = Value("Col " + std::to_string(i));
        }
    }
    a.ret(a.self());
}

// SetRDD(): the grid over the work area named by cAlias (the current one
// when empty).
void gridSetRdd(Args& a) {
    xbase::Object& o = a.object();
    std::string alias(o.slot(brw::cAlias).isText() ? platform::trimRight(o.slot(brw::cAlias).text()) : std::string_view());
    if (alias.empty()) {
        const Value current = a.vm().call("ALIAS", {});
        alias = std::string(current.isText() ? current.text() : std::string_view());
    }
    // On refusal the user is told and .F. is answered; cAlias and the navigation blocks stay as
    // they were.
    if (!validAlias(alias)) {
        prompter().stop(std::string("No hay una tabla abierta con el alias \"") + alias + "\"", "TXBrowse");
        return a.ret(Value(false));
    }
    // The alias really used is stored, also when it came from the current area. Being non-empty,
    // it makes CreateFromCode treat the grid as a table even if aArrayData still holds rows.
    o.slot(brw::cAlias) = Value(alias);
    setAliasBlocks(a.vm(), o, alias);
    a.ret(a.self());
}

// CreateFromCode(): places the grid; columns without a width get one, and
// on an array grid every editable column without a post-edit block writes
// the edited value into the current row.
void gridCreateFromCode(Args& a) {
    GridControl* g = gridOf(a);
    if (g == nullptr) return;
    xbase::Object& o = a.object();
    const Value& alias = o.slot(brw::cAlias);
    // Both tests are needed: array rows may be left over from before a SetRDD, and then the alias
    // decides.
    const bool array = o.slot(brw::aArrayData).isArray() && !(alias.isText() && !alias.text().empty());
    for (const Value& c : g->columns()) {
        xbase::Object& co = c.object();
        // A post-edit block set by the script is left alone; only editable columns without one get
        // the default.
        if (array && gridNumber(co.slot(col::nEditType)) > 0 && !co.slot(col::bOnPostEdit).isBlock()) {
            QPointer<GridControl> peer(g);
            co.slot(col::bOnPostEdit) = Value(xbase::Block::native(
                [peer](xbase::Vm& vm, std::span<const Value> args) -> Value {
                    if (!peer || args.size() < 2 || !args[0].isObject()) return Value();
                    // The third argument is the key that ended the edit: after Esc the value is
                    // dropped and the row keeps its old content.
                    if (args.size() >= 3 && args[2].isNumber() && args[2].int64() == vk::kEscape) return Value();
                    vm.send(args[0], "VarPut", {args[1]});
                    return Value();
                },
                "{|oCol, xVal, nKey| oCol:VarPut(xVal)}"));
        }
    }
    const int top = gridNumber(o.slot(win::nTop));
    const int left = gridNumber(o.slot(win::nLeft));
    // The edges are inclusive, hence the + 1: left 10 and right 209 give a width of 200. Missing
    // or reversed edges still give 20 pixels.
    const int width = std::max(20, gridNumber(o.slot(win::nRight)) - left + 1);
    const int height = std::max(20, gridNumber(o.slot(win::nBottom)) - top + 1);
    g->place(g->view(), top, left, width, height);
    // Only widths of zero or less are filled in, so a width set by the script survives.
    for (const Value& c : g->columns())
        if (gridNumber(c.object().slot(col::nWidth)) <= 0) c.object().slot(col::nWidth) = Value(g->defaultWidth(c));
    // Scrolling starts just past the frozen columns: with nFreeze 2 the offset becomes 3. An
    // offset of 1 or more set earlier is kept.
    if (gridNumber(o.slot(brw::nColOffset)) < 1) o.slot(brw::nColOffset) = Value(gridNumber(o.slot(brw::nFreeze)) + 1);
    // Comes last because placement, column widths and offset must all be in their slots by then.
    g->settle();
    a.ret(a.self());
}

// ---- the program's additions ------------------------------------------------------------

constexpr std::string_view kCrLf = "\r\n";

// Shows an error box through the program's MENSAJEERR when it is there.
void errorBox(xbase::Vm& vm, const std::string& text, const std::string& title) {
    if (vm.registry().has("MENSAJEERR")) vm.call("MENSAJEERR", {Value(text), Value(title)});
    else prompter().stop(text, title);
}

// An unknown message: "_X" creates member X; any other runs the function
// of that name in the script program "XBROWSE".
void gridOnError(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string message = xbase::memberName(a.text(1));
    const Value self = a.self();
    // "_TOTAL" with a value creates member TOTAL. The length test keeps a lone "_" from creating a
    // member with an empty name.
    if (message.size() > 1 && message[0] == '_')
        return a.ret(xbase::assignMember(vm, self, std::string_view(message).substr(1), a.arg(2)));
    xbase::Object& o = a.object();
    // The script program is compiled at the first unknown message and kept in oScript, so later
    // messages reuse it. If XCOMPILA is not registered, script stays without an object and the
    // message is reported as unknown.
    if (!o.slot(brw::oScript).isObject() && vm.registry().has("XCOMPILA"))
        o.slot(brw::oScript) = vm.call("XCOMPILA", {Value("XBROWSE")});
    // A copy: the run may give the grid new members, moving its slots.
    const Value script = o.slot(brw::oScript);
    const bool known = script.isObject() && xbase::sendQuietly(vm, script, "IsFunction", {{Value(message)}}).logical();
    if (!known) {
        errorBox(vm, "FUNCTION " + message + std::string(kCrLf) + xbase::callStackText(vm.callStack(), 0, 40),
                 std::string("Función no existe "_w));
        return a.ret(Value());
    }
    const bool reportErrors = gridFlag(o.slot(brw::lMsgError));
    // Set before every run, so a change of lMsgError takes effect at the next message.
    xbase::assignMember(vm, script, "lNoError", Value(!reportErrors));
    std::vector<Value> args{Value(message), self};
    // Argument 1 is the message name, so the message's own arguments start at 2. The function
    // receives its name, the grid and at most eleven of them; further ones are dropped.
    for (int i = 2; i <= std::min(a.count(), 12); ++i) args.push_back(a.arg(i));
    const Value result = vm.send(script, "Run", std::span<const Value>(args.data(), args.size()));
    // The error text is read after the run and shown only with lMsgError on. The result is
    // returned either way.
    const Value error = xbase::readData(vm, script, "cError");
    if (reportErrors && error.isText() && !error.text().empty()) {
        const Value name = xbase::readData(vm, self, "cScript");
        errorBox(vm, std::string(error.text()),
                 "Programa" + std::string(name.isText() ? name.text() : std::string_view()) + std::string(kCrLf) +
                     "Function: " + message);
    }
    a.ret(result);
}

// Row-by-row entry: run when a cell editor is left.
Value goNextCtrl(xbase::Vm& vm, GridControl& g, const Value& handle) {
    // The blocks evaluated below are script code and may let go of the grid; this copy holds its
    // script object until the function returns.
    const Value keep = g.self();
    // With a handle the call concerns another window, not the cells: after Tab, that window is
    // sent Enter. No column or row moves and the answer is NIL.
    if (!handle.isNil()) {
        if (g.lastKey() == vk::kTab)
            if (Window* w = windowFromValue(vm, handle); w != nullptr && w->widget() != nullptr) w->postKeys(Value(vk::kReturn));
        return Value();
    }
    const Value column = g.currentColumn();
    if (!column.isObject()) return Value();
    const int order = gridNumber(column.object().slot(col::nCreationOrder));
    // Columns with an edit type above 1 are remembered by creation order. Such a column therefore
    // always passes the lastEdited test below; one of type 1 passes only if its number was already
    // stored.
    if (gridNumber(column.object().slot(col::nEditType)) > 1) g.member(brw::nLastEditCol) = Value(order);
    const std::vector<Value> shown = g.shownColumns();
    const bool lastEdited = gridNumber(g.member(brw::nLastEditCol)) == order;
    if (lastEdited) {
        if (g.colSel() >= static_cast<int>(shown.size()) && g.member(brw::bPreSave).isBlock()) {
            const Value r = vm.eval(g.member(brw::bPreSave), {g.self()});
            // Only an explicit .F. counts as refusal; NIL or any other value lets the entry go on.
            // Either way the function ends here, without moving the cursor.
            return Value(!(r.isLogical() && !r.logical()));
        }
        g.member(brw::nLastEditCol) = Value(0);
    }
    const bool hasNext = g.colSel() < static_cast<int>(shown.size());
    if (hasNext) {
        // colSel counts from 1 and the vector from 0, so colSel itself indexes the next column: in
        // column 2 of 4, shown[2] is the third. The cursor moves only if that column can be
        // edited.
        const Value& next = shown[static_cast<std::size_t>(g.colSel())];
        if (gridNumber(next.object().slot(col::nEditType)) > 0) g.goRight();
    } else if (g.member(brw::bPostSave).isBlock()) {
        const Value r = vm.eval(g.member(brw::bPostSave), {g.self()});
        // A .F. from bPostSave keeps the cursor in the row just entered; any other answer turns
        // lDownAuto on, which leads to the move below.
        if (r.isLogical() && !r.logical()) return Value(false);
        g.member(brw::lDownAuto) = Value(true);
    }
    if (gridFlag(g.member(brw::lDownAuto))) {
        // Only leaving the last shown column returns to the leftmost one; leaving an earlier
        // column goes down without that jump.
        if (!hasNext) g.goLeftMost();
        g.goDown();
        g.refreshCurrent();
    }
    g.setFocus();
    return Value(true);
}

// The layout as text: row height ";" then order:width:S|H per column.
std::string saveState(GridControl& g) {
    // A row height of 20 and two columns, the second hidden, give "20;1:80:S;2:120:H". Columns are
    // written in their present sequence, hidden ones included, so the text records sequence as
    // well as widths. The row height is the one measured on screen, not the nRowHeight member,
    // which may be 0.
    std::string out = std::to_string(g.metrics().rowHeight) + ";";
    bool first = true;
    for (const Value& c : g.columns()) {
        xbase::Object& co = c.object();
        if (!first) out += ";";
        first = false;
        out += std::to_string(gridNumber(co.slot(col::nCreationOrder))) + ":" + std::to_string(gridNumber(co.slot(col::nWidth))) +
               ":" + (gridFlag(co.slot(col::lHide)) ? "H" : "S");
    }
    return out;
}

std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed too. Empty text gives one empty
    // piece, so parts[0] always exists, and "a;;b" gives three. The pieces are views into the
    // text, which must outlive them.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Answers -1 for anything that is not wholly a number, including an empty field or one too large
// for int: " 12" gives 12, "12x" gives -1. Leading blanks are removed by hand because from_chars
// does not skip them.
int numberOf(std::string_view t) {
    t = platform::trimRight(t);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    int n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? n : -1;
}

// Reads and checks the whole text before changing anything, so a damaged or outdated layout leaves
// the grid as it is. With two columns, "24;2:50:S;1:80:H" puts the second one first at width 50
// and hides the other.
void restoreState(GridControl& g, std::string_view text) {
    if (text.empty()) return;
    const std::vector<std::string_view> parts = splitOn(text, ';');
    const int rowHeight = numberOf(parts[0]);
    if (rowHeight <= 0) return;
    const std::vector<Value> cols = g.columns();
    // A layout saved with fewer columns than the grid has now is refused; pieces beyond the
    // present count are ignored.
    if (parts.size() < cols.size() + 1) return;
    struct Item { int order, width; bool hidden; };
    std::vector<Item> items;
    for (std::size_t i = 1; i <= cols.size(); ++i) {
        const std::vector<std::string_view> f = splitOn(parts[i], ':');
        if (f.size() < 3) return;
        const int order = numberOf(f[0]);
        const int width = numberOf(f[1]);
        if (order < 1 || order > static_cast<int>(cols.size()) || width < 0) return;
        items.push_back({order, width, platform::trimRight(f[2]) == "H"});
    }
    auto byOrder = [&](int order) -> Value {
        for (const Value& c : cols)
            if (gridNumber(c.object().slot(col::nCreationOrder)) == order) return c;
        return Value();
    };
    auto ordered = xbase::Array::make();
    for (const Item& it : items) {
        const Value c = byOrder(it.order);
        if (!c.isObject()) return;
        for (const Value& seen : ordered->items())
            if (seen.identity() == c.identity()) return;
        ordered->push(c);
    }
    g.member(brw::nRowHeight) = Value(rowHeight);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // ordered and items were filled in step, so index i means the same column in both.
        xbase::Object& co = ordered->items()[i].object();
        co.slot(col::nWidth) = Value(items[i].width);
        co.slot(col::lHide) = Value(items[i].hidden);
    }
    g.member(brw::aCols) = Value(ordered);
    g.refreshAll();
}

bool isAlnumKey(int key) {
    // The range is checked before the cast, which would otherwise wrap: 321 would become 65 and
    // pass as "A".
    return key >= 0 && key <= 255 && (xbase::isLetter(static_cast<unsigned char>(key)) ||
                                      xbase::isDigitChar(static_cast<unsigned char>(key)));
}

Value gridKeyDown(Args& a) {
    GridControl* g = gridOf(a);
    if (g == nullptr) return Value();
    const int key = static_cast<int>(a.integer(1));
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    // Recorded first, so that code run by the key, such as a dialog's End, already sees it as the
    // last key.
    if (Window* p = g->parent()) p->setLastKey(key);
    if (key == vk::kEscape) {
        // Esc bound to the window the grid lives in (a form's cancel or
        // close) runs as it does from any other control.
        if (setKeyHandler(vm, key, g).isBlock()) return g->GridControl::keyDown(key, static_cast<int>(a.integer(2)));
        if (Window* p = g->parent(); p != nullptr && p->isDialog()) {
            vm.send(p->self(), "End", {});
            return Value(0);
        }
    }
    const Value column = g->currentColumn();
    const int type = column.isObject() ? gridNumber(column.object().slot(col::nEditType)) : 0;
    if (key == vk::kReturn) {
        // A bSelect block takes Enter even on an editable column, and its value becomes the
        // answer; the cell editor opens only without one.
        if (g->member(brw::bSelect).isBlock()) return vm.eval(g->member(brw::bSelect), {self});
        if (type > 0) {
            vm.send(column, "Edit", {});
            return Value(0);
        }
        // A row that is not edited: Enter is the owner's (its key handler).
    }
    // In edit mode a column's own key opens its editor and is passed along. The test for 0 keeps a
    // column whose nKey is 0 from answering a key of 0.
    if (gridFlag(g->member(brw::lEditMode)) && column.isObject() && key != 0 &&
        gridNumber(column.object().slot(col::nKey)) == key) {
        vm.send(column, "Edit", {Value(key)});
        return Value(0);
    }
    return g->GridControl::keyDown(key, static_cast<int>(a.integer(2)));
}

Value gridKeyChar(Args& a) {
    GridControl* g = gridOf(a);
    if (g == nullptr) return Value();
    const int key = static_cast<int>(a.integer(1));
    const int flags = static_cast<int>(a.integer(2));
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    if (key == 18 || key == 3) return g->GridControl::keyChar(key, flags);
    // Swallowed as characters, so they neither open an editor nor enter the seek text; Enter and
    // Esc have their effect in gridKeyDown.
    if (key == vk::kReturn || key == vk::kEscape || key == vk::kTab) return Value(0);
    const Value column = g->currentColumn();
    const int type = column.isObject() ? gridNumber(column.object().slot(col::nEditType)) : 0;
    // Runs the script's bKeyChar once the character has been used by an edit or a seek. What the
    // block answers is ignored.
    auto after = [&] {
        if (g->member(win::bKeyChar).isBlock()) vm.eval(g->member(win::bKeyChar), {Value(key), self});
        return Value(0);
    };
    // Editing comes before seeking: on an editable column a letter, digit or minus opens the
    // editor with that character, as long as the marquee style is at most 3. A style that is not
    // set counts as 2.
    if ((isAlnumKey(key) || key == '-') && type > 0 && gridNumber(g->member(brw::nMarqueeStyle), 2) <= 3) {
        vm.send(column, "Edit", {Value(key)});
        return after();
    }
    if (key == vk::kBack || (key >= 32 && key <= 255)) {
        // A character the seek does not accept falls through to Control's handling, bypassing
        // GridControl's own keyChar.
        if (g->seekKey(key)) return after();
    }
    return g->Control::keyChar(key, flags);
}

}  // namespace

void defineGridClass(xbase::Registry& reg) {
    // Registered as an ordinary function because the compiled blocks of SetRDD call it by name.
    reg.add("ZXBRWSKIPALIAS", &fnBrwSkipAlias);
    auto b = reg.defineClass("TXBrowse", "TControl");
    // Several zeros here mean "not decided yet": CreateFromCode raises nColOffset to the first
    // column after the frozen ones, and nSortCol 0 makes the array seek use the column created
    // first.
    declareMembers(b, slot::ctl::Count, brw::names,
                   {{brw::nRowSel, Value(1)}, {brw::nColSel, Value(1)}, {brw::nArrayAt, Value(0)},
                    {brw::nLen, Value(0)}, {brw::nFreeze, Value(0)}, {brw::nHeaderLines, Value(1)},
                    {brw::nFooterLines, Value(1)}, {brw::nDataLines, Value(1)}, {brw::nMarqueeStyle, Value(2)},
                    {brw::nRowDividerStyle, Value(1)}, {brw::nColDividerStyle, Value(1)},
                    {brw::lColDividerComplete, Value(false)}, {brw::lHeader, Value(true)},
                    {brw::lFooter, Value(false)}, {brw::lHScroll, Value(true)}, {brw::lVScroll, Value(true)},
                    {brw::lRecordSelector, Value(true)}, {brw::lFastEdit, Value(false)},
                    {brw::lEditMode, Value(false)}, {brw::nLastEditCol, Value(0)}, {brw::cSeek, Value("")},
                    {brw::aCols, Value::newArray()}, {brw::lMsgError, Value(false)},
                    {brw::aFilter, Value::newArray()}, {brw::aFilterIni, Value::newArray()},
                    {brw::aLine, Value::newArray()}, {brw::nEditCol, Value(0)}, {brw::nEditAt, Value(0)},
                    {brw::nEditSel, Value(0)}, {brw::nColSubTotal, Value(0)}, {brw::nRowHeight, Value(0)},
                    {brw::nColOffset, Value(0)}, {brw::lSortable, Value(false)}, {brw::nSortCol, Value(0)},
                    {brw::lSortDesc, Value(false)}});
    // Wraps a GridControl member function as a script method. Without a control nothing moves, but
    // the object is still answered, so calls can be chained.
    auto nav = [](void (GridControl::*fn)()) {
        return [fn](Args& a) {
            if (GridControl* g = gridOf(a)) (g->*fn)();
            a.ret(a.self());
        };
    };
    b.method("New", &gridNew)
        .method("AddCol", [](Args& a) { a.ret(addColumn(a.vm(), a.self())); })
        .method("SetArray", &gridSetArray)
        .method("SetRDD", &gridSetRdd)
        .method("CreateFromCode", &gridCreateFromCode)
        .method("CreateFromResource", [](Args& a) {
            // Only the id differs from CreateFromCode: the position still comes from the object's
            // own edge members.
            a.object().slot(win::nId) = Value(argInt(a, 1));
            gridCreateFromCode(a);
        })
        .method("GoUp", nav(&GridControl::goUp))
        .method("GoDown", nav(&GridControl::goDown))
        .method("PageUp", nav(&GridControl::pageUp))
        .method("PageDown", nav(&GridControl::pageDown))
        .method("GoTop", nav(&GridControl::goTop))
        .method("GoBottom", nav(&GridControl::goBottom))
        .method("GoLeft", nav(&GridControl::goLeft))
        .method("GoRight", nav(&GridControl::goRight))
        .method("GoLeftMost", nav(&GridControl::goLeftMost))
        .method("GoRightMost", nav(&GridControl::goRightMost))
        .method("Refresh", nav(&GridControl::refreshAll))
        .method("RefreshCurrent", nav(&GridControl::refreshCurrent))
        .method("SelectCol", [](Args& a) {
            // The row stays as it is; a call without an argument selects the current column again.
            if (GridControl* g = gridOf(a)) g->selectCell(g->rowSel(), argInt(a, 1, g->colSel()));
        })
        .method("SelectedCol", [](Args& a) {
            if (GridControl* g = gridOf(a)) a.ret(g->currentColumn());
        })
        .method("ColAtPos", [](Args& a) {
            if (GridControl* g = gridOf(a)) {
                // Counts only the columns shown: with the first of three hidden, ColAtPos(1)
                // answers the second. A number out of range sets no answer.
                const std::vector<Value> shown = g->shownColumns();
                const int n = argInt(a, 1);
                if (n >= 1 && n <= static_cast<int>(shown.size())) a.ret(shown[static_cast<std::size_t>(n - 1)]);
            }
        })
        .method("KeyNo", [](Args& a) {
            if (GridControl* g = gridOf(a)) a.ret(Value::integer(g->source().keyNo()));
        })
        .method("KeyCount", [](Args& a) {
            if (GridControl* g = gridOf(a)) a.ret(Value::integer(g->source().keyCount()));
        })
        .method("Seek", [](Args& a) {
            GridControl* g = gridOf(a);
            if (g == nullptr) return;
            // Starts a new search instead of extending the one typed so far. The text is then fed
            // in like keystrokes and stops at the first character that is refused, which gives .F.
            a.object().slot(brw::cSeek) = Value("");
            bool ok = true;
            for (unsigned char c : a.text(1))
                if (!(ok = g->seekKey(c))) break;
            a.ret(Value(ok));
        })
        .method("SortBy", [](Args& a) {
            if (GridControl* g = gridOf(a)) g->sortBy(argInt(a, 1, g->colSel()));
        })
        .method("KeyDown", [](Args& a) { a.ret(gridKeyDown(a)); })
        .method("KeyChar", [](Args& a) { a.ret(gridKeyChar(a)); })
        .method("Add", [](Args& a) {
            xbase::assignMember(a.vm(), a.self(), a.text(1), a.arg(2));
            a.ret(Value());
        })
        .method("Get", [](Args& a) { a.ret(a.vm().send(a.self(), xbase::memberName(a.text(1)), {})); })
        .method("Set", [](Args& a) {
            a.vm().send(a.self(), xbase::memberName(a.text(1)), {});
            a.vm().send(a.self(), "_" + xbase::memberName(a.text(1)), {a.arg(2)});
            a.ret(a.self());
        })
        .method("IsDef", [](Args& a) { a.ret(Value(xbase::hasMessage(a.self(), xbase::memberName(a.text(1))))); })
        .method("EVALCHANGE", [](Args& a) {
            if (a.isBlock(1)) a.vm().eval(a[1], {a.arg(2), a.arg(3)});
            a.ret(Value());
        })
        .method("GoNextCtrl", [](Args& a) {
            if (GridControl* g = gridOf(a)) a.ret(goNextCtrl(a.vm(), *g, a.arg(1)));
        })
        .method("SaveState", [](Args& a) {
            if (GridControl* g = gridOf(a)) a.ret(Value(saveState(*g)));
        })
        .method("RestoreState", [](Args& a) {
            if (GridControl* g = gridOf(a); g != nullptr && a.isText(1)) restoreState(*g, a.text(1));
            a.ret(Value());
        })
        .method("Print", [](Args& a) {
            prompter().info("La impresión de la rejilla no está disponible todavía"_w, "Imprimir");
            a.ret(Value(false));
        })
        .method("ShowToolTip", [](Args& a) {
            // nRow, nCol (the grid's pixels), cText, nColumn (among the shown ones)
            if (GridControl* g = gridOf(a); g != nullptr && a.isText(3)) {
                const std::vector<Value> shown = g->shownColumns();
                const int n = argInt(a, 4, g->colSel());
                // Without nColumn the current column is used; a number out of range gives NIL and
                // the tip is still shown.
                const Value column = n >= 1 && n <= static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(n - 1)]
                                                                                    : Value();
                // The script passes row before column while QPoint takes x first, hence argument 2
                // before argument 1.
                g->showToolTip(g->clientWidget()->mapToGlobal(QPoint(argInt(a, 2), argInt(a, 1))), a.text(3), column);
            }
            a.ret(Value());
        })
        .method("DestroyToolTip", [](Args& a) {
            if (GridControl* g = gridOf(a)) g->hideToolTip();
            a.ret(Value());
        })
        .onError(&gridOnError);
}

}  // namespace zx::kit
