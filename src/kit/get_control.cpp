/*
 * Carries window events and script calls on a TGet to a GetEditor and paints the outcome into a
 * QLineEdit. The engine's buffer and caret, together with anchor_, hold the state of the edit:
 * showBuffer writes the widget from them, and takeSelectionFromWidget reads the widget back after
 * mouse work. A typed character passes readOnly and bChange, goes to the engine, and ends in
 * afterChange, which stores the value, runs bPostKey and repaints. Script blocks run in the middle
 * of these steps and may destroy the field, which is why destroyed_ is tested along the way. In
 * getNew the object's slots must be filled before the GetControl is constructed, as the
 * constructor reads them.
 */
#include "kit/get_control.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMouseEvent>

#include "kit/control_messages.h"
#include "kit/date_format.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace get = slot::get;

namespace {

constexpr int kDefaultTextLength = 50;

// Works on the bare script object, since the constructor calls it while editor_ is still being
// initialised. A missing block or a nil result turns into 50 blanks, so such a field is edited as
// text.
Value valueOfField(xbase::Vm& vm, xbase::Object& o) {
    const Value block = o.slot(get::bSetGet);
    Value v = block.isBlock() ? vm.eval(block, {}) : Value();
    if (v.isNil()) v = defaultGetValue();
    return v;
}

// A slot that holds no text counts as an empty picture.
std::string pictureOf(xbase::Object& o) {
    const Value& p = o.slot(get::cPicture);
    return p.isText() ? std::string(p.text()) : std::string();
}

}  // namespace

Value defaultGetValue() { return Value(std::string(kDefaultTextLength, ' ')); }

// The message quotes the buffer as typed: in a day-month-year format, 31/02/2024 gives "La fecha
// 31/02/2024 no existe." The keep value holds the script object while the alert is up, and the
// field may be gone when it returns, so destroyed() is asked before the focus is moved.
void refuseBadDate(GetControl& field) {
    using namespace platform::literals;
    QApplication::beep();
    const Value keep = field.self();
    std::string text = "La fecha " + field.editor().buffer();
    text += " no existe. Escriba una fecha válida."_w;
    prompter().alert(text, "Fecha no válida"_w);
    if (!field.destroyed() && !field.hasFocus()) field.setFocus();
}

// Evaluates bSetGet and reads cPicture in the initialiser list, then lPassword, lReadOnly and
// nAlign in the body. Whoever creates the control must have set these slots by then; getNew does
// so.
GetControl::GetControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget)
    : Control(vm, self),
      editor_(valueOfField(vm, self.deref().object()), pictureOf(self.deref().object()),
              DateFormat::of(vm.settings())) {
    auto* e = new QLineEdit(parentWidget);
    e->setFocusPolicy(Qt::StrongFocus);
    // Keeps Qt's own edit menu from appearing; the RButtonDown method opens the field's menu
    // instead.
    e->setContextMenuPolicy(Qt::NoContextMenu);
    e->setTextMargins(1, 0, 1, 0);
    const Value& password = member(get::lPassword);
    if (password.isLogical() && password.logical()) e->setEchoMode(QLineEdit::Password);
    if (readOnly()) e->setReadOnly(true);
    // nAlign is 1 for right and 2 for centred; with another number or no number the widget keeps
    // its default alignment.
    const Value& align = member(get::nAlign);
    if (align.isNumber() && align.int64() == 1) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (align.isNumber() && align.int64() == 2) e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Has to come before showBuffer, which returns at once while edit_ is null.
    edit_ = e;
    showBuffer();
}

// Gives null when the object has no peer or when its peer is another kind of control.
GetControl* GetControl::of(const Value& object) { return dynamic_cast<GetControl*>(peerOf(object)); }

bool GetControl::readOnly() const {
    const Value& v = member(get::lReadOnly);
    return v.isLogical() && v.logical();
}

// The date format is renewed before the value is read, so the new text is built with the settings
// in force. The text to compare with is taken after that step: a mere change of date format does
// not count as another value and leaves the caret alone.
void GetControl::refresh() {
    editor_.setDateFormat(DateFormat::of(vm_->settings()));
    Value v = blockGet(get::bSetGet);
    if (v.isNil()) v = defaultGetValue();
    const std::string before = editor_.buffer();
    editor_.setValue(v);
    // Another value shown under the caret (a new record loaded while the
    // field has the focus) starts the field again from its first position,
    // as entering it does; the same value leaves the caret where it is.
    if (editor_.hasFocus() && editor_.buffer() != before) editor_.setFocus();
    // The anchor is a position in the old buffer and could mark the wrong characters in the new
    // one.
    anchor_ = -1;
    showBuffer();
}

