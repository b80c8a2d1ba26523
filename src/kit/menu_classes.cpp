// TMenu and TMenuItem as scripts see them, and the functions the menu
// commands become: MENUBEGIN (MENU), MENUADDITEM (MENUITEM, SEPARATOR) and
// MENUEND (ENDMENU).
//
// Menus are built as the program walks its rows: MENU opens a menu; a
// MENU inside an open one opens the pop-up of the last item added; each
// ENDMENU closes the innermost. The outermost ENDMENU answers the menu,
// and for a system menu (REDEFINE SYSMENU) gives its items to the window.
//
// The look of a menu is its members: the bar's height and colours, the
// pop-ups' colours and a raised border (l3D). They start as the program's
// menus look: a bar 27 pixels high, black text, selected entries on
// 12644350; pop-ups on RGB 225, 225, 240 with the selected entry in
// 8388608 on 12644350.
#include <QCursor>

#include "kit/control.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/menu_building.h"
#include "kit/kit_slots.h"
#include "kit/menu_qt.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;
namespace mn = slot::menu;
namespace mitm = slot::mitm;

namespace {

// The menus being built, innermost last, each with the call depth that
// opened it.
struct OpenMenu {
    Value menu;
    int depth = 0;
};

struct MenuBuilding {
    std::vector<OpenMenu> stack;
};

std::vector<OpenMenu>& buildStack(xbase::Vm& vm) { return vm.extension<MenuBuilding>().stack; }

Value newObject(xbase::Vm& vm, std::string_view className) {
    xbase::Class* cls = vm.registry().findClass(className);
    return cls != nullptr ? Value(cls->instantiate()) : Value();
}

void markSeparator(xbase::Object& item) {
    item.slot(mitm::lSeparator) = Value(true);
    item.slot(mitm::cPrompt) = Value("");
}

[[noreturn]] void menuError(Args& a, std::string_view text) { raiseKitError(a, 6002, text); }

void addItem(xbase::Object& menu, const Value& item, int at = 0) {
    Value& list = menu.slot(mn::aItems);
    if (!list.isArray()) list = Value::newArray();
    auto& items = list.array().items();
    if (at >= 1 && static_cast<std::size_t>(at) <= items.size()) items.insert(items.begin() + (at - 1), item);
    else items.push_back(item);
}

// MENUBEGIN(lPopup, lSysMenu, oWnd): a new menu; inside an open one it is
// the pop-up of the last item added.
void menuBegin(Args& a) {
    Value menu = newObject(a.vm(), "TMENU");
    xbase::Object& o = menu.object();
    const bool sysMenu = a.logical(2);
    o.slot(mn::lPopup) = Value(a.logical(1));
    o.slot(mn::lSysMenu) = Value(sysMenu);
    if (a.isObject(3)) o.slot(mn::oWnd) = a[3];
    auto& stack = buildStack(a.vm());
    // A menu opened by a call that has ended without closing it (an error
    // cut the building short) holds nothing more: it is let go.
    while (!stack.empty() && stack.back().depth > a.vm().depth()) stack.pop_back();
    if (!stack.empty() && !sysMenu) {
        o.slot(mn::lPopup) = Value(true);
        const Value& items = stack.back().menu.object().slot(mn::aItems);
        if (items.isArray() && items.array().size() > 0) {
            Value& last = items.array().at(items.array().size());
            if (last.isObject() && last.object().slotCount() > mitm::oMenu && last.object().slot(mitm::oMenu).isNil())
                last.object().slot(mitm::oMenu) = menu;
        }
    }
    stack.push_back({menu, a.vm().depth()});
    a.ret(menu);
}

// MENUADDITEM(cPrompt, cMsg, lChecked, lActive, bAction, cBmpFile,
//   cResName, oMenu, bBlock, nVKState, nVirtKey, lHelp, nHelpId, bWhen,
//   lBreak): an item of the innermost open menu; without a prompt a
//   separator.
void menuAddItem(Args& a) {
    auto& stack = buildStack(a.vm());
    if (stack.empty()) menuError(a, "No hay un menú abierto para el elemento"_w);
    Value item = newObject(a.vm(), "TMENUITEM");
    xbase::Object& o = item.object();
    if (!a.isText(1) && a.count() <= 1) {
        markSeparator(o);
    } else {
        o.slot(mitm::cPrompt) = a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1]));
    }
    o.slot(mitm::cMsg) = a.isText(2) ? a[2] : Value("");
    o.slot(mitm::lChecked) = Value(a.logical(3));
    o.slot(mitm::lActive) = Value(a.logical(4, true));
    o.slot(mitm::bAction) = a.isBlock(9) ? a[9] : argBlock(a, 5);
    if (a.isText(6)) o.slot(mitm::cBmpFile) = a[6];
    if (a.isText(7)) o.slot(mitm::cResName) = a[7];
    if (a.isObject(8)) o.slot(mitm::oMenu) = a[8];
    o.slot(mitm::nHelpId) = Value(argInt(a, 13));
    o.slot(mitm::bWhen) = argBlock(a, 14);
    addItem(stack.back().menu.object(), item);
    a.ret(item);
}

