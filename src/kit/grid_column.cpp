// TXBrwColumn: a column of the data grid and its in-cell editing.
//
// The editors are the kit's own controls (TGet, TMultiGet, TListBox, a
// TButton beside a get) made as children of the grid over the current
// cell, so their pictures, valid clauses and keys are those of any field.
// The editor's keys go first to the column's key handler (EDITGETKEYDOWN):
// Escape and Enter end the edit, F6 runs the lookup, the trigger key its
// action. Ending the edit (PostEdit) hands the value to bOnPostEdit and
// decides whether the grid goes on to the next cell (GoNextCtrl).
//
// A valid clause that keeps refusing while the editor loses the focus
// (another window, a click elsewhere) would take the focus back for ever:
// after kMaxRefusals refusals with no key typed in between, the editor is
// closed and nothing is handed on.
#include <algorithm>
#include <functional>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

#include "kit/control.h"
#include "kit/get_control.h"
#include "kit/grid_control.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "kit/zx_settings.h"
#include "kit/win_color.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/character_class.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
using namespace platform::literals;
namespace win = slot::win;
namespace brw = slot::brw;
namespace col = slot::col;

namespace {

// The counter is tested with "greater than", so refusals 1, 2 and 3 give the focus back and the
// fourth, making 4, closes the editor.
constexpr int kMaxRefusals = 3;
constexpr std::string_view kStopTitle = "Fivewin: Class TXBrwColumn";

// The owner is read from the column's oBrw slot at each call. Callers test the result for null
// before they use it.
GridControl* gridOfColumn(const Value& column) { return GridControl::of(columnSlot(column, col::oBrw)); }

// Without a settings object the value is dropped silently, so callers needn't check for one.
void setSetting(xbase::Vm& vm, std::string_view name, const Value& value) {
    const Value zx = ZxSettings(vm).object();
    if (zx.isObject()) xbase::assignMember(vm, zx, name, value);
}

// Gives the column's position from 1 among the shown columns, found by object identity, so two
// columns with equal contents stay apart. 0 means it isn't shown; callers either test for that or
// raise it to 1 before asking for a cell rectangle.
int shownIndexOf(GridControl& g, const Value& column) {
    const std::vector<Value> shown = g.shownColumns();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].identity() == column.identity()) return static_cast<int>(i + 1);
    return 0;
}

// A text for a file name: letters, digits and "_" only.
std::string safeNamePart(std::string_view text) {
    // Bytes from 128 up are dropped as well, accented letters included, so the name doesn't depend
    // on a code page: "PRE-01" becomes "PRE01". The result can be empty.
    std::string out;
    for (unsigned char c : text)
        if ((c < 128 && xbase::isLetter(c)) || xbase::isDigitChar(c) || c == '_') out += static_cast<char>(c);
    return out;
}

// The edit trace: the value and its type, in TEMP\field_edit_<field>.TXT.
void writeEditTrace(xbase::Vm& vm, std::string_view field, const Value& value) {
    const std::string name = safeNamePart(field);
    // A field name with no usable character would leave a file name without its distinguishing
    // part, so no trace is written.
    if (name.empty()) return;
    try {
        const std::filesystem::path folder = platform::resolvePath("TEMP");
        std::filesystem::create_directories(folder);
        const std::string text = displayText(vm, value) + " Type=" + std::string(1, value.typeLetter());
        platform::writeFileAtomic(folder / ("field_edit_" + name + ".TXT"), text);
    } catch (...) {
        // A trace never stops the edit.
    }
}

// Brings a value to the column's declared type before it is edited. N, D and L convert text and
// pass other values through as they are; C does the reverse and formats what isn't text. An empty
// or unknown type letter leaves the value alone.
Value convertTo(xbase::Vm& vm, const Value& v, std::string_view type) {
    if (type.empty()) return v;
    // The type's first letter counts, in either case: "n" and "Numeric" both select N.
    switch (platform::cp1252Upper(static_cast<unsigned char>(type[0]))) {
        case 'C': return v.isText() ? v : Value(displayText(vm, v));
        case 'N': return v.isText() ? vm.call("VAL", {v}) : v;
        case 'D': return v.isText() ? vm.call("CTOD", {v}) : v;
        // Text is true when it begins with a capital S or T, so "Si" and "T" give true while "No"
        // and an empty text give false. The empty test must come first, as it guards the access to
        // the first character.
        case 'L': return v.isText() ? Value(!v.text().empty() && (v.text()[0] == 'S' || v.text()[0] == 'T')) : v;
        default: return v;
    }
}

// Reads what the editor holds now. A get keeps typed characters in its edit buffer, so assign()
// has to move them to the variable before VarGet is asked; otherwise the value from before the
// typing could come back. Without an editor the result is nil.
Value editorValue(xbase::Vm& vm, const Value& editor) {
    if (!editor.isObject()) return Value();
    if (GetControl* g = GetControl::of(editor)) g->assign();
    return vm.send(editor, "VarGet", {});
}

void stopBox(std::string_view text) { prompter().stop(text, kStopTitle); }

// Enter, Escape and Tab reach an editor's own handling before the dialog
// manager takes them (a list or a memo would leave them to the dialog).
class EditorKeys final : public QObject {
public:
    // The watched widget is made the parent, so Qt deletes the filter together with it and nobody
    // has to keep a pointer.
    EditorKeys(QWidget& widget, std::function<bool(int key, bool ctrl)> onKey)
        : QObject(&widget), onKey_(std::move(onKey)) {
        widget.installEventFilter(this);
    }

protected:
    // Returning true stops the event here; false lets it go on to the widget. Keys other than
    // Enter, Escape and Tab leave at once with false, so typing isn't touched.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(event);
        int key = 0;
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: key = vk::kReturn; break;
            case Qt::Key_Escape: key = vk::kEscape; break;
            case Qt::Key_Tab: key = vk::kTab; break;
            default: return false;
        }
        const bool ctrl = (k->modifiers() & Qt::ControlModifier) != 0;
        // Stays false unless the handler returns true, so a handler that ends early leaves the key
        // to the widget.
        bool taken = false;
        runGuarded("TXBrwColumn:KeyDown", [&] { taken = onKey_(key, ctrl); });
        return taken;
    }

