/*
 * Lets a user redesign a window while it is on screen: controls are dragged, sized, recoloured and
 * inspected in place. designWindow walks a window's controls and, through designControl, gives
 * each one an event filter that handles dragging and opens controlMenu; a second filter on the
 * dialog's client area opens windowMenu. Menus are rebuilt at each opening from current members
 * and settings, and their actions check that the target still exists before they run. Geometry and
 * colour edits end by flagging the window as changed, which is what enables the restore entry.
 * Copied attributes travel between menus through ZxSettings, and larger tools are started as
 * script programs through hook.
 */
#include "forms/form_designer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include <QContextMenuEvent>
#include <QFrame>
#include <QPalette>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "common/hooks_runner.h"
#include "forms/layout_runtime.h"
#include "forms/list_pick.h"
#include "forms/record_form.h"
#include "kit/control.h"
#include "kit/graphic_objects.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/safe_callback.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "script/vendor_fetch.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Value;
namespace win = kit::slot::win;
namespace ctl = kit::slot::ctl;

namespace {

// These names are both set on the filters and searched for with findChild, so a widget's existing
// filter is found again instead of a second one being added.
constexpr const char* kControlFilterName = "zxDesignControl";
constexpr const char* kWindowFilterName = "zxDesignWindow";

// A window without a widget gives an empty rectangle at 0,0, so callers can do arithmetic on the
// result without a null test.
QRect geometry(const kit::Window& w) { return w.widget() != nullptr ? w.widget()->geometry() : QRect(); }

// Window::move takes the row before the column, unlike QRect. Width and height are raised to at
// least 1, so a rectangle of 0 x 20 is applied as 1 x 20.
void moveTo(kit::Window& w, const QRect& r) { w.move(r.top(), r.left(), std::max(1, r.width()), std::max(1, r.height())); }

// A value that is not a number gives empty text, so a menu label such as "&Color []" is still well
// formed.
std::string num(const Value& v) { return v.isNumber() ? numberText(v.num()) : std::string(); }

// Both separators count, whichever comes last: "forms\\a/b.txt" gives "b.txt", and a name with no
// separator comes back whole.
std::string baseName(std::string_view file) {
    const std::size_t cut = file.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? file : file.substr(cut + 1));
}

// Drops the script's result. addScriptEntries calls runScriptHook itself because it needs the
// returned value.
void hook(xbase::Vm& vm, std::string_view program, std::initializer_list<Value> args) {
    common::runScriptHook(vm, program, args);
}

// An empty optional means there is no numeric setting, which keeps it apart from a stored 0; a row
// of 0 is a valid copied position.
std::optional<double> settingNumber(xbase::Vm& vm, std::string_view member) {
    const Value v = kit::ZxSettings(vm).get(member);
    if (v.isNumber()) return v.num();
    return std::nullopt;
}

// The value is returned unchecked, so each menu entry that uses it is enabled only when it is a
// number.
Value gris2Value(xbase::Vm& vm) { return kit::ZxSettings(vm).get("nGris2"); }

// ---- the mouse of a control in design mode ---------------------------------------------

class ControlDesign : public QObject {
public:
    // The widget is the filter's QObject parent, so the filter is destroyed together with it and
    // nobody else has to delete it.
    ControlDesign(kit::Window& control, QWidget* owner) : QObject(owner), control_(&control) {
        setObjectName(kControlFilterName);
        // Done before the handle exists, so the handle's own events are not routed through this
        // filter.
        watchTree(owner);
        // The sizing handle at the bottom-right corner.
        handle_ = new QFrame(owner);
        // A press on the handle must fall through to the control below, where the filter sees it
        // and decides from the position that it is a sizing drag.
        handle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A plain frame does not paint its palette's Window colour by itself; without this the
        // black square would not show.
        handle_->setAutoFillBackground(true);
        QPalette palette = handle_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        handle_->setPalette(palette);
        placeHandle();
        handle_->show();
    }
    // Leaves design mode: the mouse goes back to the control.
    void retire() {
        // The filter stays installed but lets every event through while active is false. Clearing
        // pressing_ ends a drag in progress, so a later resume does not continue it from an old
        // starting point.
        active = false;
        pressing_ = false;
        if (handle_) handle_->hide();
    }
    // Resize events are ignored while retired, so the handle may be in an old corner and has to be
    // placed again before it is shown.
    void resume() {
        active = true;
        placeHandle();
        if (handle_) handle_->show();
    }

    // Puts a square of kHandle by kHandle flush with the lower right corner: for a 120 x 24
    // control its origin is (120 - kHandle, 24 - kHandle). Raising it keeps it above the control's
    // child widgets.
    void placeHandle() {
        if (!handle_ || !control_ || control_->widget() == nullptr) return;
        const QSize size = control_->widget()->size();
        handle_->setGeometry(size.width() - kHandle, size.height() - kHandle, kHandle, kHandle);
        handle_->raise();
    }

    // Composite widgets deliver the mouse to an inner child, so the descendants are watched as
    // well as the widget. This covers the children present at the time of the call.
    void watchTree(QWidget* w) {
        w->installEventFilter(this);
        for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
    }

