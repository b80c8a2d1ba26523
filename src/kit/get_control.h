// The C++ side of a TGet: a one-line edit field bound to a value through
// its get/set block and edited by the xBase GET engine (kit/get_editor.h)
// under the field's picture.
//
// With the focus the field edits the engine's buffer: the engine takes the
// editing keys (KeyDown: arrows, Home, End, Delete, Insert; KeyChar: the
// characters, Backspace, Ctrl+Y, Ctrl+U), Up and Down move the focus to
// the previous and next control, Enter (as a KeyChar) to the next one.
// After each change the edited value goes back through the get/set block
// (an impossible date does not), so the variable follows the typing; ON
// CHANGE (bChange) runs before a character is typed and may refuse it with
// false; bPostKey runs after it. Without the focus the field shows the
// value through its picture.
//
// The valid check (lValid) refuses an impossible date and then asks
// bValid; like every control's, it passes without asking anything when the
// parent's nLastKey is 0.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "kit/control.h"
#include "kit/get_editor.h"

namespace zx::kit {

class GetControl : public Control {
public:
    GetControl(xbase::Vm& vm, const xbase::Value& self, QWidget* parentWidget);

    static GetControl* of(const xbase::Value& object);

    GetEditor& editor() { return editor_; }
    QLineEdit* edit() const { return edit_; }
    bool readOnly() const;

    // Reads the value through the get/set block and shows it.
    void refresh() override;
    // Assigns the edited value through the get/set block (not an
    // impossible date); false when nothing could be assigned.
    bool assign();
    // Puts a value into the variable and the field.
    void varPut(const xbase::Value& value);
    void setPicture(std::string_view picture);
    // Shows the engine's buffer, caret and selection in the widget.
    void showBuffer();

    xbase::Value keyDown(int key, int flags) override;
    xbase::Value keyChar(int key, int flags) override;
    xbase::Value gotFocus(int otherHandle) override;
    xbase::Value lostFocus(int otherHandle) override;
    bool lValid() override;

    // Clipboard and selection.
    void copy();
    void cut();
    void paste();
    void selectAll();
    void setSelection(int from, int to);
    bool hasSelection() const { return anchor_ >= 0 && anchor_ != editor_.pos(); }

    // The focus colours of a field made in code: on focus gain it becomes
    // oZx:oGetFocus and shows oZx:GET_nClrText on GET_nClrPane; on focus
    // loss it takes back the colours it had.
    void installFocusColours();
    void focusColoursOn();
    void focusColoursOff();
    // The Spanish edit menu at a point of the field (opened, not waited for).
    void openContextMenu(int row, int col);
    // The menu last opened by openContextMenu while it is open.
    static QMenu* openMenu();

protected:
    DialogKey dialogKeyOf(int) const override { return DialogKey::None; }
    bool onMouse(QMouseEvent& event) override;
    void beforeDestroy() override;
    void afterValidLeave() override;

private:
    bool typeCharacter(unsigned char c, int flags);
    bool deleteSelection();
    void afterChange(int key);
    void takeSelectionFromWidget();

    GetEditor editor_;
    QPointer<QLineEdit> edit_;
    int anchor_ = -1;  // selection anchor (buffer position), -1 when none
    // The colours taken back on focus loss.
    xbase::Value keptText_, keptPane_;
};

// A field holding a date that does not exist: a tone, a message naming
// the date, and the focus back in the field (the date stays to be mended).
void refuseBadDate(GetControl& field);

// The value a field without a variable edits: 50 blanks.
xbase::Value defaultGetValue();

// The get object of a field (its oGet, of class GET): the edit buffer, the
// caret and the assignment, as xBase programs reach them.
xbase::Value makeGetObject(xbase::Vm& vm, const xbase::Value& field);
// Parts the get object from its field (the field's window is gone).
void detachGetObject(const xbase::Value& get);

}  // namespace zx::kit