private:
    std::function<bool(int, bool)> onKey_;
};

// Does nothing for a control without a widget. The new filter isn't stored because the widget owns
// it.
void watchKeys(const Value& control, std::function<bool(int, bool)> onKey) {
    if (Window* w = Window::of(control); w != nullptr && w->widget() != nullptr)
        new EditorKeys(*w->widget(), std::move(onKey));
}

}  // namespace

// ---- closing ---------------------------------------------------------------------------

void closeCellEditor(const Value& column) {
    // Closes whichever editor is open, the get or the list, and hands no value on; posting is left
    // to postEdit. With nothing open it still moves the focus to the grid and repaints the current
    // cell, so it can be called before an editor is opened.
    if (!column.isObject()) return;
    // A reference of its own, since the caller's may be a slot that code run by the focus change
    // or by end() overwrites.
    const Value keep = column;
    GridControl* g = gridOfColumn(column);
    // The old state is put back at the end instead of being cleared. Called from inside postEdit,
    // the flag must stay true there until postEdit itself finishes.
    const bool guard = gridFlag(columnSlot(column, col::lOnPostEdit));
    columnSlot(column, col::lOnPostEdit) = Value(true);  // the focus leaving now is no leaving of the editor
    // The focus leaves while the flag is set, so the editor's lost-focus block finds it true and
    // doesn't post. Ending the control first would let the focus go wherever Qt sends it.
    if (g != nullptr && !g->destroyed()) g->setFocus();
    for (int s : {col::oEditGet, col::oEditLbx}) {
        const Value editor = columnSlot(column, s);
        // The slot is emptied before the control ends, so code that runs during end() finds no
        // editor and can't end the same one twice. The local keeps the object for the calls below.
        columnSlot(column, s) = Value();
        if (auto* c = dynamic_cast<Control*>(Window::of(editor)); c != nullptr && !c->destroyed()) {
            // A get with its lookup button (the bitmap get) ends both.
            if (Window* b = Window::of(xbase::readData(c->vm(), editor, "Cargo")); b != nullptr && b != c)
                if (auto* bc = dynamic_cast<Control*>(b)) bc->end();
            c->end();
        }
    }
    if (g != nullptr) {
        // Edit mode goes off before the repaint, so the cell is drawn with the grid already out of
        // editing.
        g->member(brw::lEditMode) = Value(false);
        g->refreshCurrent();
    }
    columnSlot(column, col::lOnPostEdit) = Value(guard);
}

// ---- ending the edit ---------------------------------------------------------------------

