// LEERMENU: the entries of one menu (module and kind) from the menu table
// (oZx:cMenu, "ZXMENU" by default), as the menu list of thirteen parallel
// columns:
//   1 caption with its hot key   2 {}   3 action block   4 block yielding .T.
//   5 {}   6 help   7 enabled (.T.)   8 audit code ("" when MNU_AUDITA is "N")
//   9 module   10 help   11 condition block   12 picture file   13 entry kind
//
// An entry's code is MNU_MODULO + MNU_VERTIC + MNU_HORIZO. Kind "A" gives
// one entry per module (its first by MNU_HORIZO), the others one entry
// per MNU_CODIGO (its first by MNU_HORIZO), ordered by MNU_HORIZO.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::shell {

enum MenuColumn : int {
    kMenuCaption = 1,
    kMenuAction = 3,
    kMenuTrue = 4,
    kMenuHelp = 6,
    kMenuEnabled = 7,
    kMenuAudit = 8,
    kMenuModule = 9,
    kMenuCondition = 11,
    kMenuPicture = 12,
    kMenuKind = 13,
    kMenuColumns = 13
};

// Entry kinds.
inline constexpr int kEntrySubmenu = 2;
inline constexpr int kEntrySeparatorAfter = 4;

// The captions with hot keys: a caption holding "&" stays as it is (its
// letters are not recorded); otherwise the first character of the trimmed
// caption whose upper-case form no earlier caption took (the blank counts
// as taken) becomes the hot key.
std::vector<std::string> captionsWithHotKeys(const std::vector<std::string>& captions);

// The menu list of that module and kind.
xbase::Value readMenu(xbase::Vm& vm, std::string_view module, std::string_view kind);

// The number of entries of a menu list.
std::size_t menuListSize(const xbase::Value& list);
// Column `column` of entry `entry` (both from 1).
xbase::Value menuListCell(const xbase::Value& list, int column, std::size_t entry);

void registerMenuReader(xbase::Registry& reg);

}  // namespace zx::shell
