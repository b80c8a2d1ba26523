#include "kit/dialog.h"

#include <QApplication>
#include <QDialog>

#include <optional>

#include "kit/active_window_scope.h"
#include "kit/control_messages.h"
#include "kit/event_guard.h"
#include "kit/zx_settings.h"
#include "kit/kit_slots.h"
#include "kit/member_values.h"
#include "kit/safe_callback.h"
#include "kit/window_registry.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace win = slot::win;

void updateDialogFlags(xbase::Vm& vm) {
    int open = 0;
    for (Window* w : livePeers(vm)) {
        if (!w->isDialog() || w->destroyed()) continue;
        const auto* d = static_cast<Dialog*>(w);
        if (!d->embedded() && !d->ended()) ++open;
    }
    const ZxSettings settings(vm);
    settings.set("lDialog", Value(open > 0));
    settings.set("lKeyOn", Value(open == 0));
}

Dialog::Dialog(xbase::Vm& vm, const Value& self, QWidget* host) : Window(vm, self) {
    Window* p = parent();
    QWidget* w = nullptr;
    if (host != nullptr) {
        w = new QWidget(host);
        member(win::nStyle) = Value(static_cast<double>(styleBits() | style::kChild));
    } else if ((styleBits() & style::kChild) != 0 && p != nullptr && p->clientWidget() != nullptr) {
        w = new QWidget(p->clientWidget());
    } else {
        auto* d = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowCloseButtonHint);
        d->setSizeGripEnabled(false);
        w = d;
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->hide();
    setWidget(w);
    const int top = memberInt(member(win::nTop));
    const int left = memberInt(member(win::nLeft));
    const int width = memberInt(member(win::nRight)) - left + 1;
    const int height = memberInt(member(win::nBottom)) - top + 1;
    move(top, left, std::max(1, width), std::max(1, height));
}

bool Dialog::embedded() const { return widget_ != nullptr && !widget_->isWindow(); }

void Dialog::placeOnScreen() {
    if (!widget_ || embedded()) return;
    int top = memberInt(member(win::nTop));
    int left = memberInt(member(win::nLeft));
    if (Window* p = parent(); p != nullptr && p->clientWidget() != nullptr && p->clientWidget()->isVisible()) {
        const QPoint origin = p->clientWidget()->mapToGlobal(QPoint(0, 0));
        top += origin.y();
        left += origin.x();
    }
    move(top, left, widget_->width(), widget_->height());
}

void Dialog::initiate(bool centered) {
    link();
    placeOnScreen();
    if (centered && !embedded()) {
        Window* p = parent();
        center(p != nullptr ? p->widget() : nullptr);
    }
    const Value keep = self();
    runGuarded("bWhen", [&] { evaluateWhens(); });
    if (destroyed_) return;
    const Value init = evalMember(win::bInit, {self()});
    if (destroyed_ || ended_) return;
    updateDialogFlags(*vm_);
    const bool setFocus = !(init.isLogical() && !init.logical());
    if (setFocus && widget_ && !embedded()) {
        QWidget* f = widget_->focusWidget();
        if (f == nullptr || f == widget_.data()) goToControl(nullptr, true);
    }
}

void Dialog::setFocus() {
    if (!widget_) return;
    if (widget_->isWindow()) {
        widget_->activateWindow();
        raiseWindow(*widget_);
    }
    // As a dialog box does: a control of its own that has the focus keeps
    // it; otherwise the control that had it last, else the first that
    // takes it. The dialog itself holds it only when it has none.
    QWidget* now = QApplication::focusWidget();
    if (now != nullptr && now != widget_.data() && widget_->isAncestorOf(now)) return;
    QWidget* last = widget_->focusWidget();
    if (last != nullptr && last != widget_.data() && widget_->isAncestorOf(last) && last->isVisible() && last->isEnabled() &&
        last->focusPolicy() != Qt::NoFocus) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (Window* c : controls())
        if (!c->destroyed() && c->takesFocus() && c->isEnabledNow() && c->widget() != nullptr && c->widget()->isVisible()) {
            c->setFocus();
            return;
        }
    widget_->setFocus(Qt::OtherFocusReason);
}

Value Dialog::activate(bool modal, bool centered) {
    if (destroyed_) return member(win::nResult);
    if (running()) return Value();
    activated_ = true;
    ended_ = false;
    modal_ = modal && !embedded();
    member(slot::dlg::lModal) = Value(modal_);
    member(slot::dlg::lCentered) = Value(centered);
    const Value keep = self();
    std::optional<ActiveWindowScope> giveBack;
    if (modal_) giveBack.emplace();
    if (modal_ && widget_) widget_->setWindowModality(Qt::ApplicationModal);
    initiate(centered);
    if (destroyed_) return member(win::nResult);
    if (ended_) {
        destroy();
        return member(win::nResult);
    }
    show();
    if (!modal_) return Value();
    if (widget_) {
        raiseWindow(*widget_);
        widget_->activateWindow();
    }
    {
        ModalLoopScope scope;
        QEventLoop loop;
        loop_ = &loop;
        if (!ended_ && !destroyed_) loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
    }
    destroy();
    return member(win::nResult);
}

bool Dialog::end(const Value& result) {
    if (destroyed_) return true;
    const Value keep = self();
    if (member(win::bValid).isBlock()) {
        const Value ok = vm_->eval(member(win::bValid), {self()});
        if (ok.isLogical() && !ok.logical()) return false;
        if (destroyed_) return true;
    }
    member(win::nResult) = result;
    destroyToolMessages(*this);
    ended_ = true;
    updateDialogFlags(*vm_);
    if (!activated_) return true;
    if (modal_) {
        if (widget_) widget_->hide();
        if (loop_ != nullptr) loop_->exit(0);
    } else {
        destroy();
    }
    return true;
}

bool Dialog::dialogEnter(Window* from) {
    if (embedded()) return false;
    // The button that has the focus, else the default button.
    Window* target = from != nullptr && isKindOf(*from, "TBUTTON") ? from : nullptr;
    for (Window* c : controls()) {
        if (target != nullptr) break;
        if (!c->linked() || !c->isEnabledNow() || !isKindOf(*c, "TBUTTON")) continue;
        const Value& def = c->member(slot::btn::lDefault);
        if (def.isLogical() && def.logical()) target = c;
    }
    if (target == nullptr) return false;
    const Value keep = target->self();
    vm_->send(keep, "Click", {});
    return true;
}

bool Dialog::dialogEscape() {
    if (embedded()) return false;
    const Value keep = self();
    vm_->send(keep, "End", {Value(2)});
    return true;
}

bool Dialog::onCloseRequest() {
    const Value keep = self();
    send("End", {Value(2)});
    return false;
}

void Dialog::destroy() {
    if (destroyed_) return;
    // Torn down without End: the control the focus left in nResult dies
    // with the dialog and is no answer.
    if (!ended_ && member(win::nResult).isObject()) member(win::nResult) = Value();
    ended_ = true;
    if (loop_ != nullptr) loop_->exit(0);
    Window::destroy();
    updateDialogFlags(*vm_);
}

}  // namespace zx::kit