namespace {

// One end for all edits: it decides by edit type whether the value is checked, posted and the
// editor closed, then where the focus goes. The key that ended the edit is read from the editor's
// nLastKey, so callers set that first. fromButton marks a value that comes from the list or the
// lookup instead of from typing.
void postEdit(xbase::Vm& vm, const Value& column, const Value& value, bool fromButton) {
    const Value keep = column;
    columnSlot(column, col::lButton) = Value(fromButton);
    // Closing the editor or showing a message moves the focus and can lead back here. The flag
    // turns such nested calls away, so one edit isn't posted twice.
    if (gridFlag(columnSlot(column, col::lOnPostEdit))) return;
    columnSlot(column, col::lOnPostEdit) = Value(true);
    // The destructor clears the flag on each way out, including an exception from one of the
    // column's blocks. Left set, it would block later edits of this column. The struct holds its
    // own reference because it runs last.
    struct Clear {
        Value c;
        ~Clear() { c.object().slot(col::lOnPostEdit) = Value(false); }
    } clear{column};
    GridControl* g = gridOfColumn(column);
    const int type = gridNumber(columnSlot(column, col::nEditType));
    const Value editor = columnSlot(column, col::oEditGet);
    // 0 means that no ending key was recorded, as when the focus moves away after the editor has
    // just received it.
    int lastKey = editor.isObject() ? gridNumber(columnSlot(editor, win::nLastKey)) : 0;
    const Value postBlock = columnSlot(column, col::bOnPostEdit);
    // The block gets the column, the value and the ending key. Escape reaches it like Enter does,
    // so the block can tell them apart by that third argument.
    auto post = [&](int key) {
        return postBlock.isBlock() ? vm.eval(postBlock, {column, value, Value(key)}) : Value();
    };
    bool goOn = false;
    Value& refusals = columnSlot(column, col::nRefusals);
    // Ends a typed edit and tells whether the grid should go on, which is so for Enter alone;
    // Escape and Tab post the value but stay. Without a key the editor closes and nothing is
    // posted.
    auto asGet = [&]() -> bool {
        if (lastKey == 0) {
            closeCellEditor(column);
            return false;
        }
        if (columnSlot(column, col::bEditValid).isBlock()) {
            const Value ok = vm.eval(columnSlot(column, col::bEditValid), {value, Value(lastKey), column});
            // Just a logical false refuses. A block that returns nil or another type accepts the
            // value.
            if (ok.isLogical() && !ok.logical()) {
                refusals = Value(gridNumber(refusals) + 1);
                // editorKeyDown sets the counter to 0 at each key, so repeated Enter on a wrong
                // value doesn't add up; each one starts from 0 and makes 1. What adds up are
                // refusals with no key handled in between.
                if (gridNumber(refusals) > kMaxRefusals) {
                    refusals = Value(0);
                    closeCellEditor(column);
                    return false;
                }
                // The value block may have closed the editor, so it is looked up again before it
                // gets the focus back.
                if (Window* e = Window::of(editor); e != nullptr && !e->destroyed()) {
                    e->setFocus();
                    if (GetControl* ge = GetControl::of(editor)) ge->selectAll();
                }
                return false;
            }
        }
        refusals = Value(0);
        // Posted while the editor still exists, so bOnPostEdit can look at oEditGet. The button
        // paths below close first and post afterwards.
        post(lastKey);
        closeCellEditor(column);
        return lastKey == vk::kReturn;
    };
    bool handled = true;
    // Types 1, 2 and 3 have one way to edit each: a get, the list, the lookup. Types 4 and 5 have
    // a get and a button, and fromButton tells which of the two the value came from.
    switch (type) {
        // handled turns false for a refusal, but also when no key was recorded. The test after the
        // switch therefore looks at oEditGet too: in the second case the editor is gone and the
        // grid still takes the focus.
        case 1: goOn = asGet(); handled = lastKey != 0 && !columnSlot(column, col::oEditGet).isObject(); break;
        case 2:
            closeCellEditor(column);
            // The list posts even nil, which is what Escape in it yields, and the grid moves on.
            // Types 4 and 5 skip the post when their button gives nil.
            post(0);
            goOn = true;
            break;
        // runBtnAction has already closed any editor, so the value is just posted, and the grid
        // stays on the cell.
        case 3: post(0); break;
        case 4:
            if (!fromButton) {
                goOn = asGet();
                handled = lastKey != 0 && !columnSlot(column, col::oEditGet).isObject();
            } else {
                closeCellEditor(column);
                if (!value.isNil()) {
                    post(0);
                    // The value was picked, not typed, so Enter is recorded as the grid's last key
                    // before it moves on.
                    if (g != nullptr) g->setLastKey(vk::kReturn);
                    goOn = true;
                }
            }
            break;
        case 5:
            if (!fromButton) {
                // Type 5 doesn't run bEditValid; the post block's answer takes its place. A
                // logical false clears the key, which keeps the grid on this cell, but the editor
                // closes either way.
                const Value r = post(lastKey);
                if (r.isLogical() && !r.logical()) lastKey = 0;
                goOn = lastKey == vk::kReturn;
                closeCellEditor(column);
            } else {
                closeCellEditor(column);
                if (!value.isNil()) post(0);
            }
            break;
        default: closeCellEditor(column); break;
    }
    if (!handled && columnSlot(column, col::oEditGet).isObject()) return;  // a refusal: the editor stays
    // The posted block can close the whole window, so the grid is checked again before it is used.
    if (g == nullptr || g->destroyed()) return;
    g->setFocus();
    g->refreshCurrent();
    if (!goOn) return;
    // Grids with lDownAuto go to the row below instead of the next cell. Types 3 and 4 don't take
    // part.
    if (gridFlag(g->member(brw::lDownAuto)) && (type == 1 || type == 2 || type == 5)) {
        g->goDown();
        return;
    }
    const Value zx = ZxSettings(vm).object();
    if (zx.isObject()) {
        // A control stored in oFocus gets the focus in place of the next cell. It is cleared once
        // used, so the request serves a single edit.
        const Value focus = xbase::readData(vm, zx, "oFocus");
        if (focus.isObject()) {
            if (vm.registry().has("ZXFOCUS")) vm.call("ZXFOCUS", {focus});
            else if (Window* w = Window::of(focus)) w->setFocus();
            xbase::assignMember(vm, zx, "oFocus", Value());
            return;
        }
    }
    vm.send(g->self(), "GoNextCtrl", {});
}

// ---- the edit list and the lookup ---------------------------------------------------------

bool valuesEqual(const Value& a, const Value& b) {
    if (a.typeLetter() != b.typeLetter()) return false;
    switch (a.typeLetter()) {
        case 'N': return a.num() == b.num();
        case 'D': return a.julian() == b.julian();
        case 'L': return a.logical() == b.logical();
        case 'C':
        case 'M': return a.text() == b.text();
        default: return a.isNil() && b.isNil();
    }
}

// Opens the list of choices at the cell. It starts on the row whose bound value equals the cell's,
// and what is picked goes to postEdit as a value from the button.
void showBtnList(xbase::Vm& vm, const Value& column) {
    const Value keep = column;
    GridControl* g = gridOfColumn(column);
    if (g == nullptr) return;
    const Value items = columnSlot(column, col::aEditListTxt);
    if (!items.isArray()) return stopBox("oCol:aEditListTxt not defined");
    if (!columnSlot(column, col::bOnPostEdit).isBlock()) return stopBox("oCol:bOnPostEdit not defined");
    // A flag left true would make postEdit turn the pick away.
    columnSlot(column, col::lOnPostEdit) = Value(false);
    const int shown = shownIndexOf(*g, column);
    // The column's cell becomes current first, because postEdit repaints and moves on from the
    // current cell.
    if (shown > 0 && shown != g->colSel()) g->selectCell(g->rowSel(), shown);
    closeCellEditor(column);
    // Read after the old editor has closed, so the start row follows what the grid holds, not what
    // was being typed.
    const Value current = g->cellValue(column);
    const Value bound = columnSlot(column, col::aEditListBound);
    // Rows count from 1. Without a bound array, or with a value not in it, the list starts on its
    // first row.
    int first = 1;
    if (bound.isArray())
        for (std::size_t i = 1; i <= bound.array().size(); ++i)
            if (valuesEqual(bound.array().at(i), current)) {
                first = static_cast<int>(i);
                break;
            }
    const QRect cell = g->cellRect(shown);
    const QFontMetrics fm(g->effectiveFont());
    const int count = static_cast<int>(items.array().size());
    const int viewH = g->clientWidget() ? g->clientWidget()->height() : 200;
    const int viewW = g->clientWidget() ? g->clientWidget()->width() : 200;
    // One row takes the font height plus 2, and the frame 4: five items at a font height of 16
    // need 5 * 18 + 4 = 94. A longer list is cut to the height of the view.
    const int height = std::min(viewH, count * (fm.height() + 2) + 4);
    int top = cell.bottom() + 1;
    // With no room below, the list goes above the cell. For a view of 300, a cell from 260 to 280
    // and a height of 94, 281 + 94 passes 300, so the top becomes 260 - 94 = 166. It doesn't go
    // above 0.
    if (top + height > viewH) top = std::max(0, cell.top() - height);
    const int width = gridNumber(columnSlot(column, col::nWidthL), cell.width() + 3);
    // Moves the list left until it fits: at a cell left of 250, a width of 120 and a view of 300
    // it starts at 180. A list wider than the view starts at 0.
    const int left = std::max(0, std::min(cell.left(), viewW - width));
    const Value nClrText = Value(0);
    const Value nClrPane = Value(static_cast<double>(rgb(225, 225, 225)));
    // The constructor takes its arguments by position; those not set here stay nil.
    std::vector<Value> args(23);
    args[0] = Value(top);
    args[1] = Value(left);
    args[2] = holderBlock(Value(first));
    args[3] = items;
    args[4] = Value(width);
    args[5] = Value(height);
    args[7] = g->self();
    args[9] = nClrText;
    args[10] = nClrPane;
    args[11] = Value(true);
    xbase::Class* cls = vm.registry().findClass("TLISTBOX");
    const Value list(cls->instantiate());
    vm.send(list, "New", std::span<const Value>(args.data(), args.size()));
    // Stored before the list gets the focus, so closeCellEditor can find and end it from the first
    // event on.
    columnSlot(column, col::oEditLbx) = list;
    // One pick ends the list: Enter, Tab, a click, the focus leaving, or
    // Escape (nothing chosen).
    auto picked = std::make_shared<bool>(false);
    auto pick = [picked, column, list](xbase::Vm& v, bool none) {
        if (*picked) return;
        *picked = true;
        // Escape leaves n nil, and so the result too. Otherwise VarGet gives the row number.
        const Value n = none ? Value() : v.send(list, "VarGet", {});
        Value result;
        const Value b = columnSlot(column, col::aEditListBound);
        // Turns the row into a value. With the bound values "A", "B", "C", row 2 gives "B";
        // without a bound array it gives the number 2. A row past the end of the bound array gives
        // nil.
        if (n.isNumber() && n.int64() >= 1) {
            if (b.isArray() && n.int64() <= static_cast<std::int64_t>(b.array().size()))
                result = b.array().at(static_cast<std::size_t>(n.int64()));
            else if (!b.isArray()) result = n;
        }
        postEdit(v, column, result, true);
    };
    xbase::Object& lo = list.object();
    // The list's own keys (arrows, paging) stay the list's.
    lo.slot(win::bKeyDown) = Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(); }));
    // The three watched keys are all taken, so none of them reaches the list or the dialog. Enter
    // and Tab choose the current row.
    watchKeys(list, [&vm, pick](int key, bool) {
        pick(vm, key == vk::kEscape);
        return true;
    });
    lo.slot(win::bLButtonUp) = Value(xbase::Block::native([pick](xbase::Vm& v, std::span<const Value>) -> Value {
        pick(v, false);
        return Value();
    }));
    lo.slot(win::bLostFocus) = Value(xbase::Block::native([pick](xbase::Vm& v, std::span<const Value>) -> Value {
        pick(v, false);
        return Value();
    }));
    // Last, once the handlers are in place, so that the list's first focus loss is already caught.
    if (Window* w = Window::of(list)) w->setFocus();
}

