#include "grid/list_hooks.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "common/hooks_runner.h"
#include "common/macro_variables.h"
#include "grid/list_actions.h"
#include "grid/list_definition.h"
#include "grid/list_window.h"
#include "kit/framed_window.h"
#include "kit/grid_control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/safe_callback.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "table/table_classes.h"
#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::grid {

using xbase::Args;
using xbase::Value;

namespace {

kit::GridControl* gridOf(const Value& lbx) {
    const Value brw = listMember(lbx, "oBrw");
    kit::GridControl* g = brw.isObject() ? kit::GridControl::of(brw) : nullptr;
    return g != nullptr && !g->destroyed() ? g : nullptr;
}

bool flag(const Value& lbx, std::string_view name) {
    const Value& v = listMember(lbx, name);
    return v.isLogical() && v.logical();
}

// -1 without a cursor, 0 without rows, else 1 (rows still coming are not
// waited for: the first tells).
std::int64_t rowCount(const Value& lbx) {
    const table::CursorHandle* h = table::cursorHandleOf(listMember(lbx, "oCursor"));
    return h != nullptr ? (h->cursor.empty() ? 0 : 1) : -1;
}

// The list is still open (not closed nor ended).
bool alive(const Value& lbx) {
    return table::cursorHandleOf(listMember(lbx, "oCursor")) != nullptr && listMember(lbx, "oWnd").isObject();
}

void refreshBar(const Value& lbx) {
    if (kit::Window* bar = kit::Window::of(listMember(lbx, "oBar")); bar != nullptr && !bar->destroyed())
        bar->evaluateWhens();
}

// The first control of the bar checks its when-condition again (the user's
// rights may have changed while another window was in front).
void firstBarWhen(xbase::Vm& vm, const Value& lbx) {
    if (kit::ZxSettings(vm).text("cMapaTab").empty()) return;
    kit::Window* bar = kit::Window::of(listMember(lbx, "oBar"));
    if (bar == nullptr || bar->destroyed() || bar->controls().empty()) return;
    kit::Window* first = bar->controls().front();
    const Value when = vm.send(first->self(), "bWhen");
    if (!when.isBlock()) return;
    const Value on = vm.eval(when, {});
    xbase::sendQuietly(vm, first->self(), on.isLogical() && !on.logical() ? "Disable" : "Enable", {});
}

// The window became the user's: the list is current, LBXGOTFOCUS runs, the
// buttons check their conditions; a list whose rows are all gone closes.
// GotFocus's work, once however the focus comes and goes meanwhile.
bool becomeCurrent(xbase::Vm& vm, const Value& lbx) {
    if (!alive(lbx) || flag(lbx, "lInFocus")) return false;
    listMember(lbx, "lInFocus") = Value(true);
    kit::ZxSettings s(vm);
    s.set("oLbx", lbx);
    s.set("cHelpRtf", listMember(lbx, "cFileRtf"));
    if (kit::GridControl* g = gridOf(lbx)) g->setFocus();
    common::runScriptHook(vm, "LBXGOTFOCUS", {lbx});
    refreshBar(lbx);
    listMember(lbx, "lInFocus") = Value(false);
    return true;
}

// The plain look (the settings object's lMenuXP false): the first control
// of the bar checks its condition again and the frame cascades its windows.
// Cascading happens once each time the window comes to the front, not for
// every click inside it (a window dragged by its title stays where the user
// left it).
void plainGotFocus(xbase::Vm& vm, const Value& lbx) {
    if (!alive(lbx) || flag(lbx, "lInFocus")) return;
    listMember(lbx, "lInFocus") = Value(true);
    firstBarWhen(vm, lbx);
    auto* framed = dynamic_cast<kit::FramedWindow*>(kit::Window::of(listMember(lbx, "oWnd")));
    const bool again = flag(lbx, "lCascaded");
    listMember(lbx, "lCascaded") = Value(true);
    if (framed != nullptr && !framed->destroyed() && !again)
        if (auto* frame = dynamic_cast<kit::FramedWindow*>(framed->parent()); frame != nullptr && !frame->destroyed())
            kit::MdiFrameAccess::cascade(*frame);
    listMember(lbx, "lInFocus") = Value(false);
}

void windowGotFocus(xbase::Vm& vm, const Value& lbx) {
    if (!kit::ZxSettings(vm).logical("lMenuXP", true)) return plainGotFocus(vm, lbx);
    if (!becomeCurrent(vm, lbx)) return;
    common::publico(vm, "oZxLbx", lbx);
    firstBarWhen(vm, lbx);
    // Only once the window is up: an empty list stays while its start
    // action (a new record) is worked, and closes when the user comes back
    // to it still empty.
    if (!flag(lbx, "lStart") && alive(lbx) && rowCount(lbx) == 0) vm.send(lbx, "ChkData");
}

// The area a list window may take: the frame's client area for an MDI
// child, the screen's free area for a window of its own.
QSize roomOf(kit::Window& w) {
    if (auto* framed = dynamic_cast<kit::FramedWindow*>(&w); framed != nullptr && framed->subWindow() != nullptr &&
                                                             framed->subWindow()->mdiArea() != nullptr)
        return framed->subWindow()->mdiArea()->viewport()->size();
    QWidget* top = w.widget() != nullptr ? w.widget()->window() : nullptr;
    if (top != nullptr && top->screen() != nullptr) return top->screen()->availableGeometry().size();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().size();
    return {};
}

void runMoved(xbase::Vm& vm, const Value& lbx, std::string_view how) {
    if (!alive(lbx)) return;
    common::runScriptHook(vm, "LBXMOVED", {lbx, listMember(lbx, "oWnd"), listMember(lbx, "oBrw"), Value(std::string(how))});
}

// A press on the title bar of the list's MDI window (where a move by the
// mouse starts) is a mouse-down on the window as much as one on its client.
class TitleBarPress final : public QObject {
public:
    TitleBarPress(QMdiSubWindow& sub, xbase::Vm& vm, const Value& lbx) : QObject(&sub), sub_(&sub), vm_(vm), lbx_(lbx) {
        sub.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != sub_ || event->type() != QEvent::MouseButtonPress) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QWidget* body = sub_->widget();
        const int titleBottom = body != nullptr ? body->geometry().top() : 0;
        if (e->button() == Qt::LeftButton && e->position().toPoint().y() < titleBottom) {
            const Value keep = lbx_;
            kit::runGuarded("TZxLbx:LBXMOVED", [&] { runMoved(vm_, keep, "DOWN"); });
        }
        return false;
    }

private:
    QPointer<QMdiSubWindow> sub_;
    xbase::Vm& vm_;
    Value lbx_;
};

}  // namespace

