// TGroup: a frame with a caption drawn around other controls. It stays
// below the controls it frames and never takes the focus.
#include <QGroupBox>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;

namespace {

class GroupControl : public Control {
public:
    GroupControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        box_ = new QGroupBox(parentWidget);
        box_->setFocusPolicy(Qt::NoFocus);
        refresh();
    }
    QGroupBox* box() const { return box_; }
    void refresh() override {
        const Value& caption = member(win::cCaption);
        if (box_) {
            box_->setTitle(caption.isText() ? toQString(caption.text()) : QString());
            box_->lower();
        }
    }

private:
    QPointer<QGroupBox> box_;
};

// TGroup():New(nTop, nLeft, nBottom, nRight, cLabel, oWnd, nClrFore,
//   nClrBack, lPixel, lDesign, oFont)
void groupNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[6]);
    if (parent == nullptr) return;
    o.slot(win::cCaption) = a.isText(5) ? a[5] : Value("");
    o.slot(win::nClrText) = argColor(a, 7, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 8, parent->member(win::nClrPane));
    o.slot(win::lDesign) = Value(a.logical(10));
    o.slot(win::oFont) = a.isObject(11) ? a[11] : parent->member(win::oFont);
    const bool pixel = a.logical(9);
    Placement from{a.num(1), a.num(2), 0, 0, pixel, kControlUnits};
    Placement to{a.num(3), a.num(4), 0, 0, pixel, kControlUnits};
    const int width = std::max(1, to.left() - from.left());
    const int height = std::max(1, to.top() - from.top());
    setControlMembers(o, *parent, from, width, height);
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    auto* g = new GroupControl(a.vm(), a.self(), parent->clientWidget());
    g->place(g->box(), from.top(), from.left(), width, height);
    g->box()->lower();
    a.ret(a.self());
}

}  // namespace

void defineGroupClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TGroup", "TControl");
    b.method("New", &groupNew).method("SetText", [](Args& a) {
        a.object().slot(win::cCaption) = a.isText(1) ? a[1] : Value(displayText(a.vm(), a[1]));
        if (Window* w = peerOf(a.self())) w->refresh();
    });
}

}  // namespace zx::kit