// Runs the column's lookup block and posts its result. The block gets the bottom and left of the
// cell, to place its own window there, and the column.
void runBtnAction(xbase::Vm& vm, const Value& column) {
    const Value keep = column;
    GridControl* g = gridOfColumn(column);
    if (g == nullptr) return;
    if (!columnSlot(column, col::bEditBlock).isBlock()) return stopBox("oCol:bEditBlock not defined");
    // An open editor goes first, without posting, so its text can't be handed on after the
    // lookup's value.
    closeCellEditor(column);
    // A column that isn't shown has index 0; the first shown cell's rectangle is used for it.
    const QRect cell = g->cellRect(std::max(1, shownIndexOf(*g, column)));
    const Value r = vm.eval(columnSlot(column, col::bEditBlock), {Value(cell.bottom()), Value(cell.left()), column});
    // Cleared after the block, not before: the block can run code that leaves the flag set, and
    // postEdit would then ignore the result.
    columnSlot(column, col::lOnPostEdit) = Value(false);
    postEdit(vm, column, r, true);
}

}  // namespace

// ---- the editor's keys ---------------------------------------------------------------------

bool editorKeyDown(xbase::Vm& vm, const Value& column, int key) {
    // True means the key is used up and the editor must not handle it. The key blocks of the
    // editor and the event filter both come here, as does the function EDITGETKEYDOWN. The local
    // reference keeps the column while its blocks run.
    const Value keep = column;
    const Value editor = columnSlot(column, col::oEditGet);
    GridControl* g = gridOfColumn(column);
    if (g != nullptr) g->setLastKey(key);
    // A key from the user starts the count of refusals again, which separates typing a wrong value
    // from a focus that bounces back by itself.
    columnSlot(column, col::nRefusals) = Value(0);
    const bool ctrl = keyState().isDown(vk::kControl);
    if (key == vk::kEscape) {
        if (!editor.isObject()) return false;
        // Set before postEdit, which reads the ending key from here. With 0 it would close a plain
        // get without posting.
        columnSlot(editor, win::nLastKey) = Value(vk::kEscape);
        postEdit(vm, column, editorValue(vm, editor), false);
        return true;
    }
    if (key == vk::kReturn || key == vk::kTab) {
        if (!editor.isObject()) return false;
        const bool memo = isKindOf(*Window::of(editor), "TMULTIGET");
        // In a memo, Enter or Tab with Ctrl isn't an end of the edit; the key is left to the memo
        // itself.
        if (memo && ctrl) return false;
        columnSlot(editor, win::nLastKey) = Value(key);
        postEdit(vm, column, editorValue(vm, editor), false);
        return true;
    }
    // Without a lookup block F6 isn't special and goes on to the tests below, where it can still
    // be the trigger key.
    if (key == vk::kF6 && columnSlot(column, col::bEditBlock).isBlock()) {
        runBtnAction(vm, column);
        return true;
    }
    // 0 means that the column has no trigger key; the test keeps a key code of 0 from matching it.
    const int trigger = gridNumber(columnSlot(column, col::nKey));
    if (trigger != 0 && key == trigger) {
        if (editor.isObject()) {
            if (columnSlot(column, col::bKeyAction).isBlock())
                vm.eval(columnSlot(column, col::bKeyAction), {editor, Value(key), column});
            // The value is read after the action has run, so text that the action put into the
            // editor is what gets posted.
            postEdit(vm, column, editorValue(vm, editor), false);
            return true;
        }
        const Value zx = ZxSettings(vm).object();
        // With no editor open, the trigger key takes a value waiting in cBrwPagGet, stores it in
        // the grid's data and posts it. With nothing waiting the key isn't used.
        const Value picked = zx.isObject() ? xbase::readData(vm, zx, "cBrwPagGet") : Value();
        if (!picked.isNil()) {
            vm.send(column, "VarPut", {picked});
            postEdit(vm, column, picked, false);
            return true;
        }
        return false;
    }
    if (editor.isObject() && columnSlot(column, col::bKeyAction).isBlock())
        vm.eval(columnSlot(column, col::bKeyAction), {Value(key), column});
    return false;
}