// The engine first turns its buffer into a value, then that value goes through bSetGet. The
// engine's original() is not touched, so an undo can still return to the value the field had when
// the edit began.
bool GetControl::assign() {
    if (editor_.badDate()) return false;
    editor_.assign();
    blockPut(get::bSetGet, editor_.value());
    return true;
}

// The block receives the value as given, even nil, while the engine gets 50 blanks in place of
// nil. The variable is not read back, so a block that alters what it stores shows its own version
// at the next refresh.
void GetControl::varPut(const Value& value) {
    blockPut(get::bSetGet, value);
    editor_.setValue(value.deref().isNil() ? defaultGetValue() : value.deref());
    showBuffer();
}

// The engine rebuilds its buffer from its value, not from the typed text. What has not been
// assigned, such as an impossible date, is therefore lost, and the caret returns to the first
// editable place.
void GetControl::setPicture(std::string_view picture) {
    member(get::cPicture) = Value(picture);
    editor_.setPicture(picture);
    showBuffer();
}

// Engine positions count from the start of the buffer, widget positions from the start of the
// visible part, so scrollOffset is subtracted on the way out; takeSelectionFromWidget adds it on
// the way back. With the focus visibleText has already cut the scrolled part; without it the text
// is cut here from its beginning.
void GetControl::showBuffer() {
    if (!edit_) return;
    const bool focused = editor_.hasFocus();
    std::string text = focused ? editor_.visibleText() : editor_.buffer();
    if (!focused && editor_.picture().scrollWidth > 0)
        text = text.substr(0, static_cast<std::size_t>(editor_.visibleWidth()));
    // A hidden field shows a mark for each typed character only: the
    // blanks that pad its value are not given away.
    if (const Value& password = member(get::lPassword); password.isLogical() && password.logical())
        text.erase(text.find_last_not_of(' ') + 1);
    // An all-blank password arrives here as an empty text: find_last_not_of gives npos, and npos +
    // 1 wraps round to 0, so everything is erased.
    const QString shown = toQString(text);
    // QLineEdit::setText moves the cursor and drops the selection, so it is left out when the text
    // is the same.
    if (edit_->text() != shown) edit_->setText(shown);
    if (focused) {
        const int scroll = editor_.scrollOffset();
        // With scroll 5, buffer position 12 is widget position 7. The clamp matters where the
        // shown text is shorter than the buffer, as with a password stripped of its blanks.
        const int pos = std::clamp(editor_.pos() - scroll, 0, static_cast<int>(shown.size()));
        if (hasSelection()) {
            const int anchor = std::clamp(anchor_ - scroll, 0, static_cast<int>(shown.size()));
            // The length may be negative, and the widget's cursor ends at anchor plus length,
            // which is the engine's caret. Anchor 2 and caret 6 give (2, 4); anchor 6 and caret 2
            // give (6, -4), with the cursor at 2.
            edit_->setSelection(anchor, pos - anchor);
        } else {
            edit_->setCursorPosition(pos);
        }
    } else {
        edit_->setCursorPosition(0);
    }
    // Scripts count the caret from 1, the engine from 0.
    member(get::nPos) = Value(editor_.pos() + 1);
}

// ---- keys -----------------------------------------------------------------------------