void wireGridHooks(xbase::Vm& vm, const Value& lbx) {
    const Value brw = listMember(lbx, "oBrw");
    if (!brw.isObject()) return;
    brw.object().slot(kit::slot::win::bResized) =
        nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
            listMember(lbx, "lResized") = Value(true);
            common::runScriptHook(v, "LBXRESIZED", {lbx, listMember(lbx, "oWnd"), listMember(lbx, "oBrw")});
            return Value();
        });
    (void)vm;
}

void prepareListStart(xbase::Vm& vm, const Value& lbx) {
    if (rowCount(lbx) != 0) return;
    const std::int64_t n = listNewButton(lbx);
    listMember(lbx, "bStart") = nativeBlock([lbx, n](xbase::Vm& v, std::span<const Value>) {
        if (n > 0) {
            // The NEW button's own condition decides here, not the empty list.
            listMember(lbx, "lStartRun") = Value(true);
            const Value when = v.send(lbx, "RunAction", {Value::integer(n), Value(), Value(false)});
            listMember(lbx, "lStartRun") = Value(false);
            if (!(when.isLogical() && !when.logical())) {
                v.send(lbx, "RunAction", {Value::integer(n), Value(), Value(true)});
                return Value(true);
            }
        }
        kit::prompter().alert("Tabla Vacia, Sin Permiso para Incluir", {});
        return Value(false);
    });
    disableListButtons(vm, lbx);
}

void runListWindowInit(xbase::Vm& vm, const Value& lbx) {
    if (!alive(lbx) || flag(lbx, "lInitDone")) return;
    listMember(lbx, "lInitDone") = Value(true);
    const Value wnd = listMember(lbx, "oWnd");
    kit::GridControl* g = gridOf(lbx);
    if (g != nullptr) g->setFocus();
    common::runScriptHook(vm, "LBXSYSMENU", {wnd, lbx});
    common::runScriptHook(vm, "LBXRESTOREPAR", {lbx});
    if (!alive(lbx)) return;
    if (flag(lbx, "lDialog")) {
        if (const ListDefinition* d = listDefinitionOf(lbx); d != nullptr && d->logical("GOBOTTOM") && (g = gridOf(lbx))) {
            g->goBottom();
            g->refreshAll();
        }
        // A dialog list stands at least 130 pixels from the top.
        if (kit::Window* w = kit::Window::of(wnd); w != nullptr && w->widget() != nullptr) {
            QWidget* top = w->widget()->window();
            if (top->isWindow() && top->y() < 130) top->move(top->x(), 130);
        }
    } else if (const Value bar = listMember(lbx, "oMsgBar"); bar.isObject()) {
        const Value grey = kit::ZxSettings(vm).get("nGris");
        if (grey.isNumber()) xbase::sendQuietly(vm, bar, "SetColor", std::vector<Value>{Value::integer(0), grey});
    }
    listMember(lbx, "lStart") = Value(false);
    if (const Value start = listMember(lbx, "bStart"); start.isBlock()) vm.eval(start, {lbx});
}

