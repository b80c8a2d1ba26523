// The list window's life around its window: the blocks its window and
// grid run (window set-up, moving, resizing, focus, closing) and the
// script programs they call, where the window stands (full height, full
// width, maximised) and the window's focus handling.
#pragma once

#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// The grid's resize runs LBXRESIZED (list window, window, grid).
void wireGridHooks(xbase::Vm& vm, const xbase::Value& lbx);

// The list's start block: with an empty cursor, the NEW button's action
// when it may run, else the "Tabla Vacia" notice; every created button but
// the last is disabled. Nothing for a list with rows.
void prepareListStart(xbase::Vm& vm, const xbase::Value& lbx);

// The window's own blocks before it is shown: its set-up step, moves and
// mouse-down (MDI), focus and the valid step that closes the list.
void setListWindowBlocks(xbase::Vm& vm, const xbase::Value& lbx);

// The window's set-up step (run once, when it is first shown).
void runListWindowInit(xbase::Vm& vm, const xbase::Value& lbx);

// Places an MDI or top-level list window by LFULLHIGHT and LFULLWIDHT;
// answers how it is shown ("MAXIMIZED" with LFULLSIZE, else "NORMAL").
std::string placeListWindow(xbase::Vm& vm, const xbase::Value& lbx);

// GotFocus and the default valid block (LBXSAVEPAR).
void registerListHooks(xbase::Registry& reg);

}  // namespace zx::grid
