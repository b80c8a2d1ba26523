#include "forms/design_menu.h"

#include <utility>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "kit/event_guard.h"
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

// Fills the Qt menu; a triggered entry is noted in `chosen`.
void fill(QMenu& qmenu, const Menu& menu, const MenuEntry*& chosen) {
    for (const MenuEntry& e : menu) {
        if (!e.items.empty()) {
            QMenu* sub = qmenu.addMenu(kit::toQString(e.prompt));
            sub->setEnabled(e.enabled);
            fill(*sub, e.items, chosen);
            continue;
        }
        QAction* action = qmenu.addAction(kit::toQString(e.prompt));
        action->setEnabled(e.enabled);
        QObject::connect(action, &QAction::triggered, &qmenu, [&chosen, &e] { chosen = &e; });
    }
}

// The entry runs once the menu is closed, outside its event loop.
void showWithQt(const Menu& menu, kit::Window*, QPoint at) {
    QMenu qmenu;
    const MenuEntry* chosen = nullptr;
    fill(qmenu, menu, chosen);
    {
        kit::ModalLoopScope scope;
        qmenu.exec(at);
    }
    if (chosen != nullptr && chosen->action) chosen->action();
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