// ---- opening the editor ----------------------------------------------------------------------

bool editColumn(xbase::Vm& vm, const Value& column, int key) {
    const Value keep = column;
    GridControl* g = gridOfColumn(column);
    if (g == nullptr || g->destroyed()) return false;
    // Checked before anything opens, since without this block an edited value would have nowhere
    // to go.
    if (!columnSlot(column, col::bOnPostEdit).isBlock()) {
        stopBox("oCol:bOnPostEdit not defined");
        return false;
    }
    columnSlot(column, col::lOnPostEdit) = Value(false);
    // Runs before nEditType is read, so the block can still change how, or whether, this cell is
    // edited.
    if (columnSlot(column, col::bInitGet).isBlock()) vm.eval(columnSlot(column, col::bInitGet), {column});
    const int type = gridNumber(columnSlot(column, col::nEditType));
    if (type == 0) return false;  // the init block made the cell read-only
    if (type == 2) {
        showBtnList(vm, column);
        return true;
    }
    if (type == 3) {
        runBtnAction(vm, column);
        return true;
    }
    closeCellEditor(column);
    // bEditValue supplies the value to edit when the column has it; otherwise the grid's own cell
    // value is taken.
    Value value = columnSlot(column, col::bEditValue).isBlock() ? vm.eval(columnSlot(column, col::bEditValue), {})
                                                            : g->cellValue(column);
    const auto colours = colorPairOf(vm, columnSlot(column, col::bClrEdit), {},
                                     {QColor(0, 0, 0), QColor(255, 255, 255)});
    g->setFocus();
    // Evaluated before the editor exists, but put into it at the very end, so it replaces the
    // cell's value and also a replayed key.
    const Value whenValue = columnSlot(column, col::bWhenGetValue).isBlock()
                                ? vm.eval(columnSlot(column, col::bWhenGetValue), {column})
                                : Value();
    const Value& pictV = columnSlot(column, col::cEditPicture);
    const std::string picture(pictV.isText() ? pictV.text() : std::string_view());
    // A picture describes a single line, so a column with one gets the plain get even in a grid
    // with several lines per row.
    const bool multi = picture.empty() && gridNumber(g->member(brw::nDataLines), 1) > 1;
    const bool bmpGet = gridFlag(columnSlot(column, col::lBmpGet));
    if (!multi) {
        const Value& t = columnSlot(column, col::cType);
        if (t.isText()) value = convertTo(vm, value, t.text());
        const int len = gridNumber(columnSlot(column, col::nLen));
        // A get edits within the length of its text, so shorter text is filled with blanks to
        // leave room for typing: "ABC" with a length of 10 gets 7. Longer text isn't cut.
        if (value.isText() && len > 0 && static_cast<int>(value.text().size()) < len)
            value = Value(std::string(value.text()) + std::string(static_cast<std::size_t>(len) - value.text().size(), ' '));
    }
    const Value& field = columnSlot(column, col::cField);
    if (field.isText() && !field.text().empty()) writeEditTrace(vm, field.text(), value);

    const GridMetrics m = g->metrics();
    // The rectangle needs a shown column; for a hidden one the first is used.
    const int shown = std::max(1, shownIndexOf(*g, column));
    const QRect cell = g->cellRect(shown);
    // Rows count from 1 and start below the header. Row 3 with a row height of 20 and a header of
    // 24 gives 2 * 20 + 24 + 2 = 66; the height of 16 then leaves the cell's lines visible.
    int top = (g->rowSel() - 1) * m.rowHeight + m.headerHeight + 2;
    int left = cell.left() + 3;
    // Types above 2 give up 13 more for the button: a cell 100 wide leaves 83 for type 4 and 96
    // for type 1.
    int width = cell.width() - 4 - (type > 2 ? 13 : 0);
    int height = m.rowHeight - 4;
    // The bitmap get covers the whole cell, because its own button lies inside it.
    if (bmpGet) {
        top = cell.top();
        left = cell.left();
        width = cell.width();
        height = m.rowHeight + 2;
    }
    const Value font = columnSlot(column, col::oFontGet).isObject() ? columnSlot(column, col::oFontGet) : g->member(win::oFont);
    const Value fore(static_cast<double>(fromQColor(colours.first)));
    const Value back(static_cast<double>(fromQColor(colours.second)));
    Value editor;
    if (multi) {
        std::vector<Value> args(24);
        args[0] = Value(top);
        args[1] = Value(left);
        args[2] = holderBlock(value);
        args[3] = g->self();
        // Keeps a usable editor in very narrow columns or low rows, where the subtraction could
        // even go below 0.
        args[4] = Value(std::max(10, width));
        args[5] = Value(std::max(10, height));
        args[6] = font;
        args[8] = fore;
        args[9] = back;
        args[11] = Value(true);
        editor = Value(vm.registry().findClass("TMULTIGET")->instantiate());
        vm.send(editor, "New", std::span<const Value>(args.data(), args.size()));
    } else {
        std::vector<Value> args(30);
        args[0] = Value(top);
        args[1] = Value(left);
        args[2] = holderBlock(value);
        args[3] = g->self();
        args[4] = Value(std::max(10, bmpGet ? width - 20 : width));
        args[5] = Value(std::max(10, height));
        if (!picture.empty()) args[6] = Value(picture);
        args[8] = fore;
        args[9] = back;
        args[10] = font;
        args[13] = Value(true);
        if (bmpGet) {
            // A lookup field with its picture button: "Falta Acción" until
            // the owner gives it an action (oCol:oEditGet:bAction).
            args.resize(33);
            // The whole cell width is passed here, in place of the value set above.
            args[4] = Value(std::max(10, width));
            args[29] = Value("");
            args[30] = Value("BITMAPS\\xfindxcol.bmp");
            args[31] = Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) -> Value {
                prompter().info("Falta Acción"_w);
                return Value();
            }));
            editor = Value(vm.registry().findClass("TBMPGET")->instantiate());
            vm.send(editor, "New", std::span<const Value>(args.data(), args.size()));
            // Default is sent just when New has left no bitmap object in the control.
            if (!xbase::readData(vm, editor, "oBmp").isObject()) vm.send(editor, "Default", {});
        } else {
            editor = Value(vm.registry().findClass("TGET")->instantiate());
            vm.send(editor, "New", std::span<const Value>(args.data(), args.size()));
        }
    }
    // Stored before the handlers are attached. They look the editor up through the column each
    // time, so after a close they find nil instead of using an editor that has ended.
    columnSlot(column, col::oEditGet) = editor;
    xbase::Object& eo = editor.object();
    eo.slot(win::nLastKey) = Value(0);
    eo.slot(win::bKeyDown) = Value(xbase::Block::native([column](xbase::Vm& v, std::span<const Value> a) -> Value {
        const int k = !a.empty() ? static_cast<int>(a[0].num()) : 0;
        // A used key is answered with 0, and nil leaves it to the editor's own handling.
        return editorKeyDown(v, column, k) ? Value(0) : Value();
    }));
    watchKeys(editor, [&vm, column](int key, bool ctrl) {
        const Value e = columnSlot(column, col::oEditGet);
        // Ctrl comes from the event itself here. Ctrl+Enter in a memo goes through to it as a new
        // line instead of ending the edit.
        if (ctrl && key == vk::kReturn && e.isObject() && isKindOf(*Window::of(e), "TMULTIGET")) return false;
        return editorKeyDown(vm, column, key);
    });
    eo.slot(win::bKeyChar) = Value(xbase::Block::native([](xbase::Vm&, std::span<const Value> a) -> Value {
        const int k = !a.empty() ? static_cast<int>(a[0].num()) : 0;
        // The character that follows an ending key is refused, as the key-down step has already
        // dealt with it. Other characters get nil and are typed as usual.
        return (k == vk::kReturn || k == vk::kEscape || k == vk::kTab) ? Value(false) : Value();
    }));
    eo.slot(win::bLostFocus) = Value(xbase::Block::native([column](xbase::Vm& v, std::span<const Value>) -> Value {
        const Value e = columnSlot(column, col::oEditGet);
        // A click elsewhere ends the edit as well. The flag tells this apart from the focus
        // changes that closeCellEditor and postEdit cause themselves.
        if (e.isObject() && !gridFlag(columnSlot(column, col::lOnPostEdit))) postEdit(v, column, editorValue(v, e), false);
        return Value();
    }));
    eo.slot(win::bGotFocus) = Value(xbase::Block::native([column](xbase::Vm&, std::span<const Value>) -> Value {
        // Each time the focus comes in, the editor starts afresh: posting is allowed and no ending
        // key is recorded.
        columnSlot(column, col::lOnPostEdit) = Value(false);
        const Value e = columnSlot(column, col::oEditGet);
        if (e.isObject()) columnSlot(e, win::nLastKey) = Value(0);
        return Value();
    }));
    // The settings object tells other code which editor and column are in use.
    setSetting(vm, "oGetFocus", editor);
    setSetting(vm, "oCol", column);
    if (Window* w = Window::of(editor)) {
        w->setFocus();
        // An unset lSelectAll counts as true. Selected text is replaced by the first character
        // typed.
        if (GetControl* ge = GetControl::of(editor); ge != nullptr && gridFlag(columnSlot(column, col::lSelectAll), true))
            ge->selectAll();
    }
    // A press on the cell's button leaves the keyboard in the editor (the
    // grid under the button would take it otherwise, and the editor would
    // hand on what was typed before the button's own value).
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && Window::of(editor) != nullptr &&
                                                        Window::of(editor)->widget() != nullptr &&
                                                        (Window::of(editor)->widget() == focused ||
                                                         Window::of(editor)->widget()->isAncestorOf(focused)))
        for (int s : {col::oBtnList, col::oBtnElip})
            if (Window* b = Window::of(columnSlot(column, s)); b != nullptr && !b->destroyed() && b->widget() != nullptr)
                b->widget()->setFocusProxy(focused);
    // Giving the focus above can run the handlers, so the flag and the ending key are brought back
    // to their start state before the editing begins.
    columnSlot(column, col::lOnPostEdit) = Value(false);
    eo.slot(win::nLastKey) = Value(0);
    g->member(brw::lEditMode) = Value(true);
    // Sent after the selection is made, so the character that opened the edit replaces the old
    // text. The focus change may have closed the editor, hence the test of the slot.
    if (key != 0 && columnSlot(column, col::oEditGet).isObject()) vm.send(editor, "KeyChar", {Value(key), Value(0)});
    g->member(brw::nLastEditCol) = columnSlot(column, col::nCreationOrder);
    // The block sees the finished editor and may change or close it, so the slot is tested once
    // more before the when value goes in.
    if (columnSlot(column, col::bPostGet).isBlock()) vm.eval(columnSlot(column, col::bPostGet), {column});
    if (!whenValue.isNil() && columnSlot(column, col::oEditGet).isObject()) vm.send(editor, "VarPut", {whenValue});
    return true;
}

