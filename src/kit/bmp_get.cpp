// TBmpGet, the lookup field: an edit field with a small picture button
// inside its right edge. The button and F6 run the lookup action (bAction)
// with the field; dates take the program's date format.
//
// The button is placed (Default) when the window holding the field is
// linked, and again by SetBitmap; only a field with an action and a picture
// gets one.
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "kit/control.h"
#include "kit/control_messages.h"
#include "kit/event_guard.h"
#include "kit/get_control.h"
#include "kit/graphic_objects.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/virtual_key.h"
#include "kit/zx_settings.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace get = slot::get;
namespace bget = slot::bget;

namespace {

bool filled(const Value& v) { return v.isText() && !v.text().empty(); }

// The field's lookup keys (without the menu look): Enter runs its valid
// block, F6 its action, each without arguments and only when set.
Value lookupKeysBlock(const Value& field) {
    return Value(xbase::Block::native([field](xbase::Vm& vm, std::span<const Value> args) {
        const int key = !args.empty() && args[0].isNumber() ? static_cast<int>(args[0].int64()) : 0;
        xbase::Object& o = field.deref().object();
        const int slot = key == vk::kReturn ? win::bValid : key == vk::kF6 ? slot::ctl::bAction : -1;
        if (slot >= 0 && o.slot(slot).isBlock()) vm.eval(o.slot(slot), {});
        return Value();
    }));
}

// Keeps the button at its distance from the field's right edge while the
// field is resized. It belongs to the button and goes with it.
class KeepRightEdge : public QObject {
public:
    KeepRightEdge(QWidget* field, QWidget* button, int gap) : QObject(button), field_(field), button_(button), gap_(gap) {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::Resize && button_ && field_)
            button_->move(field_->width() - button_->width() - gap_, button_->y());
        return false;
    }

private:
    QPointer<QWidget> field_;
    QPointer<QWidget> button_;
    int gap_;
};

void endButton(xbase::Object& o) {
    Value button = o.slot(bget::oBmp);
    o.slot(bget::oBmp) = Value();
    if (Window* b = peerOf(button); b != nullptr && !b->destroyed()) static_cast<Control*>(b)->end();
}

// Default: the button inside the field's right edge.
void placeButton(Args& a) {
    xbase::Object& o = a.object();
    auto* field = peerAs<GetControl>(a);
    if (field == nullptr || !o.slot(slot::ctl::bAction).isBlock()) return;
    const Value res = o.slot(bget::cResName);
    const Value file = o.slot(bget::cBmpFile);
    if (!filled(res) && !filled(file)) return;
    QPixmap picture = filled(res) ? loadPicture(res.text()) : QPixmap();
    if (picture.isNull() && filled(res)) picture = loadPicture(std::string(res.text()) + ".bmp");
    if (picture.isNull() && filled(file)) picture = loadPicture(file.text());
    const int bw = picture.isNull() ? 16 : picture.width();
    const int bh = picture.isNull() ? 16 : picture.height();
    const int fw = field->width();
    const int fh = field->height();
    const int top = std::min(2, (fh - bh) / 2);
    Window* parent = field->parent();
    const bool right = o.slot(get::nAlign).isNumber() && o.slot(get::nAlign).int64() == 1;
    // The gap to the right edge, kept on resizes (none for the first two).
    int left;
    int keptGap = -1;
    if (right) left = 2;
    else if (parent != nullptr && fh > parent->height() - 5) left = fw - bw - 1;
    else if ((field->styleBits() & style::kVScroll) != 0) left = fw - bw - (keptGap = 22);
    else left = fw - bw - (keptGap = 5);
    // A click gives the field the focus and, when it took it, runs the action.
    const QPointer<Window> me(field);
    o.slot(bget::bBmpAction) = Value(xbase::Block::native([me](xbase::Vm& vm, std::span<const Value>) {
        if (!me || me->destroyed()) return Value();
        me->setFocus();
        processPendingEvents();
        if (!me || me->destroyed() || !me->hasFocus()) return Value();
        const Value action = me->member(slot::ctl::bAction);
        return action.isBlock() ? vm.eval(action, {me->self()}) : Value();
    }));
    if (o.slot(bget::oBmpCursor).isNil()) o.slot(bget::oBmpCursor) = newKitObject(a.vm(), "TCursor", std::vector<Value>{Value(), Value("HAND")});
    std::vector<Value> args(19);
    args[0] = Value(top);
    args[1] = Value(left);
    args[2] = Value(bw);
    args[3] = Value(bh);
    args[4] = res;
    args[5] = file;
    args[6] = Value(true);
    args[7] = a.self();
    args[8] = o.slot(bget::bBmpAction);
    args[12] = o.slot(bget::oBmpCursor);
    args[16] = Value(true);
    const Value button = newKitObject(a.vm(), "TBitmap", args);
    o.slot(bget::oBmp) = button;
    if (Window* b = peerOf(button)) {
        // The button is part of the field, not a stop of the tab order.
        field->removeControl(button.object());
        if (b->widget() != nullptr) {
            b->widget()->setFocusPolicy(Qt::NoFocus);
            if (keptGap >= 0 && field->widget() != nullptr) new KeepRightEdge(field->widget(), b->widget(), keptGap);
        }
        b->member(win::oWnd) = a.self();
    }
}