Value GetControl::keyDown(int key, int flags) {
    // Holds the script object for the whole call, since the blocks evaluated below may drop other
    // references to it.
    const Value keep = self();
    Window* p = parent();
    // The function-key table of the product's scripts: the first entry for
    // the key runs with the field, then the key is handled as usual.
    const ZxSettings settings(*vm_);
    Value table = settings.get("aKeyFK");
    // A missing table is created empty and stored, so that scripts find an array to add their
    // entries to.
    if (table.isNil() && settings.exists()) {
        table = Value::newArray();
        settings.set("aKeyFK", table);
    }
    if (table.isArray()) {
        Value action;
        for (const Value& pair : table.array().items()) {
            // An entry is a pair of key code and block, with indexes counted from 1. Anything
            // shorter or of another type is passed over.
            if (!pair.isArray() || pair.array().size() < 2) continue;
            const Value& code = pair.array().at(1);
            if (code.isNumber() && code.int64() == key) {
                // The block is copied out and run after the loop has ended: it may change aKeyFK
                // itself, which would upset a loop still walking over the items.
                action = pair.array().at(2);
                break;
            }
        }
        if (action.isBlock()) {
            // The block can reach the field both as its argument and through oGet. It may also
            // close the window, in which case neither the field nor its parent is used again.
            settings.set("oGet", self());
            vm_->eval(action, {self()});
            if (destroyed_) return Value(0);
        }
    }
    // lValid passes unasked while the parent's last key is 0, so the key is recorded before Up or
    // Down tries to leave the field.
    if (p != nullptr) p->setLastKey(key);
    const bool shift = keyState().isDown(vk::kShift);
    const bool ctrl = keyState().isDown(vk::kControl);
    switch (key) {
        case vk::kUp:
        case vk::kDown:
            // With no other control to go to the focus stays, yet the key still counts as handled
            // and returns 1.
            if (p != nullptr && p->controls().size() > 1) p->goToControl(this, key == vk::kDown);
            return Value(1);
        case vk::kLeft:
        case vk::kRight:
        case vk::kHome:
        case vk::kEnd:
            if (!editor_.hasFocus()) break;
            // The first shifted move fixes the anchor at the caret and later ones leave it there:
            // from position 3, Shift+Right twice gives anchor 3 and caret 5. An unshifted move
            // drops the selection.
            if (shift) {
                if (anchor_ < 0) anchor_ = editor_.pos();
            } else {
                anchor_ = -1;
            }
            editor_.keyDown(key, ctrl, false);
            showBuffer();
            return Value(0);
        case vk::kDelete:
            if (!editor_.hasFocus()) break;
            // Shift+Delete cuts. This comes before the read-only test because cut makes that test
            // itself and still copies from a read-only field.
            if (shift) {
                cut();
                return Value(0);
            }
            if (readOnly()) return Value(0);
            if (member(slot::ctl::bChange).isBlock()) {
                const Value ok = vm_->eval(member(slot::ctl::bChange), {Value(key), Value(flags), self()});
                if (ok.isLogical() && !ok.logical()) return Value(0);
            }
            // A selection is deleted as a whole; without one, the character at the caret goes.
            if (!deleteSelection()) editor_.deleteChar();
            afterChange(key);
            return Value(0);
        case vk::kInsert:
            if (!editor_.hasFocus()) break;
            if (ctrl) copy();
            else if (shift) paste();
            else editor_.toggleInsert();
            return Value(0);
        default: break;
    }
    // Keys not dealt with above, and editing keys that arrive while the engine has no focus, go to
    // the TCONTROL class.
    return sendAs("TCONTROL", "KeyDown", {Value(key), Value(flags)});
}

// The window class's KeyChar is asked first: a logical false from it, or a field destroyed by it,
// ends the matter. Then come Enter and the control characters, then the engine's own editing
// codes, and last the printable characters.
Value GetControl::keyChar(int key, int flags) {
    const Value asked = sendAs("TWINDOW", "KeyChar", {Value(key), Value(flags)});
    if (destroyed_ || (asked.isLogical() && !asked.logical())) return Value(0);
    Window* p = parent();
    switch (key) {
        case 13:
            if (p != nullptr) p->goToControl(this, true);
            return Value(0);
        // Tab and Esc stop here, so they do not reach the engine as characters.
        case 9:
        case 27: return Value(0);
        // Ctrl with a letter arrives as the letter's place in the alphabet: A is 1, C is 3, V is
        // 22 and X is 24.
        case 1: selectAll(); return Value(0);
        case 3: copy(); return Value(0);
        case 22: paste(); return Value(0);
        case 24: cut(); return Value(0);
        default: break;
    }
    if (!editor_.hasFocus()) return Value(0);
    if (key == 8 || key == 25 || key == 21) {
        if (readOnly()) return Value(0);
        if (member(slot::ctl::bChange).isBlock()) {
            const Value ok = vm_->eval(member(slot::ctl::bChange), {Value(key), Value(flags), self()});
            // A logical false from bChange refuses the key; nil or a value of another type lets it
            // through.
            if (destroyed_ || (ok.isLogical() && !ok.logical())) return Value(0);
        }
        // Backspace over a selection removes just the selection. For the other two codes
        // deleteSelection is not called; the engine acts from the caret, and afterChange drops the
        // selection.
        if (key != 8 || !deleteSelection()) editor_.keyChar(static_cast<unsigned char>(key));
        afterChange(key);
        return Value(0);
    }
    // The engine takes one byte for each character, so codes above 255 are ignored.
    if (key >= 32 && key <= 255) typeCharacter(static_cast<unsigned char>(key), flags);
    return Value(0);
}

// Gives true when the engine took the character. It gives false for a read-only field, for a
// refusal by bChange, and when the picture does not allow the character.
bool GetControl::typeCharacter(unsigned char c, int flags) {
    if (readOnly()) return false;
    if (member(slot::ctl::bChange).isBlock()) {
        const Value ok = vm_->eval(member(slot::ctl::bChange), {Value(static_cast<int>(c)), Value(flags), self()});
        if (destroyed_ || (ok.isLogical() && !ok.logical())) return false;
    }
    // A character typed over a selection takes its place.
    bool taken;
    // In overwrite mode the character would replace the one that moved up behind the deleted
    // selection. In ABCDEF with BC selected, deleting leaves ADEF and X must give AXDEF, not AXEF;
    // so insert mode is switched on for this one character. In insert mode the selection has
    // already been deleted by this condition when the else branch runs.
    if (deleteSelection() && !editor_.insertMode()) {
        editor_.setInsertMode(true);
        taken = editor_.keyChar(c);
        editor_.setInsertMode(false);
    } else {
        taken = editor_.keyChar(c);
    }
    // Runs for a refused character too: a selection may already have been deleted, and bPostKey is
    // told of the key either way.
    afterChange(c);
    return taken;
}

