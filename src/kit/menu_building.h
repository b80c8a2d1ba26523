// Menus built from C++ code (menus read from tables): an empty menu bar or
// pop-up, and items appended to it, as MENU/MENUITEM make them for scripts.
#pragma once

#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

xbase::Value newMenu(xbase::Vm& vm, bool popup);

struct MenuItemFields {
    std::string prompt;
    std::string message;
    xbase::Value action;
    xbase::Value when;
    std::string picture;  // bitmap file; none when empty
    xbase::Value popup;   // the item's pop-up menu, or NIL
    bool active = true;
};
xbase::Value appendMenuItem(xbase::Vm& vm, const xbase::Value& menu, const MenuItemFields& fields);
void appendMenuSeparator(xbase::Vm& vm, const xbase::Value& menu);

}  // namespace zx::kit