// ---- the cell buttons ------------------------------------------------------------------------

namespace {

// The column whose cell button this is, among its grid's columns.
Value columnOfButton(const Value& button) {
    // The grid is the button's parent window. Its columns are searched by identity, so a button
    // that has been replaced since belongs to no column and its click does nothing.
    GridControl* g = GridControl::of(button.isObject() ? columnSlot(button, win::oWnd) : Value());
    if (g == nullptr || g->destroyed()) return Value();
    for (const Value& c : g->columns())
        for (int s : {col::oBtnList, col::oBtnElip})
            if (columnSlot(c, s).identity() == button.identity()) return c;
    return Value();
}

// A click on a cell button: its column becomes the grid's current one and
// the list opens, or the lookup runs.
Value cellButtonAction(xbase::Vm& vm, std::span<const Value> args, bool list) {
    // The first block argument is the button that was pressed.
    const Value column = !args.empty() ? columnOfButton(args[0]) : Value();
    if (!column.isObject()) return Value();
    const Value keep = column;
    GridControl* g = gridOfColumn(column);
    if (g == nullptr || g->destroyed()) return Value();
    const int shown = shownIndexOf(*g, column);
    // Needed above all for the lookup: runBtnAction doesn't select the cell itself, and postEdit
    // would then repaint and move on from another one.
    if (shown > 0 && shown != g->colSel()) g->selectCell(g->rowSel(), shown);
    if (list) showBtnList(vm, column);
    else runBtnAction(vm, column);
    return Value();
}

}  // namespace

