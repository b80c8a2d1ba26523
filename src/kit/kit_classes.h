// The window kit as scripts see it: the kit classes registered as xBase
// classes under the kit's names (TWindow, TDialog, TControl, TSay, TGet,
// TMultiGet, TButton, TBtnBmp, TCheckBox, TRadMenu, TComboBox, TListBox,
// TMeter, TGroup, TFolder, TBitmap, TIcon, TFont, TBrush, TCursor, TTimer,
// TMdiFrame, TMdiClient, TMdiChild, TMenu, TMenuItem, TBar, TMsgBar,
// TMsgItem, TScrollBar, TScrWnd, TXBrowse, TXBrwColumn)
// and the kit's functions (the window registry, SETKEY, __KEYBOARD,
// SYSREFRESH, the cursors, the boxes and pickers), and the window-kit
// command header "zxwin.ch" for scripts' #include.
//
//     zx::xbase::Vm vm;
//     zx::kit::registerKitClasses(vm.registry());
//     vm.evalMacro("MsgInfo('Hola')");
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

#include "kit/window_registry.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}

namespace zx::kit {

// Registers every kit class and function in the registry, and makes the
// command header available to the preprocessor.
void registerKitClasses(xbase::Registry& reg);

// The text of the window-kit command header.
std::string_view windowKitHeader();
inline constexpr std::string_view kWindowKitHeaderName = "zxwin.ch";

// ---- helpers of the class declarations --------------------------------------------

// Declares data members in slot order; throws std::logic_error when a name
// does not land in the slot its table gives (the class hierarchy changed).
void declareMembers(xbase::ClassBuilder& builder, int firstSlot, std::span<const std::string_view> names,
                    std::initializer_list<std::pair<int, xbase::Value>> initial = {});

// The C++ side of Self as a given kind, or null.
template <class P>
P* peerAs(const xbase::Args& a) {
    return dynamic_cast<P*>(peerOf(a.self()));
}

// Each class's registration (in kit order).
void defineWindowClass(xbase::Registry& reg);
void defineDialogClass(xbase::Registry& reg);
void defineControlClass(xbase::Registry& reg);
void defineSayClass(xbase::Registry& reg);
void defineGetClass(xbase::Registry& reg);
void defineBmpGetClass(xbase::Registry& reg);
void defineLinkLabelClasses(xbase::Registry& reg);
void defineGetObjectClass(xbase::Registry& reg);
void defineMultiGetClass(xbase::Registry& reg);
void defineButtonClasses(xbase::Registry& reg);
void defineCheckBoxClass(xbase::Registry& reg);
void defineRadMenuClass(xbase::Registry& reg);
void defineListClasses(xbase::Registry& reg);
void defineMeterClass(xbase::Registry& reg);
void defineGroupClass(xbase::Registry& reg);
void defineFolderClass(xbase::Registry& reg);
void defineBitmapClasses(xbase::Registry& reg);
void defineGraphicClasses(xbase::Registry& reg);
void defineTimerClass(xbase::Registry& reg);
void defineMenuClasses(xbase::Registry& reg);
void defineMdiClasses(xbase::Registry& reg);
void defineBarClass(xbase::Registry& reg);
void defineMessageBarClasses(xbase::Registry& reg);
void defineScrollClasses(xbase::Registry& reg);
void defineGridColumnClass(xbase::Registry& reg);
void defineGridClass(xbase::Registry& reg);
void registerWindowFunctions(xbase::Registry& reg);
void registerBoxFunctions(xbase::Registry& reg);

// Ends every timer of the program (kit/timer.cpp).
void endAllTimers(xbase::Vm& vm);
// Forgets the menus being built (kit/menu_classes.cpp).
void clearMenuBuilding(xbase::Vm& vm);
// The innermost menu opened with MENU and not yet closed (NIL when none).
xbase::Value menuBeingBuilt(xbase::Vm& vm);
// Ends the timers of a window (the window is being destroyed).
void endTimersOf(const xbase::Object& window);
// The program back to the start: every window destroyed, every timer
// ended, no SETKEY bindings, no typed keys pending (tests between cases).
// The kit's state of a program (windows, timers, key bindings, menus being
// built) lives in its VM's extension slot and goes with the VM as well.
void resetKitState(xbase::Vm& vm);

}  // namespace zx::kit
