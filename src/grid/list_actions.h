// The list window's buttons and what they run: the bar's rows with the
// user's table rights, RunAction, deleting the current row, the lookup
// protocol through which a get or a grid column picks a value, column
// totals, printing, the script programs it calls by name, and ZXLBX, the
// entry that menus and scripts call. (Column totals are ATOTALES of the
// common library.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/block.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

class ListDefinition;

// The right a button type adds to its when-condition ("" for none).
std::string rightOfButtonType(std::string_view type);

// A block over C++ code.
xbase::Value nativeBlock(xbase::Block::NativeBody body);

// A bar button's bitmap: a name in the bitmaps folder (one given with the
// folder is kept).
std::string barBitmap(xbase::Vm& vm, std::string_view name);

// A number key of a definition; the default when missing, empty or not a number.
int definitionNumber(const ListDefinition* d, std::string_view key, int otherwise);

// The saved find text handed to LBXRUNFIND, as a value.
void runSavedFind(xbase::Vm& vm, std::string_view text);

// Every created button of the list but the last defined one disabled (a
// list without rows).
void disableListButtons(xbase::Vm& vm, const xbase::Value& lbx);
// The list's NEW button (from 1); 0 when it has none.
std::int64_t listNewButton(const xbase::Value& lbx);

void registerListActions(xbase::Registry& reg);

}  // namespace zx::grid