// Gives false when nothing was selected, so that callers can fall back on a single character. It
// changes the buffer alone: the caller must go on to afterChange to store the value and repaint.
bool GetControl::deleteSelection() {
    if (!hasSelection()) {
        anchor_ = -1;
        return false;
    }
    // The range runs from the smaller position up to, but not including, the larger: anchor 6 and
    // caret 2 delete places 2 to 5. Both ends are read before the anchor is reset.
    const int from = std::min(anchor_, editor_.pos());
    const int to = std::max(anchor_, editor_.pos());
    anchor_ = -1;
    editor_.deleteRange(from, to);
    return true;
}

// The value is stored first, so bPostKey finds the variable up to date, and the repaint comes
// last, so it shows what the block may have changed. Storing runs a block as well, hence a
// destroyed_ test before each later step. An impossible date is refused by assign and stays in the
// buffer.
void GetControl::afterChange(int key) {
    anchor_ = -1;
    if (editor_.changed()) assign();
    if (!destroyed_ && member(get::bPostKey).isBlock()) vm_->eval(member(get::bPostKey), {self(), Value(key)});
    if (!destroyed_) showBuffer();
}

// ---- focus and valid --------------------------------------------------------------------

Value GetControl::gotFocus(int otherHandle) {
    // If the engine still has the focus, the user is coming back to an unfinished edit, such as a
    // date that lostFocus left in place. Reading the variable again would wipe out what was typed,
    // so that happens on a fresh entry alone.
    if (!editor_.hasFocus()) {
        editor_.setDateFormat(DateFormat::of(vm_->settings()));
        Value v = blockGet(get::bSetGet);
        editor_.setValue(v.isNil() ? defaultGetValue() : v);
        // Comes after setValue, because it saves the engine's value as the one to undo to and
        // builds the edit text from it.
        editor_.setFocus();
    }
    anchor_ = -1;
    showBuffer();
    return sendAs("TCONTROL", "GotFocus", {Value(otherHandle)});
}

Value GetControl::lostFocus(int otherHandle) {
    // An impossible date stays in the buffer for the valid check to refuse.
    if (editor_.hasFocus() && !editor_.badDate()) {
        // A field that was merely passed through writes nothing to the variable here.
        if (editor_.changed()) assign();
        editor_.killFocus();
    }
    // Done for an impossible date too: the selection goes while the engine keeps its focus and
    // buffer.
    anchor_ = -1;
    showBuffer();
    return sendAs("TCONTROL", "LostFocus", {Value(otherHandle)});
}

// The impossible date is refused before bValid runs, so the block is not asked about a variable
// that lacks the typed date. Without a bValid block the field passes; with one, a logical false
// alone refuses.
bool GetControl::lValid() {
    Window* p = parent();
    if (p != nullptr && p->lastKey() == 0) return true;
    publishControl(*vm_, self());
    if (editor_.badDate()) {
        refuseBadDate(*this);
        return false;
    }
    if (!member(win::bValid).isBlock()) return true;
    const Value keep = self();
    const Value r = vm_->eval(member(win::bValid), {self()});
    const bool ok = !(r.isLogical() && !r.logical());
    // Setting the last key to 0 makes a further check pass without running bValid again until
    // another key is recorded. The parent is fetched anew, as the block may have changed the
    // window.
    if (!ok && !destroyed_)
        if (Window* q = parent()) q->setLastKey(0);
    return ok;
}

// ---- focus colours and the edit menu -------------------------------------------------

void GetControl::installFocusColours() {
    // Kept at once, so that a focus loss arriving before the first gain gives back these same
    // colours.
    keptText_ = member(win::nClrText);
    keptPane_ = member(win::nClrPane);
    // The blocks live in slots of the script object and may outlast the control, so they hold a
    // QPointer, which turns null when the control is deleted, rather than a plain this.
    QPointer<GetControl> me(this);
    member(win::bGotFocus) = Value(xbase::Block::native([me](xbase::Vm&, std::span<const Value>) {
        if (me && !me->destroyed()) me->focusColoursOn();
        return Value();
    }));
    member(win::bLostFocus) = Value(xbase::Block::native([me](xbase::Vm&, std::span<const Value>) {
        if (me && !me->destroyed()) me->focusColoursOff();
        return Value();
    }));
}