// MENUEND(): closes the innermost open menu and answers it.
void menuEnd(Args& a) {
    auto& stack = buildStack(a.vm());
    if (stack.empty()) return;
    Value menu = stack.back().menu;
    stack.pop_back();
    xbase::Object& o = menu.object();
    if (o.slot(mn::lSysMenu).logical()) {
        // The items of a window's system menu.
        if (Window* w = peerOf(o.slot(mn::oWnd)); w != nullptr && !w->destroyed()) w->member(slot::win::oSysMenu) = menu;
        else if (o.slot(mn::oWnd).isObject()) o.slot(mn::oWnd).object().slot(slot::win::oSysMenu) = menu;
    }
    a.ret(menu);
}

// TMenu():New(lPopup, oWnd)
void menuNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(mn::lPopup) = Value(a.logical(1));
    if (a.isObject(2)) o.slot(mn::oWnd) = a[2];
    if (!o.slot(mn::aItems).isArray()) o.slot(mn::aItems) = Value::newArray();
    a.ret(a.self());
}

// Activate(nRow, nCol, oWnd): a context menu at the point of the window's
// client area (the pointer's place without a point).
void menuActivate(Args& a) {
    Window* owner = a.isObject(3) ? peerOf(a[3]) : peerOf(a.object().slot(mn::oWnd));
    if (owner == nullptr) owner = peerOf(defaultWindow(a.vm()));
    QPoint at = QCursor::pos();
    if (a.isNumber(1) && a.isNumber(2) && owner != nullptr && owner->clientWidget() != nullptr)
        at = owner->clientWidget()->mapToGlobal(QPoint(argInt(a, 2), argInt(a, 1)));
    if (a.isObject(3)) a.object().slot(mn::oWnd) = a[3];
    execPopupMenu(a.self(), owner, at);
    // The menu keeps no window once it closed.
    a.object().slot(mn::oWnd) = Value();
}

void itemSet(Args& a, int slot, const Value& v) {
    a.object().slot(slot) = v;
    menuChanged();
}

}  // namespace

