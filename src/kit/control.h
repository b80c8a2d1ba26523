// The C++ side of a TControl: a window inside another one, placed by pixel
// in its parent's client area and listed in the parent's aControls (the tab
// order). A control created in a window that already has its widget shows
// at once; one created in a dialog that is not active yet waits for the
// dialog's activation.
//
// Controls bound to a value read and write it through a get/set block
// (bSetGet): evaluated without arguments it answers the value, with one it
// assigns it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "kit/text_units.h"
#include "kit/window.h"

namespace zx::xbase {
class Args;
}

namespace zx::kit {

// Where a control goes: position and size as the constructor got them.
struct Placement {
    double row = 0;
    double col = 0;
    int width = 0;   // pixels; 0: the class's default
    int height = 0;  // pixels; 0: the class's default
    bool pixel = false;
    UnitScale scale = kControlUnits;

    int top() const { return pixel ? static_cast<int>(row) : rowToPixels(row, scale); }
    int left() const { return pixel ? static_cast<int>(col) : colToPixels(col, scale); }
};

class Control : public Window {
public:
    Control(xbase::Vm& vm, const xbase::Value& self);

    bool isControl() const override { return true; }
    void link() override;

    // Puts the control into its parent: the widget goes into the parent's
    // client area at the placement, the object into aControls; linked and
    // shown at once when the parent has its window.
    void place(QWidget* widget, int top, int left, int width, int height);

    // The value of a get/set block member (NIL when it holds no block).
    xbase::Value blockGet(int blockSlot);
    // Assigns through the get/set block.
    void blockPut(int blockSlot, const xbase::Value& value);

    // The base of the control messages.
    xbase::Value keyDown(int key, int flags) override;
    // Shows cMsg in the message bar; leaving puts the bar's own text back.
    xbase::Value gotFocus(int otherHandle) override;
    xbase::Value lostFocus(int otherHandle) override;
    // The valid clause: passes when the parent's nLastKey is 0, else bValid
    // evaluated with the control (a value that is not false passes).
    virtual bool lValid();
    // A click (buttons) or a change of the value (check boxes, lists): the
    // action block, then the when clauses of the parent's controls.
    virtual xbase::Value click();
    // Runs the actions of a change made by the user: bChange with the
    // arguments, then the parent's when clauses.
    void changed(std::initializer_list<xbase::Value> args);

    // Ends the control: out of its parent's list, window destroyed.
    void end();

    // Whether an action the user started on this control (a click, a
    // choice) may run: the valid clauses pending from the focus change run
    // first, and a refusal since the mouse went down on it stops it.
    bool actionAllowed();

protected:
    bool onMouse(QMouseEvent& event) override;

private:
    int pressMark_ = -1;  // the parent's refusals when the mouse went down here
};

// Raises the kit's argument error (subsystem "ZXKIT") for the method being
// run: a control or piece with nowhere to go.
[[noreturn]] void raiseKitError(xbase::Args& a, int subCode, std::string_view description);

// The window a new control goes into: the one given, else the default
// window. Raises an error (and answers null) when there is none.
Window* controlParent(xbase::Args& a, const xbase::Value& given);

// A window's FROM/TO from arguments first..first+3 (text units unless in
// pixels; the bottom and right default as given) into its position members.
void setWindowRect(xbase::Object& o, const xbase::Args& a, int first, bool pixel, double defBottom, double defRight);

// Reading the constructors' arguments.
int argInt(const xbase::Args& a, int n, int otherwise = 0);
xbase::Value argBlock(const xbase::Args& a, int n);
// A colour argument: the number, else `otherwise`.
xbase::Value argColor(const xbase::Args& a, int n, const xbase::Value& otherwise);

// ReDefine of a control that comes from a dialog resource: New runs with
// `newCount` arguments, row and column 0 (the resource places it), each
// {to, from} putting the ReDefine argument `from` at New's argument index
// `to` (counted from 0) and each index of `setTrue` true (the pixel flag and
// the like); then nId takes the resource id (argument 1). Answers the control.
struct NewArgMove {
    std::size_t to;
    int from;
};
void reDefineThroughNew(xbase::Args& a, std::size_t newCount, std::initializer_list<NewArgMove> moves,
                        std::initializer_list<std::size_t> setTrue);

// A get/set block holding its own value (a control made without a
// variable): evaluated without arguments it answers the value, with one it
// keeps it.
xbase::Value holderBlock(xbase::Value initial);

// Sets the members every control has from its constructor's arguments.
void setControlMembers(xbase::Object& o, Window& parent, const Placement& p, int width, int height);

// The text an object shows for a value: texts as they are, numbers as
// STR trimmed, dates in the date format, logicals .T./.F., NIL empty.
std::string displayText(xbase::Vm& vm, const xbase::Value& value);


}  // namespace zx::kit