// The field's own colours are read again on focus gain, so a colour that a script set in the
// meantime is the one given back.
void GetControl::focusColoursOn() {
    const ZxSettings settings(*vm_);
    settings.set("oGetFocus", self());
    keptText_ = member(win::nClrText);
    keptPane_ = member(win::nClrPane);
    member(win::nClrText) = settings.get("GET_nClrText", Value(0));
    // Colours are packed with red in the low byte: 243 + 250 * 256 + 200 * 65536 = 13171443.
    member(win::nClrPane) = settings.get("GET_nClrPane", Value(13171443));  // red 243, green 250, blue 200
    applyColors();
}

void GetControl::focusColoursOff() {
    // Both nil means that no colours were kept, and writing them back would blank the slots.
    if (keptText_.isNil() && keptPane_.isNil()) return;
    member(win::nClrText) = keptText_;
    member(win::nClrPane) = keptPane_;
    applyColors();
}

namespace {
// One pointer shared by all fields. The menu deletes itself on closing, which turns the QPointer
// null, and openMenu then gives null.
QPointer<QMenu> lastMenu;
}

QMenu* GetControl::openMenu() { return lastMenu.data(); }

// The entries are enabled for the state at the moment of opening. The menu works on the engine's
// caret and selection, so the field must have the focus first; if setFocus does not bring it, no
// menu appears.
void GetControl::openContextMenu(int row, int col) {
    if (!edit_) return;
    if (!hasFocus()) setFocus();
    if (!hasFocus()) return;
    // The user may have selected with the mouse, and the engine must know that range before the
    // entries are enabled.
    takeSelectionFromWidget();
    const bool ro = readOnly();
    const bool selected = hasSelection();
    QClipboard* clip = QGuiApplication::clipboard();
    const bool clipText = clip != nullptr && !clip->text().isEmpty();
    const std::string shown = editor_.buffer();
    // Text of the value held when the edit began. Undo is offered if the buffer now reads
    // differently.
    const std::string before = displayText(*vm_, editor_.original());
    auto* menu = new QMenu(edit_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<GetControl> me(this);
    // The chosen action runs after this function has returned, so the connected lambda holds
    // copies of me and action and checks that the field still exists.
    auto add = [&](const char* prompt, bool enabled, auto action) {
        QAction* act = menu->addAction(toQString(platform::utf8ToCp1252(prompt)));
        act->setEnabled(enabled);
        QObject::connect(act, &QAction::triggered, menu, [me, action] {
            if (me && !me->destroyed()) runGuarded("TGet", [&] { action(*me); });
        });
    };
    // varPut sends the old value to the variable at once. The engine's setFocus then starts a new
    // edit from it, with changed() false and the caret at the first editable place.
    add("&Deshacer", !ro && shown != before, [](GetControl& g) {
        g.varPut(g.editor().original());
        g.editor().setFocus();
        g.showBuffer();
    });
    menu->addSeparator();
    add("&Cortar", !ro && selected, [](GetControl& g) { g.cut(); });
    add("C&opiar", selected, [](GetControl& g) { g.copy(); });
    add("&Pegar", clipText && !ro, [](GetControl& g) {
        ZxSettings(g.vm()).set("oGetFocus", Value());
        g.paste();
    });
    add("&Borrar", !ro && selected, [](GetControl& g) {
        if (g.deleteSelection()) g.afterChange(vk::kDelete);
    });
    menu->addSeparator();
    add("&Seleccionar Todo", true, [](GetControl& g) { g.selectAll(); });
    lastMenu = menu;
    // popup returns at once. The menu's top lies 60 pixels above the clicked point: a click at row
    // 10 opens it at -50, above the field's upper edge.
    menu->popup(edit_->mapToGlobal(QPoint(col, row - 60)));
}

// The base class handles the event first and may lead to the field's destruction. The selection is
// taken over on release, when a drag has reached its final extent.
bool GetControl::onMouse(QMouseEvent& event) {
    const bool taken = Control::onMouse(event);
    if (!destroyed_ && event.type() == QEvent::MouseButtonRelease) takeSelectionFromWidget();
    return taken;
}

// Does nothing unless both engine and widget have the focus, since widget positions relate to the
// edit text and its scroll offset.
void GetControl::takeSelectionFromWidget() {
    if (!edit_ || !editor_.hasFocus() || !edit_->hasFocus()) return;
    const int scroll = editor_.scrollOffset();
    if (edit_->hasSelectedText()) {
        const int start = edit_->selectionStart() + scroll;
        const int end = start + static_cast<int>(edit_->selectedText().size());
        const int cursor = edit_->cursorPosition() + scroll;
        // The widget reports a range without a direction; its cursor shows which end moves. With
        // scroll 5, widget places 2 to 6 selected and the cursor at 2, start is 7 and end 11, so
        // the anchor is 11 and the caret 7.
        anchor_ = cursor == start ? end : start;
        editor_.setPos(cursor);
    } else {
        anchor_ = -1;
        // Never past what was typed: a click in the blanks after the text
        // (or anywhere in an empty field) puts the caret after the text.
        editor_.setPos(std::min(edit_->cursorPosition() + scroll, editor_.typedEnd()));
    }
    // The engine may have put the caret elsewhere than the click, for instance past a literal of
    // the picture, so the widget is set to match.
    showBuffer();
}

void GetControl::afterValidLeave() {
    // Left without a check (towards a cancel button): an impossible date
    // gives way to the value the field held.
    if (editor_.hasFocus() && !hasFocus()) {
        // The engine's killFocus tries to assign, which fails for an impossible date, and then
        // rebuilds the buffer from the value it still holds.
        editor_.killFocus();
        showBuffer();
    }
}

// Last chance to store an edit that has not been through lostFocus; an impossible date is dropped.
// The get object is parted from the field because scripts may go on holding it.
void GetControl::beforeDestroy() {
    if (editor_.hasFocus() && editor_.changed() && !editor_.badDate()) assign();
    detachGetObject(member(get::oGet));
}

// ---- clipboard and selection -------------------------------------------------------------

void GetControl::copy() {
    // A hidden field puts nothing on the clipboard. Elsewhere, with no selection, the whole buffer
    // is copied, padding blanks included.
    const Value& password = member(get::lPassword);
    if (password.isLogical() && password.logical()) return;
    std::string text;
    if (hasSelection()) {
        const int from = std::min(anchor_, editor_.pos());
        const int to = std::max(anchor_, editor_.pos());
        text = editor_.buffer().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    } else {
        text = editor_.buffer();
    }
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(toQString(text));
}

// Copying comes before the read-only test, so cutting from a read-only field still copies. With no
// selection the whole text is copied and nothing is deleted.
void GetControl::cut() {
    copy();
    if (readOnly() || !editor_.hasFocus()) return;
    if (deleteSelection()) afterChange(vk::kDelete);
}

void GetControl::paste() {
    if (readOnly() || !editor_.hasFocus()) return;
    ZxSettings(*vm_).set("oGetFocus", Value());
    QClipboard* clip = QGuiApplication::clipboard();
    if (clip == nullptr) return;
    std::string text = fromQString(clip->text());
    // The field has one line, so the text is cut at the first line break: "abc", a break and "def"
    // paste as "abc".
    const auto lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    deleteSelection();
    // Each character is typed through the engine and refused ones are skipped: 12-34 pasted into
    // an empty text field with picture 9999 gives 1234.
    editor_.typeText(text);
    afterChange(22);
}

// The anchor is the first editable place, not 0, so a leading literal of the picture stays outside
// the selection.
void GetControl::selectAll() {
    if (!editor_.hasFocus()) return;
    editor_.home();
    anchor_ = editor_.pos();
    editor_.setPos(static_cast<int>(editor_.buffer().size()));
    showBuffer();
}

// Positions count from 0. Both ends go through the engine's setPos, which moves on from a literal
// to the next editable place, so the anchor is read back rather than taken from the argument. If
// both ends land on the same place nothing is selected.
void GetControl::setSelection(int from, int to) {
    if (!editor_.hasFocus()) return;
    editor_.setPos(std::max(0, from));
    anchor_ = editor_.pos();
    editor_.setPos(std::max(0, to));
    if (anchor_ == editor_.pos()) anchor_ = -1;
    showBuffer();
}

// ---- the class --------------------------------------------------------------------------

namespace {

// TGet():New(nRow, nCol, bSetGet, oWnd, nWidth, nHeight, cPict, bValid,
//   nClrFore, nClrBack, oFont, lDesign, oCursor, lPixel, cMsg, lUpdate,
//   bWhen, lCenter, lRight, bChanged, lReadOnly, lPassword, lNoBorder,
//   nHelpId, lSpinner, bUp, bDown, bMin, bMax, cVarName)
void getNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[4]);
    if (parent == nullptr) return;
    if (a.isBlock(3)) {
        o.slot(get::bSetGet) = a[3];
    } else {
        // Without a variable the field edits a text of its own.
        o.slot(get::bSetGet) = holderBlock(defaultGetValue());
    }
    // From here to the constructor call the slots receive their values; the constructor reads
    // picture, alignment, read-only and password from them.
    o.slot(get::cPicture) = a.isText(7) ? a[7] : Value("");
    o.slot(win::bValid) = argBlock(a, 8);
    o.slot(win::nClrText) = argColor(a, 9, Value(0));
    o.slot(win::nClrPane) = argColor(a, 10, Value(16777215));
    o.slot(win::oFont) = a.isObject(11) ? a[11] : parent->member(win::oFont);
    o.slot(win::lDesign) = Value(a.logical(12));
    o.slot(win::oCursor) = a[13];
    o.slot(win::cMsg) = a.isText(15) ? a[15] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(16));
    o.slot(win::bWhen) = argBlock(a, 17);
    // Right alignment wins when both lRight and lCenter are given.
    o.slot(get::nAlign) = Value(a.logical(19) ? 1 : a.logical(18) ? 2 : 0);
    o.slot(slot::ctl::bChange) = argBlock(a, 20);
    o.slot(get::lReadOnly) = Value(a.logical(21));
    o.slot(get::lPassword) = Value(a.logical(22));
    o.slot(win::nHelpId) = Value(argInt(a, 24));
    o.slot(get::lSpinner) = Value(a.logical(25));
    o.slot(get::bUp) = argBlock(a, 26);
    o.slot(get::bDown) = argBlock(a, 27);
    o.slot(get::bMin) = argBlock(a, 28);
    o.slot(get::bMax) = argBlock(a, 29);
    o.slot(get::cVarName) = a.isText(30) ? a[30] : Value("");
    o.slot(get::bPostKey) = Value();

    Placement p{a.num(1), a.num(2), argInt(a, 5), argInt(a, 6), a.logical(14), kControlUnits};
    // The size may still be 0 here, so at least 1 is recorded; the real size is worked out below,
    // once the control can tell its font.
    setControlMembers(o, *parent, p, std::max(1, p.width), std::max(1, p.height));
    auto* g = new GetControl(a.vm(), a.self(), parent->clientWidget());
    const QFontMetrics metrics(g->effectiveFont());
    // Without a size: as wide as the text it shows, as high as the font
    // plus the frame.
    const int width = p.width > 0 ? p.width
                                  : std::max(16, metrics.horizontalAdvance(toQString(g->editor().buffer())) + 10);
    // A font 16 pixels high gives a field of 22. The width works alike: a text 350 pixels wide
    // gives 360, and an empty one the minimum of 16.
    const int height = p.height > 0 ? p.height : metrics.height() + 6;
    if (a.logical(23)) g->edit()->setFrame(false);
    o.slot(get::nClrDef) = o.slot(win::nClrPane);
    // Must follow the colour slots above, whose contents it keeps as the field's own colours.
    g->installFocusColours();
    o.slot(get::oGet) = makeGetObject(a.vm(), a.self());
    g->place(g->edit(), p.top(), p.left(), width, height);
    a.ret(a.self());
}