    // Read by designOf to tell a working filter from a retired one that is still attached.
    bool active = true;

protected:
    // The watched object is ignored, so an event from an inner child counts as one from the
    // control; this is why positions are taken in global coordinates. Returning true keeps the
    // event from the control. The lDrag member gates the left button and movement, but not the
    // right-click menu, which therefore still works when dragging is switched off.
    bool eventFilter(QObject*, QEvent* event) override {
        if (!active || !control_ || control_->destroyed()) return false;
        switch (event->type()) {
            // Qt reports the second of two quick presses as a double click, so both must be able
            // to start a drag.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::RightButton) {
                    showMenu(m->globalPosition().toPoint());
                    return true;
                }
                // The other buttons are swallowed even when lDrag is off.
                if (m->button() != Qt::LeftButton) return true;
                if (!control_->member(ctl::lDrag).logical()) return false;
                pressing_ = true;
                // Global coordinates stay steady while the widget itself moves under the pointer;
                // local ones would shift with each step of the drag.
                start_ = m->globalPosition().toPoint();
                startGeometry_ = geometry(*control_);
                // The event may have been delivered to an inner child with its own origin, so the
                // point is mapped again into the control's widget.
                const QPoint local = control_->widget()->mapFromGlobal(start_);
                // Both axes must lie in the corner square. On a control 100 wide and 20 high that
                // means x of at least 100 - kHandle and y of at least 20 - kHandle; otherwise the
                // drag moves the control.
                sizing_ = local.x() >= startGeometry_.width() - kHandle && local.y() >= startGeometry_.height() - kHandle;
                return true;
            }
            case QEvent::MouseMove: {
                // With no drag under way, hovering is hidden from the control while lDrag is set
                // and passed on otherwise.
                if (!pressing_) return control_->member(ctl::lDrag).logical();
                auto* m = static_cast<QMouseEvent*>(event);
                // Measured from the press, not from the previous move, so limits do not build up
                // errors: from a width of 50, a delta of -60 gives the minimum of 4, and coming
                // back to -10 gives 40.
                const QPoint delta = m->globalPosition().toPoint() - start_;
                // A press that does not travel must not mark the design as changed.
                if (delta.isNull()) return true;
                QRect r = startGeometry_;
                if (sizing_) r.setSize(QSize(std::max(4, r.width() + delta.x()), std::max(4, r.height() + delta.y())));
                else r.moveTopLeft(r.topLeft() + delta);
                kit::runGuarded("design drag", [&] {
                    moveTo(*control_, r);
                    markChanged(*control_);
                });
                return true;
            }
            case QEvent::MouseButtonRelease: {
                if (!pressing_) return control_->member(ctl::lDrag).logical();
                // Cleared first, so moves that arrive after the release no longer act on the
                // control.
                pressing_ = false;
                // Kept inside its window.
                QRect r = geometry(*control_);
                // The upper and left edges alone are limited, and the size is kept: a corner at
                // (-7, 30) goes to (0, 30). The right and lower edges may still extend past the
                // window.
                if (r.top() < 0 || r.left() < 0) {
                    r.moveTopLeft(QPoint(std::max(0, r.left()), std::max(0, r.top())));
                    moveTo(*control_, r);
                }
                return true;
            }
            case QEvent::ContextMenu:
                showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            // The event is passed on because the widget still has to lay itself out. A child's
            // resize lands here too, which does no harm since placeHandle reads the control's own
            // size.
            case QEvent::Resize:
                placeHandle();
                return false;
            default:
                return false;
        }
    }

private:
    void showMenu(QPoint at) {
        // A local copy, because a menu action may destroy the control's widget and this filter
        // with it; once the menu is running no field of the filter is used.
        QPointer<kit::Window> keep = control_;
        kit::runGuarded("design menu", [&] {
            const Value self = keep->self();
            const Menu menu = controlMenu(keep->vm(), *keep);
            runMenu(menu, keep, at);
        });
    }

    // Becomes null by itself when the control is deleted, and is tested before events are handled.
    QPointer<kit::Window> control_;
    QPointer<QFrame> handle_;
    bool pressing_ = false;
    bool sizing_ = false;
    // The pointer in global coordinates and the control's rectangle in its parent's, both taken at
    // the press. They have meaning only while pressing_ is true.
    QPoint start_;
    QRect startGeometry_;
};

// Finds retired filters as well as active ones. The search stays with direct children because a
// container's nested controls carry filters of the same name.
ControlDesign* filterOf(const kit::Window& control) {
    if (control.widget() == nullptr) return nullptr;
    return control.widget()->findChild<ControlDesign*>(kControlFilterName, Qt::FindDirectChildrenOnly);
}

// Narrower than filterOf: a control that has left design mode has a filter but gives null here.
ControlDesign* designOf(const kit::Window& control) {
    ControlDesign* f = filterOf(control);
    return f != nullptr && f->active ? f : nullptr;
}

}  // namespace

// The mouse filter stays with the control's widget once made (it goes with
// the widget); leaving design mode only retires it.
void designControl(kit::Window& control, bool on) {
    if (control.widget() == nullptr) return;
    ControlDesign* f = filterOf(control);
    // The first switch-on creates the filter, which its widget then owns; a later one wakes the
    // existing filter. Switching off a control that never had one does nothing.
    if (on && f == nullptr) new ControlDesign(control, control.widget());
    else if (on) f->resume();
    else if (f != nullptr) f->retire();
}

namespace {

// ---- the window's right-click menu ------------------------------------------------------

class WindowDesign : public QObject {
public:
    // The dialog must have a client widget, since it is dereferenced here and becomes the parent;
    // installWindowMenu tests for that before constructing.
    WindowDesign(kit::Window& dialog, kit::Window* mdi, std::string file, Value form)
        : QObject(dialog.clientWidget()), dialog_(&dialog), mdi_(mdi), file_(std::move(file)), form_(std::move(form)) {
        setObjectName(kWindowFilterName);
        dialog.clientWidget()->installEventFilter(this);
    }

    // Points an existing filter at new data, so installing the menu again does not stack a second
    // filter. The dialog is not replaced, because the filter belongs to that dialog's client
    // widget.
    void reset(kit::Window* mdi, std::string file, Value form) {
        mdi_ = mdi;
        file_ = std::move(file);
        form_ = std::move(form);
    }

