#include "kit/menu_qt.h"

#include <algorithm>

#include <QApplication>
#include <QTimer>

#include "kit/event_guard.h"
#include "kit/framed_window.h"
#include "kit/graphic_objects.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/message_bar.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/win_color.h"
#include "kit/window_registry.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace mitm = slot::mitm;

namespace {


xbase::Object* objectOf(const Value& v) {
    const Value& d = v.deref();
    return d.isObject() ? &d.object() : nullptr;
}

const Value& slotOf(const Value& object, int index) {
    static const Value nil;
    xbase::Object* o = objectOf(object);
    if (o == nullptr || index < 0 || static_cast<std::size_t>(index) >= o->slotCount()) return nil;
    return o->slot(index);
}

bool isMenuItem(const Value& v) {
    xbase::Object* o = objectOf(v);
    return o != nullptr && o->slotCount() >= static_cast<std::size_t>(mitm::Count) &&
           o->cls().slotIndex("lSeparator") == mitm::lSeparator;
}

bool isMenu(const Value& v) {
    xbase::Object* o = objectOf(v);
    return o != nullptr && o->cls().slotIndex("aItems") == slot::menu::aItems &&
           o->slotCount() >= static_cast<std::size_t>(slot::menu::Count);
}

// The item's enabling block decides lActive (a result that is not .F.
// enables).
void checkItem(const Value& item) {
    xbase::Object* o = objectOf(item);
    if (o == nullptr) return;
    const Value when = o->slot(mitm::bWhen);
    if (!when.isBlock()) return;
    Value result;
    xbase::Vm& vm = o->cls().vm();
    const Value keep = item;
    if (runGuarded("bWhen", [&] { result = vm.eval(when, {keep}); })) o->slot(mitm::lActive) = Value(!isFalse(result));
}

void syncAction(QAction& action, const Value& item) {
    xbase::Object* o = objectOf(item);
    if (o == nullptr) return;
    const Value& prompt = o->slot(mitm::cPrompt);
    action.setText(prompt.isText() ? toQString(prompt.text()) : QString());
    action.setEnabled(!isFalse(o->slot(mitm::lActive)));
    const bool checked = isTrue(o->slot(mitm::lChecked));
    if (checked) action.setCheckable(true);
    action.setChecked(checked);
}

QIcon itemIcon(const Value& item) {
    for (int index : {mitm::cBmpFile, mitm::cResName}) {
        const Value& name = slotOf(item, index);
        if (!name.isText() || name.text().empty()) continue;
        const QPixmap picture = loadPicture(name.text());
        if (!picture.isNull()) return QIcon(picture);
    }
    return {};
}

void showItemMessage(Window* owner, const Value& item) {
    if (owner == nullptr || owner->destroyed()) return;
    const Value& message = slotOf(item, mitm::cMsg);
    showWindowMessage(*owner, message.isText() ? message.text() : std::string_view());
}

// An item that runs an action.
class ItemAction : public QAction {
public:
    ItemAction(const Value& item, Window* owner, QObject* parent) : QAction(parent), item_(item), owner_(owner) {
        QObject::connect(this, &QAction::triggered, this, [this] {
            const Value keep = item_;
            QPointer<ItemAction> alive(this);
            runMenuItem(keep, owner_);
            if (alive) syncAction(*alive, keep);
        });
        QObject::connect(this, &QAction::hovered, this, [this] { showItemMessage(owner_, item_); });
    }

private:
    Value item_;
    QPointer<Window> owner_;
};

QString colorName(const Value& v) {
    if (!v.isNumber() || !isColorNumber(v.num())) return {};
    return toQColor(v.num()).name();
}

void addColor(QString& css, const char* property, const Value& v) {
    const QString name = colorName(v);
    if (!name.isEmpty()) css += QStringLiteral("%1: %2; ").arg(QLatin1String(property), name);
}

}  // namespace

std::vector<Value> menuItems(const Value& menu) {
    std::vector<Value> out;
    const Value& items = slotOf(menu, slot::menu::aItems);
    if (!items.isArray()) return out;
    for (const Value& v : items.array().items())
        if (isMenuItem(v)) out.push_back(v.deref());
    return out;
}

