#include "shell/menu_builder.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include "common/frame_title.h"
#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "common/value_list.h"
#include "db/class_support.h"
#include "db/mysql_connection.h"
#include "db/mysql_handles.h"
#include "db/program_handles.h"
#include "kit/framed_window.h"
#include "kit/kit_classes.h"
#include "kit/menu_building.h"
#include "kit/kit_slots.h"
#include "kit/menu_qt.h"
#include "kit/set_key.h"
#include "kit/virtual_key.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "shell/allowed_hours.h"
#include "shell/menu_reader.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace platform::literals;
using xbase::Args;
using xbase::Value;
namespace mn = kit::slot::menu;
namespace mitm = kit::slot::mitm;

namespace {


// The wait cursor while the menus are read and built.
class MenuWaitCursor {
public:
    MenuWaitCursor() : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~MenuWaitCursor() {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    MenuWaitCursor(const MenuWaitCursor&) = delete;
    MenuWaitCursor& operator=(const MenuWaitCursor&) = delete;

private:
    bool shown_;
};

// A native server connection whose session was lost during a query
// (error 2013) is connected again before the menus read the tables; the
// frame's title says so meanwhile.
constexpr unsigned kLostDuringQuery = 2013;
void reconnectLostServer(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    const Value con = s.get("oMySqlCon");
    if (!con.isObject()) return;
    const Value handle = db::memberOf(vm, con, "hConnect");
    if (!handle.isNumber()) return;
    const db::MysqlConnection* c = db::mysqlHandles(vm).connection(handle.int64());
    if (c == nullptr || c->errorNumber() != kLostDuringQuery) return;
    common::setFrameTitle(vm, common::mi(vm, "Reconectando Servidor", 660));
    xbase::sendQuietly(vm, con, "ReConnect");
}

// Alt+M opens the macros pop-up of the frame's bar (the bar's first entry)
// while it is enabled.
void bindMacrosKey(const Value& window) {
    auto* framed = dynamic_cast<kit::FramedWindow*>(kit::peerOf(window));
    if (framed == nullptr || framed->destroyed() || framed->widget() == nullptr) return;
    QWidget* top = framed->widget();
    if (top->findChild<QShortcut*>("zxMacrosKey", Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_M), top);
    key->setObjectName("zxMacrosKey");
    QObject::connect(key, &QShortcut::activated, top, [top = QPointer<QWidget>(top)] {
        if (!top) return;
        QMenuBar* bar = top->findChild<QMenuBar*>();
        if (bar == nullptr || bar->actions().isEmpty()) return;
        QAction* macros = bar->actions().front();
        if (macros->isEnabled() && macros->menu() != nullptr) bar->setActiveAction(macros);
    });
}

// A block running a script program with fixed arguments.
Value scriptBlock(std::string program, std::vector<Value> args = {}) {
    return Value(xbase::Block::native(
        [program, args](xbase::Vm& vm, std::span<const Value>) {
            return common::runScriptHook(vm, program, std::span<const Value>(args.data(), args.size())).value;
        },
        "{|| EJECUTAR(\"" + program + "\")}"));
}

std::string settingText(const kit::ZxSettings& s, std::string_view member, std::string_view otherwise = {}) {
    const Value v = s.get(member);
    return v.isText() ? std::string(v.text()) : std::string(otherwise);
}

// The menu-look members of the settings object on the bar.
void applyLook(const kit::ZxSettings& s, const Value& menu) {
    const std::pair<const char*, int> look[] = {{"nMenuHeight", mn::nHeight},
                                                {"lMenu3D", mn::l3D},
                                                {"nMenuMainClrText", mn::nClrText},
                                                {"nMenuMainClrPane", mn::nClrPane},
                                                {"nMenuMainSelText", mn::nClrSelText},
                                                {"nMenuMainSelPane", mn::nClrSelPane},
                                                {"nMenuItemClrText", mn::nClrItemText},
                                                {"nMenuItemClrPane", mn::nClrItemPane},
                                                {"nMenuItemSelText", mn::nClrItemSelText},
                                                {"nMenuItemSelPane", mn::nClrItemSelPane},
                                                {"nMenuBoxClrText", mn::nClrBoxText}};
    for (const auto& [member, slot] : look)
        if (const Value v = s.get(member); !v.isNil()) menu.object().slot(slot) = v;
}

void addExitItem(xbase::Vm& vm, const Value& menu, const kit::ZxSettings& s) {
    kit::appendMenuItem(vm, menu,
            {settingText(s, "cMenu10", "S&alir"), common::mi(vm, "Salir de ", 661) + settingText(s, "cZxSys"),
             scriptBlock("ZXFIN"), Value(), settingText(s, "cBmpSalir"), Value(), true});
}

void setWindowMenu(const Value& window, const Value& menu) {
    if (window.isObject()) menu.object().slot(mn::oWnd) = window;
    if (auto* framed = dynamic_cast<kit::FramedWindow*>(kit::peerOf(window)); framed != nullptr && !framed->destroyed())
        framed->setMenu(menu);
    else if (window.isObject())
        window.object().slot(kit::slot::win::oMenu) = menu;
}

Value targetWindow(xbase::Vm& vm, const Value& given) {
    if (given.isObject()) return given;
    if (kit::Window* w = kit::mainWindow(vm)) return w->self();
    return kit::ZxSettings(vm).get("oWnd");
}

bool listEmpty(const Value& list) { return menuListSize(list) == 0; }

struct MenuSource {
    const char* member;
    const char* module;  // "00", or nullptr for the module asked
    const char* kind;
};
constexpr MenuSource kLists[] = {{"aMenuMac", "00", "M"},    {"aMenuApl", "00", "A"},    {"aMenuFil", nullptr, "F"},
                                 {"aMenuTra", nullptr, "T"}, {"aMenuCon", nullptr, "C"}, {"aMenuInf", nullptr, "I"},
                                 {"aMenuPro", nullptr, "P"}, {"aMenuOtr", nullptr, "O"}};

struct Popup {
    const char* caption;
    const char* defaultCaption;
    const char* list;
    const char* picture;
};
constexpr Popup kPopups[] = {{"cMenu01", "M&acros", "aMenuMac", "cBmpMacros"},
                             {"cMenu02", "A&plicaciones", "aMenuApl", "cBmpAplicaciones"},
                             {"cMenu03", "F&icheros", "aMenuFil", "cBmpFicheros"},
                             {"cMenu04", "T&ransacciones", "aMenuTra", "cBmpTransacciones"},
                             {"cMenuCon", "Consultas", "aMenuCon", ""},
                             {"cMenu05", "I&nformes", "aMenuInf", "cBmpInformes"},
                             {"cMenu06", "P&rocesos", "aMenuPro", "cBmpInformes"},
                             {"cMenu07", "O&tros", "aMenuOtr", "cBmpOtros"}};

Value oneItemMenu(xbase::Vm& vm, const Value& window) {
    Value menu = kit::newMenu(vm, false);
    kit::appendMenuItem(vm, menu, {"&Salir....", "", scriptBlock("ZXFIN"), Value(), "", Value(), true});
    setWindowMenu(window, menu);
    return menu;
}

// ---- script functions ---------------------------------------------------------------

void fnBuildMenu(Args& a) {
    const kit::ZxSettings s(a.vm());
    const std::string module = a.isText(2) ? std::string(a.text(2)) : settingText(s, "cModulo");
    a.ret(buildMenu(a.vm(), a[1], module));
}

void fnBuildOldMenu(Args& a) {
    const kit::ZxSettings s(a.vm());
    const std::string module = a.isText(2) ? std::string(a.text(2)) : settingText(s, "cModulo");
    a.ret(buildOldMenu(a.vm(), a[1], module));
}

void fnHacerMenu(Args& a) {
    const Value menu = kit::menuBeingBuilt(a.vm());
    if (menu.isObject()) addMenuList(a.vm(), menu, a[1]);
    a.ret(menu);
}

void fnAddMdi(Args& a) {
    const Value menu = kit::menuBeingBuilt(a.vm());
    if (menu.isObject()) addWindowPopup(a.vm(), menu, targetWindow(a.vm(), a[1]));
}

void fnAddHelp(Args& a) {
    const Value menu = kit::menuBeingBuilt(a.vm());
    if (menu.isObject()) addHelpPopup(a.vm(), menu, a[1], a[2]);
}

void fnNewMenu(Args& a) {
    if (a.isObject(1) && a[1].object().cls().slotIndex("aItems") == mn::aItems) {
        a[1].object().slot(mn::aItems) = Value::newArray();
        kit::menuChanged();
    }
    a.ret(Value(true));
}

}  // namespace

Value exitOnlyMenu(xbase::Vm& vm, const Value& window) { return oneItemMenu(vm, window); }

void addMenuList(xbase::Vm& vm, const Value& menu, const Value& list) {
    std::vector<Value> open{menu};
    const std::size_t n = menuListSize(list);
    for (std::size_t i = 1; i <= n; ++i) {
        const Value caption = menuListCell(list, kMenuCaption, i);
        const Value kind = menuListCell(list, kMenuKind, i);
        const int k = kind.isNumber() ? static_cast<int>(kind.int64()) : 0;
        const Value help = menuListCell(list, kMenuHelp, i);
        const Value picture = menuListCell(list, kMenuPicture, i);
        kit::MenuItemFields item;
        item.prompt = caption.isText() ? std::string(caption.text()) : std::string();
        item.message = help.isText() ? std::string(help.text()) : std::string();
        item.picture = picture.isText() ? std::string(picture.text()) : std::string();
        if (k == kEntrySubmenu) {
            item.popup = kit::newMenu(vm, true);
            kit::appendMenuItem(vm, open.back(), item);
            open.push_back(item.popup);
            continue;
        }
        item.action = menuListCell(list, kMenuAction, i);
        item.when = menuListCell(list, kMenuCondition, i);
        kit::appendMenuItem(vm, open.back(), item);
        if (k == kEntrySeparatorAfter) kit::appendMenuSeparator(vm, open.back());
    }
}

void addWindowPopup(xbase::Vm& vm, const Value& menu, const Value& frame) {
    const kit::ZxSettings s(vm);
    Value popup;
    if (frame.isObject() && vm.registry().findClass("TMDIFRAME") != nullptr &&
        frame.object().cls().isKindOf(vm.registry().findClass("TMDIFRAME")))
        popup = vm.send(frame, "WindowMenu");
    if (!popup.isObject()) popup = kit::newMenu(vm, true);
    kit::appendMenuItem(vm, menu,
            {settingText(s, "cMenu08", "Ventana"), "", Value(), Value(), settingText(s, "cBmpWindows"), popup, true});
}

void addHelpPopup(xbase::Vm& vm, const Value& menu, const Value& aboutCaption, const Value& name) {
    const kit::ZxSettings s(vm);
    Value popup = kit::newMenu(vm, true);
    if (const Value help = s.get("aMenuHlp"); help.isArray())
        for (const Value& e : help.array().items()) {
            if (!e.isArray() || e.array().size() < 1) continue;
            const auto& h = e.array();
            auto at = [&](std::size_t n) { return h.inRange(static_cast<std::int64_t>(n)) ? h.at(n) : Value(""); };
            const Value caption = at(1);
            const Value picture = at(4);
            kit::appendMenuItem(vm, popup,
                    {caption.isText() ? std::string(caption.text()) : std::string(), "",
                     scriptBlock("RUNCHM", {at(2), at(3), Value(true)}), Value(),
                     picture.isText() && !platform::trimBlanks(picture.text()).empty()
                         ? "bitmaps\\" + std::string(platform::trimBlanks(picture.text()))
                         : std::string(),
                     Value(), true});
        }
    kit::appendMenuSeparator(vm, popup);
    const std::string www = settingText(s, "cWww");
    kit::appendMenuItem(vm, popup,
            {www, common::mi(vm, "Visite nuestra Web ", 669) + www, scriptBlock("ZENTRIXNET"), Value(),
             "bitmaps\\explorer2.BMP", Value(), true});
    kit::appendMenuItem(vm, popup,
            {settingText(s, "cMsgEmail"), common::mi(vm, "Enviar Correo a ", 670) + settingText(s, "cEmail"),
             scriptBlock("MAILTO"), Value(), "bitmaps\\email2.BMP", Value(), true});
    const std::string about = aboutCaption.isText() ? std::string(aboutCaption.text()) : settingText(s, "cCercaDe");
    kit::appendMenuItem(vm, popup,
            {about, common::mi(vm, "Muestra información del sistema y Derechos de Autor"_w, 671),
             scriptBlock("ACERCADE", name.isNil() ? std::vector<Value>{} : std::vector<Value>{name}), Value(),
             "bitmaps\\about2.BMP", Value(), true});
    kit::appendMenuItem(vm, menu,
            {settingText(s, "cMenu09", "Ayuda"), "", Value(), Value(), settingText(s, "cBmpHelp"), popup, true});
}

Value buildMenu(xbase::Vm& vm, const Value& given, std::string_view module) {
    const kit::ZxSettings s(vm);
    const Value window = targetWindow(vm, given);
    if (!s.logical("lMenu", true)) return oneItemMenu(vm, window);
    reconnectLostServer(vm);
    if (!s.logical("lMenuXP", true)) return buildOldMenu(vm, window, module);
    // The window's bar shows the menu once it is whole.
    const kit::MenuAssembly assembling;
    const MenuWaitCursor waiting;

    s.logicalDefaulted("lHorario", true);
    const std::string previous = settingText(s, "cModulo");
    s.set("cModulo", Value(module));
    if (const Value font = s.get("oFontMenu");
        font.isObject() && window.isObject() && window.object().cls().slotIndex("oFont") == kit::slot::win::oFont)
        window.object().slot(kit::slot::win::oFont) = font;
    if (const Value f10 = s.get("bKeyF10"); f10.isBlock()) kit::setSetKeyHandler(vm, kit::vk::kF10, f10);
    common::runScriptHook(vm, "LEEMAPAS", {});
    checkAllowedHours(vm, false, {});
    const bool allowed = s.logical("lHorario", true);

    if (previous != module || listEmpty(s.get("aMenuMac")))
        for (const MenuSource& src : kLists)
            s.set(src.member, readMenu(vm, src.module != nullptr ? std::string_view(src.module) : module, src.kind));

    Value menu;
    if (window.isObject() && window.object().cls().slotIndex("oMenu") == kit::slot::win::oMenu &&
        window.object().slot(kit::slot::win::oMenu).isObject()) {
        menu = window.object().slot(kit::slot::win::oMenu);
        menu.object().slot(mn::aItems) = Value::newArray();
    } else {
        menu = kit::newMenu(vm, false);
    }
    applyLook(s, menu);

    for (const Popup& p : kPopups) {
        const Value list = s.get(p.list);
        Value popup = kit::newMenu(vm, true);
        addMenuList(vm, popup, list);
        kit::appendMenuItem(vm, menu,
                {settingText(s, p.caption, p.defaultCaption), "", Value(), Value(), settingText(s, p.picture), popup,
                 !listEmpty(list) && allowed});
    }
    addWindowPopup(vm, menu, window);
    addHelpPopup(vm, menu, Value(), Value());
    common::runScriptHook(vm, "MENUMORVALENT", {menu});
    addExitItem(vm, menu, s);
    setWindowMenu(window, menu);
    kit::menuChanged();
    bindMacrosKey(window);
    return menu;
}

Value buildOldMenu(xbase::Vm& vm, const Value& given, std::string_view module) {
    const kit::ZxSettings s(vm);
    const Value window = targetWindow(vm, given);
    const kit::MenuAssembly assembling;
    const MenuWaitCursor waiting;
    s.logicalDefaulted("lHorario", true);
    const std::string previous = settingText(s, "cModulo");
    s.set("cModulo", Value(module));
    if (previous != module || listEmpty(s.get("aMenuMac")))
        for (const MenuSource& src : kLists)
            s.set(src.member, readMenu(vm, src.module != nullptr ? std::string_view(src.module) : module, src.kind));

    Value menu = kit::newMenu(vm, false);
    // The edit pop-up acts on the field that has the focus.
    Value edit = kit::newMenu(vm, true);
    const std::pair<const char*, const char*> editing[] = {{"Cor&tar", "cut"}, {"&Copiar", "copy"}, {"&Pegar", "paste"}};
    for (const auto& [caption, slot] : editing) {
        const std::string method = slot;
        kit::appendMenuItem(vm, edit,
                            {caption, "",
                             Value(xbase::Block::native(
                                 [method](xbase::Vm&, std::span<const Value>) {
                                     if (QWidget* w = QApplication::focusWidget())
                                         QMetaObject::invokeMethod(w, method.c_str());
                                     return Value();
                                 },
                                 "{|| NIL}")),
                             Value(), "", Value(), true});
    }
    kit::appendMenuItem(vm, menu, {std::string("&Edición"_w), "", Value(), Value(), "", edit, true});
    common::runScriptHook(vm, "MENUMORVALENT", {menu});
    const struct {
        const char* caption;
        int number;
        const char* list;
    } popups[] = {{"Macros ", 0, "aMenuMac"},        {"Aplicaciones", 672, "aMenuApl"}, {"Ficheros ", 673, "aMenuFil"},
                  {"Transacciones ", 674, "aMenuTra"}, {"Informes ", 675, "aMenuInf"},  {"Procesos", 676, "aMenuPro"},
                  {"Otros", 677, "aMenuOtr"}};
    for (const auto& p : popups) {
        const Value list = s.get(p.list);
        Value popup = kit::newMenu(vm, true);
        addMenuList(vm, popup, list);
        kit::appendMenuItem(vm, menu,
                            {p.number != 0 ? common::mi(vm, p.caption, p.number) : std::string(p.caption), "", Value(),
                             Value(), "", popup, !listEmpty(list) && s.logical("lHorario", true)});
    }
    addWindowPopup(vm, menu, window);
    kit::appendMenuItem(vm, menu,
                        {common::mi(vm, "&Cerrar", 678), "",
                         Value(xbase::Block::native(
                             [window](xbase::Vm& vm, std::span<const Value>) {
                                 if (window.isObject()) xbase::sendQuietly(vm, window, "End");
                                 return Value();
                             },
                             "{|| oWnd:End()}")),
                         Value(), "", Value(), true});
    if (window.isObject() && window.object().cls().slotIndex("nMenuInfo") >= 0) {
        const Value info = common::valueList(vm).get("nMenuInfo");
        const Value shown[] = {info.isNumber() ? info : Value(1)};
        xbase::sendQuietly(vm, window, "_nMenuInfo", shown);
    }
    setWindowMenu(window, menu);
    kit::menuChanged();
    return menu;
}

void registerMenuBuilder(xbase::Registry& reg) {
    reg.add("BUILDMENU", &fnBuildMenu);
    reg.add("BUILDOLDMENU", &fnBuildOldMenu);
    reg.add("HACERMENU", &fnHacerMenu);
    reg.add("ADDMDI", &fnAddMdi);
    reg.add("ADDHELP", &fnAddHelp);
    reg.add("NEWMENU", &fnNewMenu);
}

}  // namespace zx::shell