void setListWindowBlocks(xbase::Vm& vm, const Value& lbx) {
    const Value wnd = listMember(lbx, "oWnd");
    if (!wnd.isObject()) return;
    xbase::Object& w = wnd.object();
    listMember(lbx, "lStart") = Value(true);
    const bool dialog = flag(lbx, "lDialog");
    w.slot(kit::slot::win::bInit) = nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
        runListWindowInit(v, lbx);
        return Value();
    });
    w.slot(kit::slot::win::bValid) = nativeBlock([lbx, dialog](xbase::Vm& v, std::span<const Value>) {
        if (flag(lbx, "lValidDone")) return Value(true);
        listMember(lbx, "lValidDone") = Value(true);
        if (const Value valid = listMember(lbx, "bValid"); valid.isBlock()) v.eval(valid, {lbx});
        v.send(lbx, "CancelFind");
        if (dialog) {
            kit::ZxSettings s(v);
            s.set("lSetDialog", Value(false));
            s.set("lLbxDialog", Value(false));
        } else {
            v.send(lbx, "Close");
        }
        return Value(true);
    });
    if (dialog) return;
    w.slot(kit::slot::win::bMoved) = nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
        runMoved(v, lbx, "MOVE");
        return Value();
    });
    w.slot(kit::slot::win::bLClicked) = nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
        runMoved(v, lbx, "DOWN");
        return Value();
    });
    if (auto* framed = dynamic_cast<kit::FramedWindow*>(kit::Window::of(wnd)); framed != nullptr && framed->subWindow())
        new TitleBarPress(*framed->subWindow(), vm, lbx);
    w.slot(kit::slot::win::bGotFocus) = nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
        windowGotFocus(v, lbx);
        return Value();
    });
    // Leaving the window ends a find typed into a cell (only while one is
    // open: the grid's columns keep their own edit settings otherwise).
    w.slot(kit::slot::win::bLostFocus) = nativeBlock([lbx](xbase::Vm& v, std::span<const Value>) {
        // Another window in front: the next focus cascades again.
        if (auto* framed = dynamic_cast<kit::FramedWindow*>(kit::Window::of(listMember(lbx, "oWnd")));
            framed == nullptr || framed->subWindow() == nullptr || framed->subWindow()->mdiArea() == nullptr ||
            framed->subWindow()->mdiArea()->activeSubWindow() != framed->subWindow())
            listMember(lbx, "lCascaded") = Value(false);
        const Value brw = listMember(lbx, "oBrw");
        if (!alive(lbx) || flag(lbx, "lInFocus") || !brw.isObject()) return Value();
        const Value& editing = brw.object().slot(kit::slot::brw::lEditMode);
        if (!editing.isLogical() || !editing.logical()) return Value();
        listMember(lbx, "lInFocus") = Value(true);
        v.send(lbx, "CancelFind");
        listMember(lbx, "lInFocus") = Value(false);
        return Value();
    });
    (void)vm;
}

std::string placeListWindow(xbase::Vm& vm, const Value& lbx) {
    const bool fullSize = flag(lbx, "lFullSize");
    const bool fullHeight = flag(lbx, "lFullHight");
    const bool fullWidth = flag(lbx, "lFullWidht");
    kit::Window* w = kit::Window::of(listMember(lbx, "oWnd"));
    if (w == nullptr || w->destroyed()) return fullSize ? "MAXIMIZED" : "NORMAL";
    kit::ZxSettings s(vm);
    if (!s.get("nWndTop").isNumber()) s.set("nWndTop", Value::integer(90));
    const QSize room = roomOf(*w);
    int top = static_cast<int>(w->object().slot(kit::slot::win::nTop).isNumber() ? w->object().slot(kit::slot::win::nTop).num() : 0);
    int left = static_cast<int>(w->object().slot(kit::slot::win::nLeft).isNumber() ? w->object().slot(kit::slot::win::nLeft).num() : 0);
    int width = w->width();
    int height = w->height();
    const bool underControl = listMember(lbx, "oGet").isObject() && listMember(lbx, "nTop").isNumber();
    if (underControl) {
        // The window already stands under the control (its place is taken
        // in the frame's own coordinates, so nothing is taken off for the
        // frame's bars); full height keeps it there.
        if (!fullHeight || room.height() <= 160) return fullSize ? "MAXIMIZED" : "NORMAL";
        height = room.height() - 160;
    } else {
        if (fullHeight && room.height() > 160) {
            top = 0;
            height = room.height() - 160;
        }
        if (fullWidth && room.width() > 20) {
            left = 0;
            width = std::max(width, room.width() - 20);
        }
    }
    if (underControl || fullHeight || fullWidth) w->move(top, left, width, height);
    return fullSize ? "MAXIMIZED" : "NORMAL";
}

void registerListHooks(xbase::Registry& reg) {
    xbase::Class* cls = reg.findClass("TZXLBX");
    if (cls == nullptr) return;
    // GotFocus: the window is the current list, its grid has the keyboard,
    // LBXGOTFOCUS runs and the buttons check their conditions.
    cls->addMethod("GotFocus", [](Args& a) {
        becomeCurrent(a.vm(), a.self());
        a.ret(Value());
    });
}

}  // namespace zx::grid