// TGet():ReDefine(nId, bSetGet, oWnd, nHelpId, cPict, bValid, nClrFore,
//   nClrBack, oFont, oCursor, cMsg, lUpdate, bWhen, bChanged, lReadOnly,
//   lSpinner, bUp, bDown, bMin, bMax): a field of a dialog template. The
// program has no templates: the field is made at the dialog's top left
// corner, for a layout to place.
void getReDefine(Args& a) {
    // The vector counts from 0 and a[] from 1, so args[n] is argument n + 1 of New: args[2] is
    // bSetGet and args[13] is lPixel. Places left unset stay nil; with no width or height, New
    // sizes the field by its text and font.
    std::vector<Value> args(30);
    args[2] = a[2];
    args[3] = a[3];
    args[6] = a[5];
    args[7] = a[6];
    args[8] = a[7];
    args[9] = a[8];
    args[10] = a[9];
    args[12] = a[10];
    args[13] = Value(true);
    args[14] = a[11];
    args[15] = a[12];
    args[16] = a[13];
    args[19] = a[14];
    args[20] = a[15];
    args[23] = a[4];
    args[24] = a[16];
    args[25] = a[17];
    args[26] = a[18];
    args[27] = a[19];
    args[28] = a[20];
    args[0] = Value(0);
    args[1] = Value(0);
    Value self = a.self();
    a.vm().send(self, "New", args);
    // New has no parameter for the id, so it is stored afterwards.
    a.object().slot(win::nId) = Value(argInt(a, 1));
    // A field of a dialog template keeps its own colours with the focus.
    a.object().slot(win::bGotFocus) = Value();
    a.object().slot(win::bLostFocus) = Value();
    a.ret(self);
}