// Builds both buttons of the column, hidden, after ending the earlier pair. It can be called again
// whenever the edit type changes.
void createCellButtons(xbase::Vm& vm, const Value& column) {
    if (!column.isObject()) return;
    const Value keep = column;
    for (int s : {col::oBtnList, col::oBtnElip}) {
        // Emptied before the old button ends, so nothing can reach it through the column
        // meanwhile.
        const Value old = std::exchange(columnSlot(column, s), Value());
        if (auto* c = dynamic_cast<Control*>(Window::of(old)); c != nullptr && !c->destroyed()) c->end();
    }
    GridControl* g = gridOfColumn(column);
    xbase::Class* cls = vm.registry().findClass("TBTNBMP");
    // Tested after the old buttons are gone: without a usable grid or the button class the column
    // is left with none.
    if (g == nullptr || g->destroyed() || cls == nullptr) return;
    // The header's colours and the data font.
    const auto header = colorPairOf(vm, columnSlot(column, col::bClrHeader), {},
                                    colorPairOf(vm, g->member(brw::bClrHeader), {}, {QColor(0, 0, 0), QColor(225, 225, 225)}));
    const Value font = columnSlot(column, col::oDataFont).isObject() ? columnSlot(column, col::oDataFont) : g->member(win::oFont);
    // At least 8, so that a very low row still has a button to press.
    const int height = std::max(8, g->metrics().rowHeight - 2);
    auto make = [&](bool list) {
        std::vector<Value> args(19);
        args[0] = Value(0);
        args[1] = Value(0);
        args[2] = Value(kCellButtonWidth);
        args[3] = Value(height);
        if (!list) args[6] = Value("BITMAPS\\findxcol.bmp");
        // The action holds nothing but the kind of button. The column is looked up at the click,
        // so the button doesn't keep its column alive.
        args[8] = Value(xbase::Block::native(
            [list](xbase::Vm& v, std::span<const Value> a) { return cellButtonAction(v, a, list); }));
        args[9] = g->self();
        args[12] = Value(true);
        args[15] = font;
        const Value button(cls->instantiate());
        vm.send(button, "New", std::span<const Value>(args.data(), args.size()));
        Window* w = Window::of(button);
        if (w == nullptr || w->widget() == nullptr) return Value();
        // The lookup leaves an open editor without its valid check; neither
        // button takes the keyboard from the cell.
        if (!list) button.object().slot(slot::ctl::lCancel) = Value(true);
        QWidget* widget = w->widget();
        widget->setFocusPolicy(Qt::NoFocus);
        if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // The lookup button shows an ellipsis when its bitmap gave no icon, so it isn't left
            // blank.
            if (list) tool->setArrowType(Qt::DownArrow);
            else if (tool->icon().isNull()) tool->setText(QStringLiteral("\u2026"));
            tool->setAutoRaise(false);
        }
        QPalette pal = widget->palette();
        // The pair holds the text colour first and the background second.
        pal.setColor(QPalette::Button, header.second);
        pal.setColor(QPalette::Window, header.second);
        pal.setColor(QPalette::ButtonText, header.first);
        widget->setPalette(pal);
        widget->setAutoFillBackground(true);
        // Stays hidden until the grid places it on a cell.
        widget->hide();
        return button;
    };
    columnSlot(column, col::oBtnList) = make(true);
    columnSlot(column, col::oBtnElip) = make(false);
}

// ---- the class --------------------------------------------------------------------------------

namespace {

// Keeps nothing but the owning grid, on which gridOfColumn and so nearly all other methods depend.
// Returning self lets the call be chained.
void columnNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(col::oBrw) = a[1];
    a.ret(a.self());
}

// VarPut(xValue, lRefresh, nRow): the value into the grid's array at the
// row (the current one by default) and this column's position.
void columnVarPut(Args& a) {
    const Value column = a.self();
    GridControl* g = gridOfColumn(column);
    if (g == nullptr) return;
    // A reference, so the assignments below change the grid's own array and not a copy of it.
    const Value& rows = g->member(brw::aArrayData);
    const int pos = gridNumber(columnSlot(column, col::nColArray));
    const int row = argInt(a, 3, gridNumber(g->member(brw::nArrayAt)));
    // Row and position count from 1 and the arrays from 0: row 2 with nColArray 3 writes
    // items()[1], then element 2 of that row. When the array, the position or the row doesn't fit,
    // the value goes to the bEditValue block instead.
    if (rows.isArray() && pos > 0 && row >= 1 && row <= static_cast<int>(rows.array().size())) {
        Value& r = rows.array().items()[static_cast<std::size_t>(row - 1)];
        // A row that is itself an array takes the value at the column's position, and a position
        // past its end stores nothing. A row that is a plain value is replaced whole, by the first
        // column.
        if (r.isArray() && pos <= static_cast<int>(r.array().size())) r.array().items()[static_cast<std::size_t>(pos - 1)] = a[1];
        else if (!r.isArray() && pos == 1) r = a[1];
    } else if (columnSlot(column, col::bEditValue).isBlock()) {
        a.vm().eval(columnSlot(column, col::bEditValue), {a[1]});
    }
    if (a.logical(2)) {
        g->refreshCurrent();
        g->setFocus();
    }
}

void addBitmap(Args& a) {
    // Shared by the three methods for adding bitmaps. The result is the list's new length, which
    // is also the position, from 1, of the bitmap just added.
    Value& list = a.object().slot(col::aBitmaps);
    if (!list.isArray()) list = Value::newArray();
    if (a.has(1)) list.array().push(a[1]);
    a.ret(Value(static_cast<int>(list.array().size())));
}