void addMenuItems(QWidget& target, const Value& menu, const Value& look, Window* owner,
                  std::vector<QPointer<QMenu>>& subMenus, std::vector<std::pair<QPointer<QAction>, Value>>* entries) {
    for (const Value& item : menuItems(menu)) {
        xbase::Object& o = item.object();
        if (isTrue(o.slot(mitm::lSeparator))) {
            auto* separator = new QAction(&target);
            separator->setSeparator(true);
            target.addAction(separator);
            continue;
        }
        checkItem(item);
        QAction* action = nullptr;
        const Value sub = o.slot(mitm::oMenu);
        if (isMenu(sub)) {
            auto* popup = new ItemMenu(sub, item, owner, &target, look);
            subMenus.emplace_back(popup);
            action = popup->menuAction();
            QPointer<Window> who(owner);
            QObject::connect(action, &QAction::hovered, popup, [who, item] { showItemMessage(who, item); });
        } else {
            action = new ItemAction(item, owner, &target);
        }
        const QIcon icon = itemIcon(item);
        if (!icon.isNull()) action->setIcon(icon);
        syncAction(*action, item);
        target.addAction(action);
        if (entries != nullptr) entries->emplace_back(QPointer<QAction>(action), item);
    }
}

// ---- pop-ups --------------------------------------------------------------------------------

ItemMenu::ItemMenu(const Value& menu, const Value& item, Window* owner, QWidget* parent, const Value& look)
    : QMenu(parent), menu_(menu.deref()), item_(item.deref()), look_(look.isObject() ? look : menu.deref()), owner_(owner) {
    const Value& prompt = slotOf(item_, mitm::cPrompt);
    if (prompt.isText()) setTitle(toQString(prompt.text()));
    QObject::connect(this, &QMenu::aboutToShow, this, [this] {
        runGuarded("menu", [this] {
            refill();
            // The bar's own items are checked whenever one of its pop-ups opens.
            if (auto* bar = dynamic_cast<MenuBarWidget*>(parentWidget())) bar->checkItems();
        });
    });
    QObject::connect(this, &QMenu::aboutToHide, this, [this] {
        if (owner_ && !owner_->destroyed()) showWindowMessage(*owner_, {});
    });
}

void ItemMenu::refill() {
    if (source) {
        menu_ = source();
        if (!look_.isObject()) look_ = menu_;
    }
    clear();
    for (QPointer<QMenu>& m : subMenus_)
        if (m) m->deleteLater();
    subMenus_.clear();
    if (before) before(*this);
    if (menu_.isObject()) addMenuItems(*this, menu_, look_, owner_, subMenus_, nullptr);
    if (after) after(*this);
    if (look_.isObject()) applyMenuLook(*this, look_, false);
}

// ---- the bar --------------------------------------------------------------------------------

MenuBarWidget::MenuBarWidget(const Value& menu, Window* owner, QWidget* parent)
    : QMenuBar(parent), menu_(menu.deref()), owner_(owner) {
    setNativeMenuBar(false);
}

bool MenuBarWidget::ItemShape::operator==(const ItemShape& other) const {
    return objectOf(item) == objectOf(other.item) && objectOf(popup) == objectOf(other.popup) &&
           separator == other.separator && picture == other.picture;
}

namespace {

std::vector<MenuBarWidget::ItemShape> shapeOf(const Value& menu) {
    std::vector<MenuBarWidget::ItemShape> out;
    for (const Value& item : menuItems(menu)) {
        MenuBarWidget::ItemShape& s = out.emplace_back();
        s.item = item;
        s.separator = isTrue(slotOf(item, mitm::lSeparator));
        const Value& popup = slotOf(item, mitm::oMenu);
        if (isMenu(popup)) s.popup = popup.deref();
        for (int index : {mitm::cBmpFile, mitm::cResName}) {
            const Value& name = slotOf(item, index);
            if (name.isText()) s.picture.append(name.text()).push_back('\0');
        }
    }
    return out;
}

}  // namespace

void MenuBarWidget::refill() {
    std::vector<ItemShape> shape = shapeOf(menu_);
    if (!built_ || shape != shape_) {
        clear();
        for (QPointer<QMenu>& m : subMenus_)
            if (m) m->deleteLater();
        subMenus_.clear();
        entries_.clear();
        if (menu_.isObject()) addMenuItems(*this, menu_, menu_, owner_, subMenus_, &entries_);
        shape_ = std::move(shape);
        built_ = true;
        ++builds_;
    } else {
        checkItems();
    }
    applyMenuLook(*this, menu_, true);
    if (afterRefill) afterRefill(*this);
}

void MenuBarWidget::checkItems() {
    for (auto& [action, item] : entries_) {
        if (!action) continue;
        checkItem(item);
        if (action) syncAction(*action, item);
    }
}

std::vector<ItemMenu*> MenuBarWidget::popups() const {
    std::vector<ItemMenu*> out;
    for (const QPointer<QMenu>& m : subMenus_)
        if (auto* popup = dynamic_cast<ItemMenu*>(m.data())) out.push_back(popup);
    return out;
}

// ---- running and looking --------------------------------------------------------------------

