// TRadMenu: a numeric value (1 for the first item) shown as a column of
// radio buttons, one item a row. Choosing an item assigns its number
// through the get/set block and runs bChange with the number and the menu.
#include <QButtonGroup>
#include <QFontMetrics>
#include <QRadioButton>
#include <QWidget>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace rad = slot::rad;

namespace {

class RadioControl : public Control {
public:
    RadioControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget, int rowHeight) : Control(vm, self) {
        box_ = new QWidget(parentWidget);
        box_->setFocusPolicy(Qt::NoFocus);
        group_ = new QButtonGroup(box_);
        group_->setExclusive(true);
        const Value& items = member(rad::aItems);
        if (items.isArray()) {
            int row = 0;
            for (const Value& item : items.array().items()) {
                auto* radio = new QRadioButton(toQString(displayText(vm, item)), box_);
                radio->setFocusPolicy(Qt::StrongFocus);
                radio->setGeometry(0, row * rowHeight, 400, rowHeight);
                group_->addButton(radio, row + 1);
                watch(radio);
                ++row;
            }
        }
        QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int id) { chosen(id); });
        refresh();
    }

    QWidget* box() const { return box_; }
    int option() {
        const Value v = blockGet(rad::bSetGet);
        return v.isNumber() ? static_cast<int>(v.int64()) : 0;
    }

    void refresh() override {
        const int n = option();
        member(rad::nOption) = Value(n);
        if (!group_) return;
        if (QAbstractButton* b = group_->button(n)) {
            b->setChecked(true);
        } else if (QAbstractButton* checked = group_->checkedButton()) {
            group_->setExclusive(false);
            checked->setChecked(false);
            group_->setExclusive(true);
        }
    }

    void setOption(int n) {
        blockPut(rad::bSetGet, Value(n));
        refresh();
    }

    bool takesFocus() const override { return group_ != nullptr && !group_->buttons().isEmpty(); }

    void setFocus() override {
        if (!group_) return;
        QAbstractButton* b = group_->checkedButton();
        if (b == nullptr && !group_->buttons().isEmpty()) b = group_->buttons().front();
        if (b != nullptr) b->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool nativeKeys() const override { return true; }

private:
    void chosen(int id) {
        if (destroyed_) return;
        const Value keep = self();
        if (!actionAllowed()) {
            refresh();
            return;
        }
        send("SetOption", {Value(id)});
        if (!destroyed_) send("Change", {});
    }

    QPointer<QWidget> box_;
    QPointer<QButtonGroup> group_;
};

RadioControl* radioOf(Args& a) { return peerAs<RadioControl>(a); }

// TRadMenu():New(nRow, nCol, acItems, bSetGet, oWnd, aHelpIds, nClrFore,
//   nClrBack, cMsg, lUpdate, bChange, nWidth, nHeight, bValid, lDesign,
//   l3D, lPixel, bWhen)
void radioNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[5]);
    if (parent == nullptr) return;
    o.slot(rad::aItems) = a.isArray(3) ? a[3] : Value::newArray();
    if (a.isBlock(4)) {
        o.slot(rad::bSetGet) = a[4];
    } else {
        auto holder = std::make_shared<Value>(Value(1));
        o.slot(rad::bSetGet) = Value(xbase::Block::native([holder](xbase::Vm&, std::span<const Value> args) {
            if (!args.empty()) *holder = args[0].deref();
            return *holder;
        }));
    }
    o.slot(win::nClrText) = argColor(a, 7, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 8, parent->member(win::nClrPane));
    o.slot(win::cMsg) = a.isText(9) ? a[9] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(10));
    o.slot(slot::ctl::bChange) = argBlock(a, 11);
    o.slot(win::bValid) = argBlock(a, 14);
    o.slot(win::lDesign) = Value(a.logical(15));
    o.slot(win::bWhen) = argBlock(a, 18);
    o.slot(win::oFont) = parent->member(win::oFont);

    Placement p{a.num(1), a.num(2), argInt(a, 12), argInt(a, 13), a.logical(17), kControlUnits};
    const QFontMetrics metrics(parent->effectiveFont());
    const int rowHeight = std::max(metrics.height() + 4, static_cast<int>(kControlUnits.rowHeight));
    const int items = static_cast<int>(o.slot(rad::aItems).array().size());
    int widest = 40;
    for (const Value& item : o.slot(rad::aItems).array().items())
        widest = std::max(widest, metrics.horizontalAdvance(toQString(displayText(a.vm(), item))) + 24);
    const int width = p.width > 0 ? p.width : widest;
    const int height = p.height > 0 ? p.height : std::max(1, items) * rowHeight;
    setControlMembers(o, *parent, p, width, height);
    auto* r = new RadioControl(a.vm(), a.self(), parent->clientWidget(), rowHeight);
    r->place(r->box(), p.top(), p.left(), width, height);
    a.ret(a.self());
}

}  // namespace

void defineRadMenuClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TRadMenu", "TControl");
    declareMembers(b, slot::ctl::Count, rad::names, {{rad::nOption, Value(0)}});
    b.method("New", &radioNew)
        .method("Refresh", [](Args& a) {
            if (RadioControl* r = radioOf(a)) r->refresh();
        })
        .method("SetOption", [](Args& a) {
            if (RadioControl* r = radioOf(a)) r->setOption(argInt(a, 1));
        })
        .method("GetOption", [](Args& a) {
            RadioControl* r = radioOf(a);
            a.ret(Value(r != nullptr ? r->option() : 0));
        })
        .method("Change", [](Args& a) {
            if (RadioControl* r = radioOf(a)) r->changed({Value(r->option()), a.self()});
        })
        .method("VarGet", [](Args& a) {
            const Value block = a.object().slot(rad::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        });
}

}  // namespace zx::kit