    // Takes a global position. The dialog pointer and the form are copied to locals before the
    // menu runs, since an action may call reset or destroy this object while the menu is still
    // open.
    void open(QPoint global) {
        if (!dialog_ || dialog_->destroyed()) return;
        QPointer<kit::Window> keep = dialog_;
        kit::runGuarded("design menu", [&] {
            const Value form = form_;
            const Menu menu = windowMenu(keep->vm(), mdi_, *keep, file_, form);
            runMenu(menu, keep, global);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Covers the client area alone; a right click on a control in design mode is answered by
        // that control's own filter.
        if (watched != parent()) return false;
        if (event->type() == QEvent::ContextMenu) {
            open(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            open(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    }

private:
    QPointer<kit::Window> dialog_;
    // May be null from the start, which makes windowMenu build the shorter design submenu, or
    // become null later when that window is deleted.
    QPointer<kit::Window> mdi_;
    std::string file_;
    // May hold something other than an object, so its users test isObject before they read
    // members.
    Value form_;
};

// ---- the control's design actions ---------------------------------------------------

void recolor(kit::Window& c, const Value& text, const Value& pane) {
    // A value that is not a number leaves that colour alone: recolor(c, Value(), pane) changes
    // just the background. The members are set first because applyColors and paintObject follow
    // them.
    if (text.isNumber()) c.member(win::nClrText) = text;
    if (pane.isNumber()) c.member(win::nClrPane) = pane;
    c.applyColors();
    markChanged(c);
    paintObject(c);
}

// An absent argument keeps the present value. A control of 80 x 20 at row 40 given only top 10
// moves to row 10 with its column and size unchanged.
void place(kit::Window& c, std::optional<int> top, std::optional<int> left, std::optional<int> width,
           std::optional<int> height) {
    QRect r = geometry(c);
    if (top) r.moveTop(*top);
    if (left) r.moveLeft(*left);
    if (width) r.setWidth(*width);
    if (height) r.setHeight(*height);
    moveTo(c, r);
    markChanged(c);
    paintObject(c);
}

// The colour picker started from a colour member's value.
std::optional<double> pickColor(const Value& current) {
    // A member without a number starts the picker at 0. Choosing nothing returns an empty
    // optional, which callers can tell from a chosen colour 0.
    const auto chosen = kit::prompter().color(current.isNumber() ? static_cast<std::uint32_t>(current.num()) : 0);
    if (!chosen) return std::nullopt;
    return static_cast<double>(*chosen);
}

// Design mode off for the window and its folders' pages.
void leaveDesign(xbase::Vm& vm, kit::Window& d, const Value& form) {
    // designWindow does not descend into folder pages, so the pages are switched off one by one
    // besides the window.
    for (kit::Window* c : d.controls())
        for (kit::Window* page : folderPages(*c)) designWindow(vm, *page, false, false, form);
    designWindow(vm, d, true, false, form);
}

// Rounds to the nearest whole pixel, so 12.6 becomes 13. Without a stored number the result is
// empty and the matching paste entry is disabled.
std::optional<int> copied(xbase::Vm& vm, std::string_view member) {
    if (auto n = settingNumber(vm, member)) return static_cast<int>(std::lround(*n));
    return std::nullopt;
}

// Prefers the control's own font object and falls back to the font actually in effect, so the font
// dialog starts from something real either way.
kit::FontDesc currentFont(const kit::Window& c) {
    if (auto d = kit::fontDescOfObject(c.member(win::oFont))) return *d;
    return kit::fontDescOf(c.effectiveFont());
}

}  // namespace

// ---- public ----------------------------------------------------------------------------

void markChanged(kit::Window& control) {
    // The flag climbs to every ancestor, because the restore entry asks the dialog and not the
    // control that was edited.
    setDesignChanged(control, true);
    for (kit::Window* p = control.parent(); p != nullptr; p = p->parent()) setDesignChanged(*p, true);
}

// Copies the control's two colours to its folder pages, so a recoloured folder and its pages
// match. The controls that sit on those pages keep their own colours.
void paintObject(kit::Window& control) {
    for (kit::Window* page : folderPages(control)) {
        page->member(win::nClrText) = control.member(win::nClrText);
        page->member(win::nClrPane) = control.member(win::nClrPane);
        page->applyColors();
    }
    if (control.widget() != nullptr) control.widget()->update();
}

// False for a control that was never designed, has been retired or has no widget.
bool inDesign(const kit::Window& control) { return designOf(control) != nullptr; }

// Switches design mode for one window's direct controls. Switching on also empties the blocks that
// would make a control react as in normal use; they are not stored, so switching off frees the
// mouse but does not bring them back. The restore entry rebuilds the controls from the layout file
// instead.
void designWindow(xbase::Vm& vm, kit::Window& window, bool, bool on, const Value& form) {
    kit::Window* target = &window;
    // When the form's lMdiBar is set, the controls to design are those of its oBar window, not
    // those of the window passed in.
    if (form.isObject() && kit::readMember(vm, form, "lMdiBar").logical())
        if (kit::Window* bar = kit::peerOf(kit::readMember(vm, form, "oBar"))) target = bar;
    // Set when switching on and left alone when switching off; the restore entry is where it is
    // written back to false.
    if (on && form.isObject()) kit::writeMember(vm, form, "lDesign", Value(true));
    for (kit::Window* c : target->controls()) {
        if (c->destroyed()) continue;
        // The filter reads this member at each left press, so it has to agree with the mode set on
        // the next line.
        c->member(ctl::lDrag) = Value(on);
        designControl(*c, on);
        // What follows prepares a control for editing and has no counterpart for leaving design
        // mode.
        if (!on) continue;
        const std::string cls = layoutClassName(*c);
        // Emptied before evaluateWhens runs below, so no condition is left that could disable the
        // control again after it is enabled here.
        c->member(win::bWhen) = Value();
        c->setEnabled(true);
        // The position is unchanged, but going through moveTo raises a width or height of 0 to 1.
        const QRect r = geometry(*c);
        moveTo(*c, r);
        if ((kit::isKindOf(*c, "TGET") || kit::isKindOf(*c, "TCOMBOBOX")) && c->member(win::bLostFocus).isBlock()) {
            // Held in a local while it runs, so the block stays alive even if evaluating it
            // replaces the member.
            const Value block = c->member(win::bLostFocus);
            kit::runGuarded("design", [&] { vm.eval(block, {}); });
        }
        // Without a validation block, leaving the field during design has nothing to check.
        if (kit::isKindOf(*c, "TGET") || kit::isKindOf(*c, "TMULTIGET") || kit::isKindOf(*c, "TCHECKBOX"))
            c->member(win::bValid) = Value();
        if (kit::isKindOf(*c, "TCHECKBOX")) {
            // The block is read one last time and its value goes into a holder block, which cuts
            // the checkbox off from the original block. A checkbox without a block starts from
            // nil.
            const Value block = c->member(kit::slot::chk::bSetGet);
            Value current;
            if (block.isBlock()) kit::runGuarded("design", [&] { current = vm.eval(block, {}); });
            c->member(kit::slot::chk::bSetGet) = kit::holderBlock(current);
        }
        // A click on a button must not run its action while it is being designed.
        if (kit::isKindOf(*c, "TBMPGET") || kit::isKindOf(*c, "TBUTTON") || kit::isKindOf(*c, "TBTNBMP") ||
            kit::isKindOf(*c, "TSAYREF"))
            c->member(ctl::bAction) = Value();
        // A substring test, so class names that contain TSAY, TSAYREF among them, are matched.
        if (cls.find("TSAY") != std::string::npos) c->member(win::bLClicked) = Value();
    }
    // Runs on the window passed in even when the controls came from the oBar window, and in both
    // directions of the switch.
    window.evaluateWhens();
    if (window.widget() != nullptr) window.widget()->update();
}

// Builds the entries from the control's state at this moment: labels and enabled flags are fixed
// here, while actions work on the control when chosen.
Menu controlMenu(xbase::Vm& vm, kit::Window& c) {
    QPointer<kit::Window> ctrl = &c;
    // Wraps an action so that it does nothing if the control was destroyed while the menu was
    // open. It captures by value because the entries outlive this function.
    auto with = [ctrl](auto fn) {
        return [ctrl, fn] {
            if (ctrl && !ctrl->destroyed()) fn(*ctrl);
        };
    };
    kit::ZxSettings zx(vm);
    const Value gris = gris2Value(vm);
    kit::Window* container = c.parent();
    // A control without a parent gives nil here, which leaves the container colour entry disabled.
    const Value containerPane = container != nullptr ? container->member(win::nClrPane) : Value();
    const std::string cls = layoutClassName(c);
    xbase::Vm* pvm = &vm;

    Menu menu;
    menu.push_back({"&Color [" + num(c.member(win::nClrPane)) + "]", with([pvm](kit::Window& w) {
                        const auto chosen = pickColor(w.member(win::nClrPane));
                        // Leaving before setOwnColor means a cancelled picker changes nothing. The
                        // flag is false for a picked or container colour and true for the nGris2
                        // one.
                        if (!chosen) return;
                        setOwnColor(w, false);
                        recolor(w, Value(), Value(*chosen));
                    })});
    menu.push_back({"&Color Fondo Definible " + num(gris), with([gris](kit::Window& w) {
                        setOwnColor(w, true);
                        recolor(w, Value(), gris);
                    }), gris.isNumber()});
    menu.push_back({"&Color Fondo del Contenedor " + num(containerPane), with([containerPane](kit::Window& w) {
                        setOwnColor(w, false);
                        recolor(w, Value(), containerPane);
                    }), containerPane.isNumber()});
    menu.push_back({"&Font/Text Color [" + num(c.member(win::nClrText)) + "]", with([pvm](kit::Window& w) {
                        // Font and text colour are asked for in turn and applied separately, so
                        // cancelling the font dialog still leads to the colour picker.
                        if (auto font = kit::prompter().font(currentFont(w))) {
                            w.member(win::oFont) = fontObject(*pvm, fontDescription(*font));
                            w.applyFont();
                            markChanged(w);
                        }
                        if (auto color = pickColor(w.member(win::nClrText))) recolor(w, Value(*color), Value());
                    })});
    menu.push_back({std::string("&Ajustar Area y Tamaño"_w), with([pvm](kit::Window& w) {
                        hook(*pvm, "ADJCONTROL", {Value("CTRLSETSIZE"), w.self()});
                    })});
    // This entry toggles lDrag alone. The filter stays active, so the same menu can be opened
    // again to turn dragging back on.
    const bool dragging = c.member(ctl::lDrag).logical();
    menu.push_back({dragging ? std::string("&Quitar Modo Diseño"_w) : std::string("&Modo Diseño       "_w),
                    with([dragging](kit::Window& w) { w.member(ctl::lDrag) = Value(!dragging); })});
    menu.push_back({"&Hide Control....", with([](kit::Window& w) { w.hide(); })});
    // Shows all the controls of the same parent; a hidden control cannot be right-clicked, so the
    // way back is through a visible neighbour.
    menu.push_back({"&Show All........", with([](kit::Window& w) {
                        if (kit::Window* p = w.parent())
                            for (kit::Window* s : p->controls()) s->show();
                    })});
    if (!folderPages(c).empty()) {
        menu.push_back({std::string("&Diseño Interno "_w), with([pvm](kit::Window& w) {
                            // An empty form is passed on purpose: designWindow then neither
                            // redirects to the oBar window nor writes lDesign.
                            for (kit::Window* page : folderPages(w)) designWindow(*pvm, *page, false, true, Value());
                        })});
        menu.push_back({std::string("&Quitar Diseño Interno "_w), with([pvm](kit::Window& w) {
                            for (kit::Window* page : folderPages(w)) designWindow(*pvm, *page, false, false, Value());
                        })});
    }
    // The copy goes into the settings because it is pasted from another control's menu, which is
    // built separately.
    auto setCopy = [pvm](std::string_view member, const Value& v) { kit::ZxSettings(*pvm).set(member, v); };
    menu.push_back(MenuEntry::sub("&Copiar Atributos",
                    {{std::string("Posición de Línea"_w), with([setCopy](kit::Window& w) { setCopy("nTopCopy", Value(geometry(w).top())); })},
                     {std::string("Po&sición de Columna"_w), with([setCopy](kit::Window& w) { setCopy("nLeftCopy", Value(geometry(w).left())); })},
                     {"Color Fondo/Texto", with([setCopy](kit::Window& w) {
                          setCopy("nClrPaneCopy", w.member(win::nClrPane));
                          setCopy("nClrTextCopy", w.member(win::nClrText));
                      })},
                     {"Color Desde el Dialogo", with([setCopy](kit::Window& w) {
                          // A control without a parent supplies its own colours.
                          kit::Window* top = w.parent() != nullptr ? w.parent() : &w;
                          setCopy("nClrPaneCopy", top->member(win::nClrPane));
                          setCopy("nClrTextCopy", top->member(win::nClrText));
                      })},
                     {"Ancho y Alto", with([setCopy](kit::Window& w) {
                          setCopy("nWidthCopy", Value(geometry(w).width()));
                          setCopy("nHeightCopy", Value(geometry(w).height()));
                      })}}));
    // Read while the menu is built, so a paste entry is enabled or not according to what has been
    // copied so far, and it pastes these same values.
    const auto top = copied(vm, "nTopCopy"), left = copied(vm, "nLeftCopy");
    const auto width = copied(vm, "nWidthCopy"), height = copied(vm, "nHeightCopy");
    const Value paneCopy = zx.get("nClrPaneCopy"), textCopy = zx.get("nClrTextCopy");
    // The size entry needs both width and height. The colour entry needs just one of its two
    // values, since recolor skips whichever is not a number.
    menu.push_back(MenuEntry::sub("&Pegar Atributos ",
                    {{std::string("&Posición de Línea  "_w), with([top](kit::Window& w) { place(w, top, {}, {}, {}); }), top.has_value()},
                     {std::string("&Posición de Columna"_w), with([left](kit::Window& w) { place(w, {}, left, {}, {}); }), left.has_value()},
                     {"&Color Texto y Fondo", with([textCopy, paneCopy](kit::Window& w) { recolor(w, textCopy, paneCopy); }), paneCopy.isNumber() || textCopy.isNumber()},
                     {"&Color Fondo Definible " + num(gris), with([gris](kit::Window& w) {
                          setOwnColor(w, true);
                          recolor(w, Value(), gris);
                      }), gris.isNumber()},
                     {"&Ancho y Alto       ", with([width, height](kit::Window& w) { place(w, {}, {}, width, height); }), width.has_value() && height.has_value()}}));
    menu.push_back({"&Inspector " + cls, with([pvm](kit::Window& w) { hook(*pvm, "INSPECT", {w.self()}); })});
    return menu;
}

// Gives the window, its controls and their folder pages one background colour and leaves text
// colours alone. Controls that sit on the pages are not visited.
void paintWindow(xbase::Vm& vm, kit::Window& window, double color, bool ownColorFlag) {
    (void)vm;
    window.member(win::nClrPane) = Value(color);
    setOwnColor(window, ownColorFlag);
    window.applyColors();
    for (kit::Window* c : window.controls()) {
        for (kit::Window* page : folderPages(*c)) {
            page->member(win::nClrPane) = Value(color);
            setOwnColor(*page, ownColorFlag);
            page->applyColors();
        }
        c->member(win::nClrPane) = Value(color);
        c->applyColors();
    }
    // Needed because nothing above goes through markChanged, and the restore entry depends on the
    // window's flag.
    setDesignChanged(window, true);
    if (window.widget() != nullptr) window.widget()->update();
}

// With moveAll the script DLGCONTROLMOVE receives the whole window; otherwise the user picks one
// control from a list and ADJCONTROL opens on it.
void selectControl(xbase::Vm& vm, kit::Window& window, const Value& form, bool moveAll) {
    if (form.isObject()) kit::writeMember(vm, form, "lDesign", Value(true));
    if (moveAll) {
        hook(vm, "DLGCONTROLMOVE", {form, window.self()});
        return;
    }
    // Rows and controls run in parallel: the index chosen from the rows selects the control, so a
    // skipped control must be left out of both.
    std::vector<kit::Window*> controls;
    std::vector<std::string> rows;
    for (kit::Window* c : window.controls()) {
        if (c->destroyed()) continue;
        const Value& caption = c->member(win::cCaption);
        const Value& id = c->member(win::nId);
        std::string cls = layoutClassName(*c);
        // Pads short class names to 12 characters; a longer name is kept whole and pushes its row
        // to the right.
        cls.resize(std::max<std::size_t>(cls.size(), 12), ' ');
        std::string data = caption.isText() ? std::string(caption.text()) : std::string();
        // Cut to 30 and then padded to 30, so the numbers after it line up.
        if (data.size() > 30) data.resize(30);
        data.resize(30, ' ');
        std::string idText = num(id);
        // Right-aligned in six places: "42" gets four leading blanks, and a control without a
        // numeric id shows six blanks.
        if (idText.size() < 6) idText.insert(0, 6 - idText.size(), ' ');
        rows.push_back(cls + " " + data + " " + idText);
        controls.push_back(c);
    }
    const auto chosen = kit::prompter().choose("Controles ", rows);
    // The negative test comes before the conversion to an unsigned index, where -1 would turn into
    // a huge number.
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= controls.size()) return;
    hook(vm, "ADJCONTROL", {Value("CTRLSETSIZE"), controls[static_cast<std::size_t>(*chosen)]->self()});
}

namespace {

// A record form or a document: the windows FRMSYSMENU gives entries to.
bool isRecordWindowForm(const Value& form) {
    if (!form.isObject()) return false;
    // Compared in upper case, so a class called "tDocItem" passes by its first four letters, while
    // ZXEDIT must match in full.
    const std::string cls = platform::cp1252Upper(form.object().cls().name());
    return cls == "ZXEDIT" || cls.starts_with("TDOC");
}

// The entries the script FRMSYSMENU gives for a form's window: a list of
// {prompt, action block [, enabled]}; anything else gives none.
void addScriptEntries(xbase::Vm& vm, Menu& menu, kit::Window& dialog, const Value& form, bool adding) {
    std::vector<Value> args = {dialog.self(), form};
    // The third argument is passed by the full design menu and left out when the script's entries
    // are the whole menu.
    if (adding) args.push_back(Value(true));
    const Value items = common::runScriptHook(vm, "FRMSYSMENU", args).value;
    if (!items.isArray()) return;
    xbase::Vm* pvm = &vm;
    for (const Value& item : items.array().items()) {
        // Positions count from 1. A row with fewer than two elements or a prompt that is not text
        // is skipped, and the rows after it are still used.
        if (!item.isArray() || item.array().size() < 2 || !item.array().at(1).isText()) continue;
        const Value action = item.array().at(2);
        // An entry is off only when its third element is a logical false; a missing one, or one of
        // another type such as 0, leaves it on.
        const bool on = item.array().size() < 3 || !item.array().at(3).isLogical() || item.array().at(3).logical();
        menu.push_back({std::string(item.array().at(1).text()),
                        [pvm, action, form] {
                            // The block and the form are captured by value, so they outlive the
                            // script's array. An action that is not a block leaves an entry that
                            // does nothing.
                            if (action.isBlock()) pvm->eval(action, {form});
                        },
                        on});
    }
}

// The form closes before a program tool takes over its script.
void closeOwner(xbase::Vm& vm, const Value& form) {
    if (isForm(form)) closeForm(vm, form);
}

// The entries of the form's script program: the traces and the program's
// tools (translation, decompiling, the editor).
void addProgramEntries(xbase::Vm& vm, Menu& menu, const Value& form) {
    if (!form.isObject()) return;
    const Value script = kit::readMember(vm, form, "cScript");
    const std::string program = script.isText() ? trimmed(script.text()) : std::string();
    // A form without a script name, or with a blank one, gets none of these entries.
    if (program.empty()) return;
    kit::ZxSettings zx(vm);
    xbase::Vm* pvm = &vm;
    // Used for the label alone; the script DARURAVSETTRAZA does the switching, whereas the SQL
    // trace below is switched right here.
    const bool tracing = zx.logical("lTracer", false);
    menu.push_back({std::string(tracing ? "Inactivar" : "Activar") + std::string(" Traza de Ejecución"_w),
                    [pvm, form] { hook(*pvm, "DARURAVSETTRAZA", {form}); }});
    const std::string runTrace = zx.text("cFileToScr");
    menu.push_back({std::string("Visualizar Traza de Ejecución "_w) + runTrace,
                    [pvm, runTrace] { hook(*pvm, "VIEWRTF", {Value(runTrace)}); }, !trimmed(runTrace).empty()});
    const bool sqlTracing = zx.logical("lTracerSql", false);
    std::string sqlTrace = zx.text("cTrazaSql");
    // The default applies to a blank setting, so the label and the viewer entry have a path to
    // work with.
    if (trimmed(sqlTrace).empty()) sqlTrace = "temp\\TRAZASQL.TXT";
    menu.push_back({std::string(sqlTracing ? "Inactivar" : "Activar") + " Traza de SQL", [pvm, sqlTrace] {
                        // The settings are read again when the entry is chosen, so the switch
                        // inverts the current state and not the one shown when the menu was built.
                        // The default path is stored first, so the flag does not go on without a
                        // file name.
                        kit::ZxSettings z(*pvm);
                        if (trimmed(z.text("cTrazaSql")).empty()) z.set("cTrazaSql", Value(sqlTrace));
                        z.set("lTracerSql", Value(!z.logical("lTracerSql", false)));
                    }});
    menu.push_back({"Visualizar Traza SQL " + sqlTrace, [pvm, sqlTrace] { hook(*pvm, "VIEWRTF", {Value(sqlTrace)}); }});
    // A missing nLang counts as 0, so the entry is left out only when the setting is exactly 3.
    if (zx.number("nLang", 0) != 3)
        menu.push_back({"Traducir [" + zx.text("cLanguage") + "] Compilado ", [pvm, form, program] {
                            closeOwner(*pvm, form);
                            hook(*pvm, "ZXTRANSLATOR", {Value(program), Value(true)});
                        }});
    // For a program VENTAS this gives DARURAV\\VENTAS.kws, and the entry appears only if that file
    // exists.
    const std::string compiled = "DARURAV\\" + program + ".kws";
    std::error_code ec;
    // The error_code overload turns a failed lookup into false, so an unreadable path drops the
    // entry instead of throwing.
    if (std::filesystem::is_regular_file(platform::resolvePath(compiled), ec))
        menu.push_back({"Descompilar &Programa darurav\\" + program + ".kws", [pvm, form, compiled] {
                            closeOwner(*pvm, form);
                            hook(*pvm, "ZXKWSTOSCR", {Value(compiled)});
                        }});
    menu.push_back({"Editar &Programa " + program, [pvm, form, program] {
                        // The form is closed before the editor starts. The program name was copied
                        // when the menu was built, so it does not depend on the closed form.
                        closeOwner(*pvm, form);
                        hook(*pvm, "DARURAVEDIT", {Value(program)});
                    }});
}

}  // namespace

Menu pageItems(xbase::Vm& vm, kit::Window& page, int number, const std::string& prompt, const Value& form) {
    Menu items;
    xbase::Vm* pvm = &vm;
    QPointer<kit::Window> target = &page;
    // The page's state is judged by its first control. A page without controls counts as off, so
    // its first entry switches design mode on.
    const bool on = !page.controls().empty() && inDesign(*page.controls().front());
    items.push_back({std::to_string(number) + " Folder " + prompt, [pvm, target, form, on] {
                         if (target) designWindow(*pvm, *target, false, !on, form);
                     }});
    items.push_back({"Folder [Controles]" + prompt, [pvm, target, form] {
                         if (target) selectControl(*pvm, *target, form, false);
                     }});
    items.push_back({"&Inspector " + prompt, [pvm, target] {
                         if (target) hook(*pvm, "INSPECT", {target->self()});
                     }});
    return items;
}

// Assembles the dialog's menu from top to bottom. A null mdiWindow drops the design switches and
// the entry for leaving design mode, and entries for a program or a table appear only when the
// form names one.
Menu windowMenu(xbase::Vm& vm, kit::Window* mdiWindow, kit::Window& dialog, std::string_view file, const Value& form) {
    kit::ZxSettings zx(vm);
    Menu menu;
    // The setting defaults to true, so the full menu is built unless lDaRurav is switched off.
    if (!zx.logicalDefaulted("lDaRurav", true)) {
        // Without the full design menu a record form or document still
        // has the entries of its system menu; other windows have none.
        if (isRecordWindowForm(form)) addScriptEntries(vm, menu, dialog, form, false);
        return menu;
    }
    QPointer<kit::Window> dlg = &dialog;
    QPointer<kit::Window> mdi = mdiWindow;
    xbase::Vm* pvm = &vm;
    // An owned copy, since the actions run after the caller's text behind the view may be gone.
    const std::string fileName(file);
    const Value gris = gris2Value(vm);
    // Same guard as in controlMenu, here for the dialog: an action chosen after it was destroyed
    // does nothing.
    auto onDialog = [dlg](auto fn) {
        return [dlg, fn] {
            if (dlg && !dlg->destroyed()) fn(*dlg);
        };
    };
    // The pages of the window's folders, with their prompts.
    struct Page {
        // A raw pointer that serves only while the menu is built; the actions keep guarded
        // pointers instead.
        kit::Window* page;
        std::string prompt;
    };
    std::vector<Page> pages;
    for (kit::Window* c : dialog.controls())
        if (const auto list = folderPages(*c); !list.empty()) {
            const Value& prompts = c->member(kit::slot::fld::aPrompts);
            for (std::size_t i = 0; i < list.size(); ++i) {
                std::string prompt;
                // The page index starts at 0 and the script array at 1, so page 0 reads element 1.
                // A folder with fewer prompts than pages leaves the remaining prompts blank.
                if (prompts.isArray() && i < prompts.array().size() && prompts.array().at(i + 1).isText())
                    prompt = std::string(prompts.array().at(i + 1).text());
                pages.push_back({list[i], prompt});
            }
        }

    Menu design;
    if (mdiWindow == nullptr) {
        // Numbering runs on across folders: one with three pages followed by one with two gives 1
        // to 5.
        int n = 0;
        for (const Page& p : pages) {
            QPointer<kit::Window> page = p.page;
            design.push_back({std::to_string(++n) + " Folder " + p.prompt, [pvm, page, form] {
                                  if (page) selectControl(*pvm, *page, form, false);
                              }});
        }
        design.push_back({"&Controles de la Ventana Principal",
                          onDialog([pvm, form](kit::Window& d) { selectControl(*pvm, d, form, false); })});
    } else {
        design.push_back({"&Ventana Principal  ", onDialog([pvm, form](kit::Window& d) {
                              // The window comes first and its folder pages after it, since
                              // designWindow handles direct controls only.
                              designWindow(*pvm, d, true, true, form);
                              for (kit::Window* c : d.controls())
                                  for (kit::Window* page : folderPages(*c)) designWindow(*pvm, *page, false, true, form);
                          })});
        design.push_back({"&Controles de la Ventana Principal",
                          onDialog([pvm, form](kit::Window& d) { selectControl(*pvm, d, form, false); })});
        int n = 0;
        for (const Page& p : pages)
            for (MenuEntry& e : pageItems(vm, *p.page, ++n, p.prompt, form)) design.push_back(std::move(e));
    }
    menu.push_back(MenuEntry::sub(std::string("&Activar Modo Diseño ["_w) + baseName(fileName) + "]", design));
    menu.push_back({"&Mover Todos los Controles de la Ventana Principal",
                    onDialog([pvm, form](kit::Window& d) { selectControl(*pvm, d, form, true); })});
    menu.push_back({"&Colorear Ventana Principal  ", onDialog([pvm](kit::Window& d) {
                        // The colour is chosen first and the question about inner controls comes
                        // second. A yes leaves everything to paintWindow, which also sets the
                        // changed flag; a no colours the window alone.
                        const auto chosen = pickColor(d.member(win::nClrPane));
                        if (!chosen) return;
                        if (kit::prompter().yesNo("Pintar de este Color los Controles internos", "Seleccione")) {
                            paintWindow(*pvm, d, *chosen, false);
                            return;
                        }
                        d.member(win::nClrPane) = Value(*chosen);
                        setOwnColor(d, false);
                        d.applyColors();
                        setDesignChanged(d, true);
                    })});
    menu.push_back({"&Colorear Ventana Principal con Color " + num(gris), onDialog([pvm, gris](kit::Window& d) {
                        // Applied before the question, so answering no still leaves the window in
                        // this colour.
                        d.member(win::nClrPane) = gris;
                        setOwnColor(d, true);
                        d.applyColors();
                        setDesignChanged(d, true);
                        if (kit::prompter().yesNo("Pintar de este Color los Controles internos", "Seleccione")) {
                            // Starts autoId with an empty aId, so nothing from an earlier window
                            // remains in the setting.
                            kit::ZxSettings(*pvm).set("aId", Value::newArray());
                            autoId(*pvm, d, 0, "", true);
                            paintWindow(*pvm, d, gris.num(), true);
                        }
                    }), gris.isNumber()});
    if (mdiWindow != nullptr)
        menu.push_back({std::string("&Quitar Modo Diseño  "_w), onDialog([pvm, mdi, form](kit::Window& d) {
                            leaveDesign(*pvm, d, form);
                            // The outer window may have been closed since the menu was built,
                            // hence the guarded pointer.
                            if (mdi && mdi->widget() != nullptr) mdi->widget()->showNormal();
                            d.setFocus();
                        })});
    menu.push_back({std::string("&Restaurar Diseño "_w), onDialog([pvm, form, fileName](kit::Window& d) {
                        if (!kit::prompter().yesNo("Restaurar Diseño"_w, "Seleccione")) return;
                        // Design mode goes off first, then the changed flags are cleared, and then
                        // the layout is read again and the controls are put back. The entry is
                        // enabled only if the window was flagged as changed when the menu was
                        // built.
                        leaveDesign(*pvm, d, form);
                        if (form.isObject()) kit::writeMember(*pvm, form, "lDesign", Value(false));
                        setDesignChanged(d, false);
                        for (kit::Window* c : d.controls()) setDesignChanged(*c, false);
                        loadLayoutFile(*pvm, fileName, form);
                        putControls(*pvm, d, true, true, form);
                    }), designChanged(dialog)});
    menu.push_back({std::string("&Ajustar Area y Tamaño"_w),
                    onDialog([pvm](kit::Window& d) { hook(*pvm, "ADJCONTROL", {Value("CTRLSETSIZE"), d.self()}); })});
    menu.push_back({"&Editar Plano de Controles",
                    [pvm, fileName] { hook(*pvm, "ADJCONTROL", {Value("CTRLMEMO"), Value(fileName)}); }});
    // The label joins the class names of the form, the dialog and the outer window, as far as they
    // exist; the action itself inspects the form.
    std::string inspector = "&Inspector ";
    if (form.isObject()) inspector += std::string(form.object().cls().name()) + " ";
    inspector += layoutClassName(dialog);
    if (mdiWindow != nullptr) inspector += " " + layoutClassName(*mdiWindow);
    menu.push_back({inspector, [pvm, form] { hook(*pvm, "INSPECT", {form}); }});
    menu.push_back({"&Descarga " + baseName(fileName) + " desde Morvalent Server", [pvm, fileName] {
                        script::vendorFetch(*pvm).aptGet(*pvm, baseName(fileName));
                        // The cached layouts are dropped after the download, so the next load does
                        // not reuse the earlier copy of this file.
                        layoutCache(*pvm).clear();
                    }});
    const Value scriptName = form.isObject() ? kit::readMember(vm, form, "cScript") : Value();
    const std::string program = scriptName.isText() ? trimmed(scriptName.text()) : std::string();
    if (!program.empty())
        menu.push_back({"&Descarga Programa " + program + ".kwsx desde Morvalent Server",
                        [pvm, program] { script::vendorFetch(*pvm).aptGet(*pvm, program + ".kwsx"); }});
    const Value tableValue = form.isObject() ? kit::readMember(vm, form, "cTable") : Value();
    const std::string table = tableValue.isText() ? std::string(tableValue.text()) : std::string();
    // installWindowMenu turns a nil cTable into empty text, which counts here as having no table.
    if (!table.empty()) {
        menu.push_back({"&Asignar Opciones en Campos de la Tabla " + table,
                        [pvm, table] { hook(*pvm, "ZXOPCXTABLAS", {Value(table)}); }});
        menu.push_back({"&Definir Consultas para la tabla " + table,
                        [pvm, table] { pickFromList(*pvm, {"ZXVIEWGRU", "VIG_TABLA", table}); }});
    }
    if (isRecordWindowForm(form)) addScriptEntries(vm, menu, dialog, form, true);
    menu.push_back({"&Asignar Contenido de Ayuda ",
                    [pvm, fileName, form] { hook(*pvm, "SETFTFEDT", {Value(baseName(fileName)), form}); }});
    addProgramEntries(vm, menu, form);
    return menu;
}

void installWindowMenu(xbase::Vm& vm, kit::Window* mdiWindow, kit::Window& dialog, std::string_view file,
                       const Value& form) {
    kit::ZxSettings zx(vm);
    // Forgets the copied position so that it is not offered in another window; copied sizes and
    // colours are kept.
    zx.set("nTopCopy", Value());
    zx.set("nLeftCopy", Value());
    setOwnColor(dialog, false);
    // Gives the form a text value where it had nil; a table name that is already set is not
    // touched.
    if (form.isObject() && kit::readMember(vm, form, "cTable").isNil()) kit::writeMember(vm, form, "cTable", Value(""));
    if (dialog.clientWidget() == nullptr) return;
    // A dialog set up before keeps its one filter, which takes over the new file and form.
    if (auto* made = dialog.clientWidget()->findChild<WindowDesign*>(kWindowFilterName, Qt::FindDirectChildrenOnly))
        made->reset(mdiWindow, std::string(file), form);
    else
        new WindowDesign(dialog, mdiWindow, std::string(file), form);
}

// The point is in client-area coordinates and is converted for open, which expects global ones.
// Without a menu installed earlier by installWindowMenu nothing happens.
void openWindowMenu(kit::Window& dialog, QPoint at) {
    if (dialog.clientWidget() == nullptr) return;
    if (auto* f = dialog.clientWidget()->findChild<WindowDesign*>(kWindowFilterName, Qt::FindDirectChildrenOnly))
        f->open(dialog.clientWidget()->mapToGlobal(at));
}

}  // namespace zx::forms