void runMenuItem(const Value& item, Window* owner) {
    xbase::Object* o = objectOf(item);
    if (o == nullptr || isFalse(o->slot(mitm::lActive))) return;
    OperationGuard guard("menu");
    if (!guard) return;
    const Value keep = item;
    const Value action = o->slot(mitm::bAction);
    xbase::Vm& vm = o->cls().vm();
    if (action.isBlock()) runGuarded("menu", [&] { vm.eval(action, {keep}); });
    // The window's bar shows the state the action left.
    if (owner != nullptr && !owner->destroyed())
        if (Window* bar = peerOf(owner->member(slot::win::oBar)); bar != nullptr && !bar->destroyed())
            runGuarded("bWhen", [bar] { bar->evaluateWhens(); });
}

void applyMenuLook(QWidget& widget, const Value& menu, bool isBar) {
    namespace m = slot::menu;
    if (!isMenu(menu)) return;
    QString css;
    if (isBar) {
        QString bar;
        addColor(bar, "background-color", slotOf(menu, m::nClrPane));
        addColor(bar, "color", slotOf(menu, m::nClrText));
        const Value& height = slotOf(menu, m::nHeight);
        if (height.isNumber() && height.num() > 0) bar += QStringLiteral("min-height: %1px; ").arg(height.int64());
        QString selected;
        addColor(selected, "background-color", slotOf(menu, m::nClrSelPane));
        addColor(selected, "color", slotOf(menu, m::nClrSelText));
        css = QStringLiteral("QMenuBar { %1} QMenuBar::item { background: transparent; padding: 2px 8px; } "
                             "QMenuBar::item:selected { %2} QMenuBar::item:disabled { color: #808080; }")
                  .arg(bar, selected);
    } else {
        QString popup;
        addColor(popup, "background-color", slotOf(menu, m::nClrItemPane));
        addColor(popup, "color", slotOf(menu, m::nClrItemText));
        popup += isTrue(slotOf(menu, m::l3D)) ? QStringLiteral("border: 2px outset #c0c0c0; ")
                                              : QStringLiteral("border: 1px solid #808080; ");
        QString selected;
        addColor(selected, "background-color", slotOf(menu, m::nClrItemSelPane));
        addColor(selected, "color", slotOf(menu, m::nClrItemSelText));
        css = QStringLiteral("QMenu { %1} QMenu::item { padding: 4px 24px 4px 24px; } QMenu::item:selected { %2} "
                             "QMenu::item:disabled { color: #808080; } "
                             "QMenu::separator { height: 1px; background: #a0a0a0; margin: 3px 6px; }")
                  .arg(popup, selected);
    }
    if (widget.styleSheet() != css) widget.setStyleSheet(css);
}

void execPopupMenu(const Value& menu, Window* owner, const QPoint& globalPos) {
    QPointer<ItemMenu> popup = new ItemMenu(menu, Value(), owner, nullptr);
    {
        ModalLoopScope scope;
        popup->exec(globalPos);
    }
    if (popup) popup->deleteLater();
}

namespace {

struct MenuRefresh {
    bool pending = false;   // a refresh is queued
    bool deferred = false;  // a change came while a menu was being put together
    int assemblies = 0;
};

MenuRefresh& menuRefresh() {
    static MenuRefresh state;
    return state;
}

}  // namespace

void menuChanged() {
    MenuRefresh& state = menuRefresh();
    if (state.assemblies > 0) {
        state.deferred = true;
        return;
    }
    if (state.pending || QCoreApplication::instance() == nullptr) return;
    state.pending = true;
    QTimer::singleShot(0, [] {
        MenuRefresh& now = menuRefresh();
        now.pending = false;
        if (now.assemblies > 0) {
            now.deferred = true;
            return;
        }
        // The frames of every program running here (no program is at hand
        // when the change is shown), each once however many widgets it has.
        std::vector<QPointer<Window>> frames;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* framed = dynamic_cast<FramedWindow*>(windowOfWidget(widget));
                framed != nullptr && !framed->destroyed() &&
                std::find(frames.begin(), frames.end(), framed) == frames.end())
                frames.emplace_back(framed);
        for (const QPointer<Window>& w : frames)
            if (auto* framed = dynamic_cast<FramedWindow*>(w.data()); framed != nullptr && !framed->destroyed())
                framed->refreshMenu();
    });
}

MenuAssembly::MenuAssembly() { ++menuRefresh().assemblies; }

MenuAssembly::~MenuAssembly() {
    MenuRefresh& state = menuRefresh();
    if (--state.assemblies > 0 || !state.deferred) return;
    state.deferred = false;
    menuChanged();
}

}  // namespace zx::kit
