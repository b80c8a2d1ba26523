// Qt menus made from the kit's menu objects (TMenu and its TMenuItem
// items).
//
// A menu bar or pop-up is filled from its TMenu each time it opens, so the
// program may add, remove, rename, check or enable items at any time. When
// a pop-up opens, each of its items with an enabling block (bWhen) runs it
// and the result becomes lActive (a result that is not .F. enables); the
// bar's own items are checked likewise whenever one of its pop-ups opens.
// The message of the item under the pointer (cMsg) shows in the message
// bar of the menu's window. Choosing an item runs its action block
// (bAction) with the item, inside the callback guard; a choice made while
// pending messages are being processed does not start. Prompts keep their
// "&" hot keys and a tab before the shortcut text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "kit/window.h"
#include "xbase/value.h"

namespace zx::kit {

class MenuBarWidget;

// A pop-up of a TMenu (or the pop-up an item opens).
class ItemMenu : public QMenu {
public:
    // `item`: the TMenuItem that opens it (NIL for a context menu).
    ItemMenu(const xbase::Value& menu, const xbase::Value& item, Window* owner, QWidget* parent,
             const xbase::Value& look = {});

    const xbase::Value& menuObject() const { return menu_; }
    const xbase::Value& itemObject() const { return item_; }
    // Fills it again from the menu object, running the enabling blocks.
    void refill();
    // Where the menu object comes from when it may change (a window's
    // system menu items); empty keeps the one given.
    std::function<xbase::Value()> source;
    // Entries added before and after the items each time it fills (the
    // window's own entries of a system menu, the list of MDI children).
    std::function<void(QMenu&)> before;
    std::function<void(QMenu&)> after;

private:
    xbase::Value menu_;
    xbase::Value item_;
    xbase::Value look_;
    QPointer<Window> owner_;
    std::vector<QPointer<QMenu>> subMenus_;
};

// The menu bar of a window, from its TMenu.
//
// Building a bar's entries makes Qt measure every text again, so the bar
// is built anew only when its own items changed (an item added, taken away
// or replaced, a pop-up or picture swapped); otherwise a refill brings the
// entries it has up to date (prompt, enabled, checked) and keeps its
// pop-ups, which fill themselves when they open.
class MenuBarWidget : public QMenuBar {
public:
    MenuBarWidget(const xbase::Value& menu, Window* owner, QWidget* parent);

    const xbase::Value& menuObject() const { return menu_; }
    void refill();
    // Runs the enabling blocks of the bar's own items.
    void checkItems();
    // The bar's pop-ups, left to right.
    std::vector<ItemMenu*> popups() const;
    std::function<void(MenuBarWidget&)> afterRefill;
    // How many times the entries were made anew since the bar was created.
    int buildCount() const { return builds_; }

    // What the bar's entries were made from: each item with what decides
    // the kind of its entry.
    struct ItemShape {
        xbase::Value item;
        xbase::Value popup;
        bool separator = false;
        std::string picture;
        bool operator==(const ItemShape& other) const;
    };

private:
    xbase::Value menu_;
    QPointer<Window> owner_;
    std::vector<QPointer<QMenu>> subMenus_;
    std::vector<std::pair<QPointer<QAction>, xbase::Value>> entries_;
    std::vector<ItemShape> shape_;
    bool built_ = false;
    int builds_ = 0;
};

// The items of a TMenu (TMenuItem objects), in order.
std::vector<xbase::Value> menuItems(const xbase::Value& menu);
// Adds the items of a TMenu to a Qt menu (their pop-ups fill themselves).
// `look`: the menu whose colours the pop-ups take.
void addMenuItems(QWidget& target, const xbase::Value& menu, const xbase::Value& look, Window* owner,
                  std::vector<QPointer<QMenu>>& subMenus, std::vector<std::pair<QPointer<QAction>, xbase::Value>>* entries);
// Runs an item as a choice of the user.
void runMenuItem(const xbase::Value& item, Window* owner);
// Colours and height of the menu's look (its members) on a bar or pop-up.
void applyMenuLook(QWidget& widget, const xbase::Value& menu, bool isBar);
// Runs a TMenu as a context menu at a screen point; answers once it closed.
void execPopupMenu(const xbase::Value& menu, Window* owner, const QPoint& globalPos);
// A menu or one of its items changed: the menu bars are brought up to date
// once the current event is over (pop-ups fill themselves when they open).
void menuChanged();

// While one lives, a menu is being put together: the bars wait for it to
// be complete rather than show the half-made menu (and measure it).
class MenuAssembly {
public:
    MenuAssembly();
    ~MenuAssembly();
    MenuAssembly(const MenuAssembly&) = delete;
    MenuAssembly& operator=(const MenuAssembly&) = delete;
};

}  // namespace zx::kit