// EXTRACTLINE(cText, @nPos): the next CR LF line from nPos (from 1).
void fnExtractLine(Args& a) {
    const std::string_view text = a.text(1);
    const Value& p = a[2];
    // A position that is missing, not a number or below 2 means the start of the text.
    std::size_t from = p.isNumber() && p.int64() > 1 ? static_cast<std::size_t>(p.int64() - 1) : 0;
    if (from >= text.size()) {
        // Past the end, the position is set to the length plus 1 and the line is empty, so a
        // caller can stop once the position passes the length.
        a.setRef(2, Value::integer(static_cast<std::int64_t>(text.size()) + 1));
        return a.ret(Value(""));
    }
    const std::size_t end = text.find("\r\n", from);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    // Sets the position just after the line break. In "AB", CR LF, "CD" the first call gives "AB"
    // and 5; the second gives "CD" and 7, one past the length of 6.
    a.setRef(2, Value::integer(static_cast<std::int64_t>(end == std::string_view::npos ? text.size() : end + 2) + 1));
    a.ret(Value(text.substr(from, stop - from)));
}

}  // namespace

void defineGridColumnClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TXBrwColumn");
    declareMembers(b, 0, col::names,
                   {{col::cHeader, Value("")}, {col::cFooter, Value("")}, {col::aBitmaps, Value::newArray()},
                    {col::nKey, Value(0)}, {col::nLen, Value(0)}, {col::cFunction, Value("")},
                    {col::cValid, Value("")}, {col::cWhen, Value("")}, {col::cAction, Value("")},
                    {col::cTotal, Value("")}, {col::cSayPicture, Value("")}, {col::cOrder, Value("")},
                    {col::lBmpGet, Value(false)}, {col::lSelectAll, Value(true)}, {col::lEraseBox, Value(false)},
                    {col::lButton, Value(false)}, {col::lOnPostEdit, Value(false)}, {col::lColor, Value(false)},
                    {col::lAutoList, Value(false)}, {col::lCustom, Value(false)}, {col::lAvg, Value(false)},
                    {col::lTotal, Value(false)}, {col::lHide, Value(false)}, {col::nEditType, Value(0)},
                    {col::nWidth, Value(0)}});
    b.method("New", &columnNew)
        .method("Edit", [](Args& a) { a.ret(Value(editColumn(a.vm(), a.self(), argInt(a, 1)))); })
        .method("PostEdit", [](Args& a) { postEdit(a.vm(), a.self(), a.arg(1), a.logical(2)); })
        .method("ShowBtnList", [](Args& a) { showBtnList(a.vm(), a.self()); })
        .method("RunBtnAction", [](Args& a) { runBtnAction(a.vm(), a.self()); })
        .method("SetKey", [](Args& a) {
            // The key can be changed alone: without a text, or with an empty one, the action set
            // earlier stays. A text is compiled as the body of a block that receives oGet, nKey
            // and oCol.
            a.object().slot(col::nKey) = Value(argInt(a, 1));
            if (a.isText(2) && !a.text(2).empty())
                a.object().slot(col::bKeyAction) = a.vm().compileBlock("{|oGet, nKey, oCol| " + std::string(a.text(2)) + "}");
        })
        .method("VarPut", &columnVarPut)
        .method("IsEdit", [](Args& a) {
            // Tells whether an edit could start now: the type isn't 0, and neither a get of type 1
            // nor a list of type 4 is open already.
            const int type = gridNumber(a.object().slot(col::nEditType));
            const bool open = (type == 1 && a.object().slot(col::oEditGet).isObject()) ||
                              (type == 4 && a.object().slot(col::oEditLbx).isObject());
            a.ret(Value(type != 0 && !open));
        })
        .method("KillGet", [](Args& a) { closeCellEditor(a.self()); })
        .method("Show", [](Args& a) {
            a.object().slot(col::lHide) = Value(false);
            if (GridControl* g = gridOfColumn(a.self())) g->refreshAll();
        })
        .method("Hide", [](Args& a) {
            a.object().slot(col::lHide) = Value(true);
            if (GridControl* g = gridOfColumn(a.self())) {
                // The current cell must lie on a shown column. Hiding one of five while the fifth
                // is current moves it to 4; with none left it stays at 1.
                const int shown = static_cast<int>(g->shownColumns().size());
                if (g->colSel() > shown) g->member(brw::nColSel) = Value(std::max(1, shown));
                g->refreshAll();
            }
        })
        .method("IsVisible", [](Args& a) { a.ret(Value(!gridFlag(a.object().slot(col::lHide)))); })
        .method("CreateButtons", [](Args& a) {
            createCellButtons(a.vm(), a.self());
            // The new buttons are hidden, so the grid has to place them.
            if (GridControl* g = gridOfColumn(a.self())) g->placeCellButtons(false);
            a.ret(Value(true));
        })
        .method("AddResource", &addBitmap)
        .method("AddBmpFile", &addBitmap)
        .method("AddBmpHandle", &addBitmap)
        .method("_nEditType", [](Args& a) {
            // The leading "_" makes this the assignment of nEditType from program code. Changing
            // the type rebuilds the buttons at once; writing the slot directly, as C++ code can,
            // doesn't.
            a.object().slot(col::nEditType) = Value(argInt(a, 1));
            if (GridControl* g = gridOfColumn(a.self()); g != nullptr && !g->destroyed()) {
                createCellButtons(a.vm(), a.self());
                g->refreshCurrent();
            }
            a.ret(a[1]);
        });
    reg.add("EDITGETKEYDOWN", [](Args& a) {
        // The object test comes first, so a call without a column gives false and no slot is read.
        a.ret(Value(a.isObject(1) && editorKeyDown(a.vm(), a[1], argInt(a, 2))));
    });
    reg.add("FONTHEIGHT", [](Args& a) {
        Window* w = windowFromValue(a.vm(), a[1]);
        // Without a window the height is that of the kit's default font.
        QFont f = w != nullptr ? w->effectiveFont() : defaultKitFont();
        a.ret(Value(QFontMetrics(f).height()));
    });
    reg.add("EXTRACTLINE", &fnExtractLine);
}

}  // namespace zx::kit
