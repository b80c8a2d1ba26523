// The button bar from the button-bar table (oZx:cBotBar, "ZXBOTBAR" by
// default): the current user's buttons (CARGABOTBAR) and a bar filled
// with them (ZXBOTBAR).
//
// The button list has seven parallel columns: 1 module codes, 2 picture
// paths, 3 captions, 4 action blocks, 5 tooltips, 6 pictures (the path of
// a picture file that exists, else NIL), 7 condition blocks.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

// The active buttons of the user's button map (ZXUSUARIOS.OPE_MAPBAR, its
// buttons in ZXMAPBARCPO), or every active button when the user has no
// map or the map has no button; in code order.
xbase::Value loadButtonList(xbase::Vm& vm);

// Fills the bar: one bitmap button per entry of the module (or of "00");
// only the exit button while the allowed hours forbid the use (or
// oZx:lBotBar is false).
void fillButtonBar(xbase::Vm& vm, const xbase::Value& bar, std::string_view module, const xbase::Value& list, int width,
                   int height);

void registerButtonBarLoader(xbase::Registry& reg);

}  // namespace zx::shell
