// The main frame's menu bar built from the menu lists (BUILDMENU), the
// entries of one list added to a pop-up (HACERMENU), and the "Ventana"
// (ADDMDI) and "Ayuda" (ADDHELP) pop-ups.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// Builds the window's menu bar for the module, sets it on the window and
// answers it (a TMenu).
xbase::Value buildMenu(xbase::Vm& vm, const xbase::Value& window, std::string_view module);

// The plain menu bar (oZx:lMenuXP false): an edit pop-up, the product's
// additions (MENUMORVALENT), the menu lists' pop-ups, the kit's window
// pop-up and "&Cerrar".
xbase::Value buildOldMenu(xbase::Vm& vm, const xbase::Value& window, std::string_view module);

// The menu bar with the single entry "&Salir...." (running the script
// ZXFIN), set on the window; answers it.
xbase::Value exitOnlyMenu(xbase::Vm& vm, const xbase::Value& window);

// Adds the entries of a menu list to a TMenu: a kind-2 entry opens a pop-up
// holding every later entry of the list, a kind-4 entry is followed by a
// separator; the others get their condition and action blocks.
void addMenuList(xbase::Vm& vm, const xbase::Value& menu, const xbase::Value& list);

// The "Ventana" pop-up acting on the frame's MDI children.
void addWindowPopup(xbase::Vm& vm, const xbase::Value& menu, const xbase::Value& frame);
// The "Ayuda" pop-up: the help entries of oZx:aMenuHlp, the web, mail and
// about entries.
void addHelpPopup(xbase::Vm& vm, const xbase::Value& menu, const xbase::Value& aboutCaption, const xbase::Value& name);

void registerMenuBuilder(xbase::Registry& reg);

}  // namespace zx::shell
