#include "forms/design_menu.h"

#include <map>
#include <utility>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/window.h"
#include "platform/codec.h"

namespace zx::forms {

namespace {

MenuRunner& runnerSlot() {
    static MenuRunner runner;
    return runner;
}

void fill(QMenu& qmenu, const Menu& menu, std::map<QAction*, const MenuEntry*>& actions) {
    for (const MenuEntry& e : menu) {
        if (!e.items.empty()) {
            QMenu* sub = qmenu.addMenu(kit::toQString(e.prompt));
            sub->setEnabled(e.enabled);
            fill(*sub, e.items, actions);
            continue;
        }
        QAction* action = qmenu.addAction(kit::toQString(e.prompt));
        action->setEnabled(e.enabled);
        actions[action] = &e;
    }
}

void showWithQt(const Menu& menu, kit::Window*, QPoint at) {
    QMenu qmenu;
    std::map<QAction*, const MenuEntry*> actions;
    fill(qmenu, menu, actions);
    QAction* chosen = qmenu.exec(at);
    auto it = actions.find(chosen);
    if (it != actions.end() && it->second->action) it->second->action();
}

std::string plain(std::string_view prompt) {
    std::string out;
    for (char c : prompt)
        if (c != '&') out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return platform::cp1252Upper(out);
}

}  // namespace

void runMenu(const Menu& menu, kit::Window* owner, QPoint at) {
    const MenuRunner runner = runnerSlot();
    kit::runGuarded("design menu", [&] {
        if (runner) runner(menu, owner, at);
        else showWithQt(menu, owner, at);
    });
}

MenuRunner setMenuRunner(MenuRunner runner) { return std::exchange(runnerSlot(), std::move(runner)); }

const MenuEntry* findEntry(const Menu& menu, const std::vector<std::string_view>& path) {
    const Menu* level = &menu;
    const MenuEntry* found = nullptr;
    for (std::string_view step : path) {
        found = nullptr;
        for (const MenuEntry& e : *level)
            if (plain(e.prompt) == plain(step)) {
                found = &e;
                break;
            }
        if (found == nullptr) return nullptr;
        level = &found->items;
    }
    return found;
}

}  // namespace zx::forms