// Null when the object has no GetControl behind it, which the methods below have to allow for.
GetControl* field(Args& a) { return peerAs<GetControl>(a); }

}  // namespace

void defineGetClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TGet", "TControl");
    declareMembers(b, slot::ctl::Count, get::names, {{get::lReadOnly, Value(false)}, {get::lPassword, Value(false)}});
    b.method("New", &getNew)
        .method("ReDefine", &getReDefine)
        .method("Refresh", [](Args& a) {
            if (GetControl* g = field(a)) g->refresh();
        })
        .method("VarGet", [](Args& a) {
            // With no control the block is evaluated directly, so the variable can still be read;
            // VarPut does the same for writing.
            if (GetControl* g = field(a)) return a.ret(g->blockGet(get::bSetGet));
            const Value block = a.object().slot(get::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        })
        .method("VarPut", [](Args& a) {
            if (GetControl* g = field(a)) return g->varPut(a[1]);
            const Value block = a.object().slot(get::bSetGet);
            if (block.isBlock()) a.vm().eval(block, {a[1]});
        })
        .method("cText", [](Args& a) {
            GetControl* g = field(a);
            if (g == nullptr) return;
            // A nil argument counts as a plain read. The result is the text in the buffer, not the
            // value with its own type.
            if (a.count() >= 1 && !a[1].isNil()) g->varPut(a[1]);
            a.ret(Value(g->editor().buffer()));
        })
        .method("GetText", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(Value(g->editor().buffer()));
        })
        .method("SetText", [](Args& a) {
            if (GetControl* g = field(a)) g->varPut(a[1]);
        })
        .method("Assign", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(Value(g->assign()));
        })
        .method("UnDo", [](Args& a) {
            if (GetControl* g = field(a)) {
                // undo clears changed(), so assign is called outright to send the original value
                // back to the variable.
                g->editor().undo();
                g->assign();
                g->showBuffer();
            }
        })
        .method("SetPos", [](Args& a) {
            if (GetControl* g = field(a)) {
                // The script counts from 1: SetPos(1) is engine place 0, and a missing argument
                // means the first place. SetSel, by contrast, passes its positions on unchanged,
                // counted from 0.
                g->editor().setPos(argInt(a, 1, 1) - 1);
                g->showBuffer();
            }
        })
        .method("SetSel", [](Args& a) {
            if (GetControl* g = field(a)) g->setSelection(argInt(a, 1), argInt(a, 2));
        })
        .method("SelectAll", [](Args& a) {
            if (GetControl* g = field(a)) g->selectAll();
        })
        .method("Copy", [](Args& a) {
            if (GetControl* g = field(a)) g->copy();
        })
        .method("Cut", [](Args& a) {
            if (GetControl* g = field(a)) g->cut();
        })
        .method("Paste", [](Args& a) {
            if (GetControl* g = field(a)) g->paste();
        })
        .method("lChanged", [](Args& a) {
            GetControl* g = field(a);
            a.ret(Value(g != nullptr && g->editor().changed()));
        })
        .method("_cPicture", [](Args& a) {
            // The slot is written even without a control, so the picture is there when one is
            // constructed.
            a.object().slot(get::cPicture) = a.isText(1) ? a[1] : Value("");
            if (GetControl* g = field(a)) g->setPicture(a.text(1));
            a.ret(a[1]);
        })
        .method("_lReadOnly", [](Args& a) {
            a.object().slot(get::lReadOnly) = Value(a.logical(1));
            // Both marks are needed: readOnly() reads the slot before an engine edit, and the
            // widget keeps a flag of its own.
            if (GetControl* g = field(a); g != nullptr && g->edit() != nullptr) g->edit()->setReadOnly(a.logical(1));
            a.ret(a[1]);
        })
        .method("lValid", [](Args& a) {
            GetControl* g = field(a);
            // Naming GetControl:: in this and the next four methods bypasses virtual dispatch, so
            // the message runs this class's C++ code directly. An object without a control counts
            // as valid.
            a.ret(Value(g == nullptr || g->GetControl::lValid()));
        })
        .method("KeyDown", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(g->GetControl::keyDown(argInt(a, 1), argInt(a, 2)));
        })
        .method("KeyChar", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(g->GetControl::keyChar(argInt(a, 1), argInt(a, 2)));
        })
        .method("GotFocus", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(g->GetControl::gotFocus(argInt(a, 1)));
        })
        .method("LostFocus", [](Args& a) {
            if (GetControl* g = field(a)) a.ret(g->GetControl::lostFocus(argInt(a, 1)));
        })
        .method("RButtonDown", [](Args& a) {
            // A block in bRClicked replaces the edit menu and its result is returned; it gets the
            // three arguments and the field.
            const Value block = a.object().slot(win::bRClicked);
            if (block.isBlock()) return a.ret(a.vm().eval(block, {a[1], a[2], a[3], a.self()}));
            if (GetControl* g = field(a)) g->openContextMenu(argInt(a, 1), argInt(a, 2));
            a.ret(Value(0));
        });
}

}  // namespace zx::kit