void defineMenuClasses(xbase::Registry& reg) {
    auto menu = reg.defineClass("TMenu");
    declareMembers(menu, 0, mn::names,
                   {{mn::lPopup, Value(false)},
                    {mn::lSysMenu, Value(false)},
                    {mn::nHeight, Value(27)},
                    {mn::l3D, Value(true)},
                    {mn::nClrText, Value(0)},
                    {mn::nClrSelText, Value(0)},
                    {mn::nClrSelPane, Value(12644350)},
                    {mn::nClrItemText, Value(0)},
                    {mn::nClrItemPane, Value(static_cast<double>(rgb(225, 225, 240)))},
                    {mn::nClrItemSelText, Value(8388608)},
                    {mn::nClrItemSelPane, Value(12644350)}});
    menu.method("New", &menuNew)
        .method("Add", [](Args& a) {
            if (a.isObject(1)) addItem(a.object(), a[1], argInt(a, 2));
            menuChanged();
            a.ret(a[1]);
        })
        .method("Insert", [](Args& a) {
            if (a.isObject(1)) addItem(a.object(), a[1], std::max(1, argInt(a, 2, 1)));
            menuChanged();
            a.ret(a[1]);
        })
        .method("Del", [](Args& a) {
            Value& list = a.object().slot(mn::aItems);
            if (list.isArray() && a.isObject(1)) {
                const xbase::Object* target = &a[1].object();
                std::erase_if(list.array().items(), [&](const Value& v) { return v.isObject() && &v.object() == target; });
            }
            menuChanged();
        })
        .method("DelItems", [](Args& a) {
            a.object().slot(mn::aItems) = Value::newArray();
            menuChanged();
        })
        .method("nCount", [](Args& a) {
            const Value& list = a.object().slot(mn::aItems);
            a.ret(Value(list.isArray() ? static_cast<int>(list.array().size()) : 0));
        })
        // GetMenuItem(nId | cPrompt): the item with that id or prompt, in
        // this menu or its pop-ups.
        .method("GetMenuItem", [](Args& a) {
            std::vector<Value> pending{a.self()};
            while (!pending.empty()) {
                const Value m = pending.back();
                pending.pop_back();
                for (const Value& item : menuItems(m)) {
                    xbase::Object& o = item.object();
                    if (a.isNumber(1) && o.slot(mitm::nId).isNumber() && o.slot(mitm::nId).int64() == a.integer(1))
                        return a.ret(item);
                    if (a.isText(1) && o.slot(mitm::cPrompt).isText() && o.slot(mitm::cPrompt).text() == a.text(1))
                        return a.ret(item);
                    if (o.slot(mitm::oMenu).isObject()) pending.push_back(o.slot(mitm::oMenu));
                }
            }
        })
        .method("Activate", &menuActivate)
        .method("Refresh", [](Args&) { menuChanged(); })
        .method("End", [](Args& a) {
            // Its window lets it go; the items (and their blocks) are dropped.
            xbase::Object& o = a.object();
            if (Window* w = peerOf(o.slot(mn::oWnd)); w != nullptr && !w->destroyed()) {
                Value& current = w->member(slot::win::oMenu);
                if (current.isObject() && &current.object() == &o) {
                    if (auto* framed = dynamic_cast<FramedWindow*>(w)) framed->setMenu(Value());
                    else current = Value();
                }
            }
            o.slot(mn::aItems) = Value::newArray();
            o.slot(mn::oWnd) = Value();
            a.ret(Value(true));
        });

    auto item = reg.defineClass("TMenuItem");
    declareMembers(item, 0, mitm::names,
                   {{mitm::cPrompt, Value("")},
                    {mitm::cMsg, Value("")},
                    {mitm::lChecked, Value(false)},
                    {mitm::lActive, Value(true)},
                    {mitm::lSeparator, Value(false)},
                    {mitm::nId, Value(0)},
                    {mitm::nHelpId, Value(0)}});
    // TMenuItem():New(cPrompt, cMsg, lChecked, lActive, bAction, cBmpFile,
    //   cResName, oMenu, bWhen)
    item.method("New", [](Args& a) {
            xbase::Object& o = a.object();
            if (a.isText(1)) o.slot(mitm::cPrompt) = a[1];
            if (a.isText(2)) o.slot(mitm::cMsg) = a[2];
            o.slot(mitm::lChecked) = Value(a.logical(3));
            o.slot(mitm::lActive) = Value(a.logical(4, true));
            o.slot(mitm::bAction) = argBlock(a, 5);
            if (a.isText(6)) o.slot(mitm::cBmpFile) = a[6];
            if (a.isText(7)) o.slot(mitm::cResName) = a[7];
            if (a.isObject(8)) o.slot(mitm::oMenu) = a[8];
            o.slot(mitm::bWhen) = argBlock(a, 9);
            a.ret(a.self());
        })
        .method("Enable", [](Args& a) { itemSet(a, mitm::lActive, Value(true)); })
        .method("Disable", [](Args& a) { itemSet(a, mitm::lActive, Value(false)); })
        .method("SetCheck", [](Args& a) { itemSet(a, mitm::lChecked, Value(a.logical(1, true))); })
        .method("SetPrompt", [](Args& a) {
            itemSet(a, mitm::cPrompt, a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1])));
        })
        .method("SetMessage", [](Args& a) { a.object().slot(mitm::cMsg) = a.isText(1) ? a[1] : Value(""); })
        .method("Click", [](Args& a) { runMenuItem(a.self(), nullptr); });

    reg.add("MENUBEGIN", &menuBegin);
    reg.add("MENUADDITEM", &menuAddItem);
    reg.add("MENUEND", &menuEnd);
}

void clearMenuBuilding(xbase::Vm& vm) { buildStack(vm).clear(); }

Value newMenu(xbase::Vm& vm, bool popup) {
    Value menu = newObject(vm, "TMENU");
    menu.object().slot(mn::lPopup) = Value(popup);
    menu.object().slot(mn::aItems) = Value::newArray();
    return menu;
}

Value appendMenuItem(xbase::Vm& vm, const Value& menu, const MenuItemFields& fields) {
    Value item = newObject(vm, "TMENUITEM");
    xbase::Object& o = item.object();
    o.slot(mitm::cPrompt) = Value(fields.prompt);
    o.slot(mitm::cMsg) = Value(fields.message);
    o.slot(mitm::bAction) = fields.action;
    o.slot(mitm::bWhen) = fields.when;
    o.slot(mitm::lActive) = Value(fields.active);
    if (!fields.picture.empty()) o.slot(mitm::cBmpFile) = Value(fields.picture);
    if (fields.popup.isObject()) o.slot(mitm::oMenu) = fields.popup;
    addItem(menu.object(), item);
    return item;
}

void appendMenuSeparator(xbase::Vm& vm, const Value& menu) {
    Value item = newObject(vm, "TMENUITEM");
    markSeparator(item.object());
    addItem(menu.object(), item);
}

Value menuBeingBuilt(xbase::Vm& vm) {
    auto& stack = buildStack(vm);
    while (!stack.empty() && stack.back().depth > vm.depth()) stack.pop_back();
    return stack.empty() ? Value() : stack.back().menu;
}

}  // namespace zx::kit
