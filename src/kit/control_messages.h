// The program's additions to every control: the current control, the
// activity time, the message tool window under a control and the pop-up
// error box under it, and where a pop-up under a control goes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>
#include <QSize>

#include "xbase/value.h"

namespace zx::xbase {
class ClassBuilder;
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::kit {

class Control;
class Window;

// A new object of a kit class made by its New with the arguments.
xbase::Value newKitObject(xbase::Vm& vm, std::string_view className, std::span<const xbase::Value> args);

// Records the user's activity time (the common library's ZXGETTIME).
void recordActivity(xbase::Vm& vm);
// The current control: kept for GETCONTROL and in oZx:oControl.
void makeCurrentControl(xbase::Vm& vm, const xbase::Value& control);
xbase::Value currentControl(xbase::Vm& vm);
// The value-list entry "oControl" becomes the control.
void publishControl(xbase::Vm& vm, const xbase::Value& control);
// An entry of the common library's value list (VP), when it is there.
void setValueListEntry(xbase::Vm& vm, std::string_view name, const xbase::Value& value);

// The text cut into lines of at most `width` characters: a line breaks at
// its last blank within the width where it has one, else at the width,
// and at every line break of the text; blanks at a line's end go.
std::vector<std::string> memoLines(std::string_view text, std::size_t width);

// Ends the message tool windows of every control of the window.
void destroyToolMessages(Window& parent);
// Shows the message tool window under the control (row and column in the
// control's coordinates; default just below it) and answers its object.
xbase::Value showToolMessage(Control& control, std::string_view text, std::optional<int> row, std::optional<int> col);

// Where a pop-up of that size goes whose wanted top left corner is `below`
// (screen coordinates): moved left and up so that it stays on the screen.
QPoint adjustedPopupPosition(QPoint below, QSize popup, QSize screen);
// The same for a pop-up just under the control's lower left corner.
QPoint popupPositionUnder(Window& control, QSize popup);

// The pop-up error box under the control (modal; closes with "Ok").
void showErrorBox(Control& control, const xbase::Value& text, const xbase::Value& title, int width, int height);

void addControlMessages(xbase::ClassBuilder& b);
void registerControlFunctions(xbase::Registry& reg);

}  // namespace zx::kit