// TBmpGet():New(<the 29 arguments of TGet>, cResName, cBmpFile, bAction,
//   oCursor)
void bmpGetNew(Args& a) {
    xbase::Vm& vm = a.vm();
    const ZxSettings settings(vm);
    std::vector<Value> args(30);
    for (int i = 1; i <= 29; ++i) args[static_cast<std::size_t>(i - 1)] = a[i];
    const Value block = a[3];
    const Value value = block.isBlock() ? vm.eval(block, {}) : Value();
    const std::string dateFormat = settings.text("cFormatoFecha");
    const bool noPicture = !a.isText(7) || a.text(7).empty();
    if (value.isDate() && noPicture && !dateFormat.empty()) args[6] = Value(dateFormat);
    if (value.isNil() && block.isBlock() && !dateFormat.empty() && args[6].isText() && args[6].text() == dateFormat)
        vm.eval(block, {Value::date(0)});
    const Value self = a.self();
    vm.sendFrom(self, vm.registry().findClass("TGet"), *vm.symbol("New"), args);
    xbase::Object& o = a.object();
    o.slot(bget::cResName) = a.isText(30) ? a[30] : Value("");
    o.slot(bget::cBmpFile) = a.isText(31) ? a[31] : Value("");
    o.slot(slot::ctl::bAction) = argBlock(a, 32);
    o.slot(bget::oBmpCursor) = a[33];
    if (!settings.logical("lMenuXP", true)) o.slot(win::bKeyDown) = lookupKeysBlock(self);
    a.ret(self);
}

// ReDefine(<the 20 arguments of TGet's ReDefine>, cResName, cBmpFile,
//   bAction, oCursor)
void bmpGetReDefine(Args& a) {
    xbase::Vm& vm = a.vm();
    std::vector<Value> args(20);
    for (int i = 1; i <= 20; ++i) args[static_cast<std::size_t>(i - 1)] = a[i];
    const Value self = a.self();
    vm.sendFrom(self, vm.registry().findClass("TGet"), *vm.symbol("ReDefine"), args);
    xbase::Object& o = a.object();
    o.slot(bget::cResName) = a.isText(21) ? a[21] : Value("");
    o.slot(bget::cBmpFile) = a.isText(22) ? a[22] : Value("");
    o.slot(slot::ctl::bAction) = argBlock(a, 23);
    o.slot(bget::oBmpCursor) = a[24];
    if (!ZxSettings(vm).logical("lMenuXP", true)) o.slot(win::bKeyDown) = lookupKeysBlock(self);
    a.ret(self);
}

}  // namespace

void defineBmpGetClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TBmpGet", "TGet");
    declareMembers(b, get::Count, bget::names, {{bget::cResName, Value("")}, {bget::cBmpFile, Value("")}});
    b.method("New", &bmpGetNew)
        .method("ReDefine", &bmpGetReDefine)
        .method("Default", &placeButton)
        .method("KeyDown", [](Args& a) {
            const Value action = a.object().slot(slot::ctl::bAction);
            if (a.isNumber(1) && a.integer(1) == vk::kF6 && action.isBlock()) return a.ret(a.vm().eval(action, {a.self()}));
            if (auto* g = peerAs<GetControl>(a)) a.ret(g->sendAs("TGET", "KeyDown", {a[1], a[2]}));
        })
        .method("SetBitmap", [](Args& a) {
            xbase::Object& o = a.object();
            endButton(o);
            o.slot(bget::cResName) = a.isText(1) ? a[1] : Value("");
            o.slot(bget::cBmpFile) = a.isText(2) ? a[2] : Value("");
            o.slot(slot::ctl::bAction) = argBlock(a, 3);
            o.slot(bget::oBmpCursor) = a[4];
            placeButton(a);
            if (Window* w = peerOf(a.self())) w->refresh();
        })
        .method("DelBitmap", [](Args& a) {
            xbase::Object& o = a.object();
            endButton(o);
            o.slot(bget::cResName) = Value("");
            o.slot(bget::cBmpFile) = Value("");
            o.slot(slot::ctl::bAction) = Value();
            o.slot(bget::oBmpCursor) = Value();
        });
    // BMPGETKEYDOWN(oGet): the lookup keys as the field's bKeyDown.
    reg.add("BMPGETKEYDOWN", [](Args& a) {
        if (a.isObject(1)) {
            const int slot = a[1].deref().object().cls().slotIndex("bKeyDown");
            if (slot >= 0) a[1].deref().object().slot(slot) = lookupKeysBlock(a[1]);
        }
        a.ret(Value(true));
    });
}

}  // namespace zx::kit
