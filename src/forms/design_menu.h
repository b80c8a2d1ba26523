// The designer's menus: entries made in C++ and shown as a pop-up. The
// program shows them with Qt; tests install a runner that picks an entry by
// its prompt, so every menu of the designer can be answered.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPoint>

namespace zx::kit {
class Window;
}

namespace zx::forms {

struct MenuEntry {
    MenuEntry(std::string text, std::function<void()> run, bool on = true)
        : prompt(std::move(text)), action(std::move(run)), enabled(on) {}
    // An entry that opens a submenu.
    static MenuEntry sub(std::string text, std::vector<MenuEntry> entries) {
        MenuEntry e(std::move(text), {});
        e.items = std::move(entries);
        return e;
    }

    std::string prompt;  // Windows-1252, "&" marks the hot key
    std::function<void()> action;
    std::vector<MenuEntry> items;  // a submenu when not empty
    bool enabled = true;
};
using Menu = std::vector<MenuEntry>;

// Shows the menu at a screen point and runs the entry chosen (after the
// menu closed, inside the callback guard).
using MenuRunner = std::function<void(const Menu& menu, kit::Window* owner, QPoint at)>;
void runMenu(const Menu& menu, kit::Window* owner, QPoint at);
// Installs a runner; an empty one goes back to Qt's pop-up. Answers the previous one.
MenuRunner setMenuRunner(MenuRunner runner);

// The entry reached by prompts ("&" and trailing blanks not compared),
// one per level; null when there is none.
const MenuEntry* findEntry(const Menu& menu, const std::vector<std::string_view>& path);

}  // namespace zx::forms
