// The run-time form designer: a window's controls dragged, sized, coloured
// and re-fonted by the user, and its layout saved back into the layout file
// (forms/layout_runtime.h).
//
// In design mode each control takes the mouse: dragging it moves it, the
// bottom-right corner (kHandle pixels) sizes it, the right button opens its
// design menu. The window's own right-click menu (installed by
// CHANGEMENU) turns design mode on and off, colours the window, restores
// the saved layout and reaches the product's design scripts. Every change
// marks the window changed, so closing the form saves the layout.
#pragma once

#include <string>
#include <string_view>

#include "forms/design_menu.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}
namespace zx::kit {
class Window;
}

namespace zx::forms {

inline constexpr int kHandle = 6;

// DLGDESING: design mode on or off for the window's controls.
void designWindow(xbase::Vm& vm, kit::Window& window, bool topLevel, bool on, const xbase::Value& form);
// One control's design mode: its mouse and right-click menu.
void designControl(kit::Window& control, bool on);
// Whether a control is in design mode now.
bool inDesign(const kit::Window& control);

// MENUOPCTION's entries for a control (the window: its container).
Menu controlMenu(xbase::Vm& vm, kit::Window& control);
// PUTITEM: the entries of a folder page in the window's design menu
// (its design on or off, its control list, its inspector).
Menu pageItems(xbase::Vm& vm, kit::Window& page, int number, const std::string& prompt, const xbase::Value& form);
// CHANGEMENU's entries for a form's window.
Menu windowMenu(xbase::Vm& vm, kit::Window* mdiWindow, kit::Window& dialog, std::string_view file,
                const xbase::Value& form);
// CHANGEMENU: makes that menu the window's right-click menu.
void installWindowMenu(xbase::Vm& vm, kit::Window* mdiWindow, kit::Window& dialog, std::string_view file,
                       const xbase::Value& form);
// Shows the window's design menu at a point of its client area, as a right
// click there does.
void openWindowMenu(kit::Window& dialog, QPoint at);

// SELCONTROL: the control chosen from the window's list is handed to the
// sizing script; with `moveAll` the script that moves all controls runs.
void selectControl(xbase::Vm& vm, kit::Window& window, const xbase::Value& form, bool moveAll);
// PAINTDLG: the window, its pages and its controls take a colour.
void paintWindow(xbase::Vm& vm, kit::Window& window, double color, bool ownColorFlag);
// PAINTOBJECT: shows a control's new look (a folder's pages take its colours).
void paintObject(kit::Window& control);
// A design change made on a control: its windows are marked changed.
void markChanged(kit::Window& control);

}  // namespace zx::forms
