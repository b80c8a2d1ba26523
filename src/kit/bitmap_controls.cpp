// TBitmap and TIcon: a picture from a file shown in a window, stretched to
// the control's size when asked (ADJUST). A click runs bLClicked. The
// program has no resources of its own: a resource name is looked for as a
// file (as it is, then with ".bmp" or ".ico").
//
// A TIcon created without a place (DEFINE ICON) is only a picture for
// windows to show as their icon.
#include <QLabel>
#include <QPixmap>

#include "kit/control.h"
#include "kit/graphic_objects.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace bmp = slot::bmp;

namespace {

QPixmap pictureOf(const Value& file, const Value& resource, std::string_view extension) {
    for (const Value* name : {&file, &resource}) {
        if (!name->isText() || name->text().empty()) continue;
        QPixmap p = loadPicture(name->text());
        if (p.isNull()) p = loadPicture(std::string(name->text()) + std::string(extension));
        if (!p.isNull()) return p;
    }
    return {};
}

class BitmapControl : public Control {
public:
    BitmapControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget, std::string_view extension)
        : Control(vm, self), extension_(extension) {
        label_ = new QLabel(parentWidget);
        label_->setFocusPolicy(Qt::NoFocus);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        reload();
    }

    QLabel* label() const { return label_; }
    const QPixmap& picture() const { return picture_; }

    void reload() {
        picture_ = pictureOf(member(bmp::cBmpFile), member(bmp::cResName), extension_);
        if (!label_) return;
        const Value& stretch = member(bmp::lStretch);
        label_->setScaledContents(stretch.isLogical() && stretch.logical());
        label_->setPixmap(picture_);
    }

    void refresh() override {
        if (label_) label_->update();
    }

private:
    QPointer<QLabel> label_;
    QPixmap picture_;
    std::string extension_;
};

BitmapControl* bitmapOf(Args& a) { return peerAs<BitmapControl>(a); }

void placeBitmap(Args& a, xbase::Object& o, Window& parent, const Placement& p, bool border, std::string_view ext) {
    setControlMembers(o, parent, p, std::max(1, p.width), std::max(1, p.height));
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    auto* b = new BitmapControl(a.vm(), a.self(), parent.clientWidget(), ext);
    if (border) b->label()->setFrameStyle(QFrame::Box | QFrame::Plain);
    const int width = p.width > 0 ? p.width : std::max(1, b->picture().width());
    const int height = p.height > 0 ? p.height : std::max(1, b->picture().height());
    b->place(b->label(), p.top(), p.left(), width, height);
}

// TBitmap():New(nTop, nLeft, nWidth, nHeight, cResName, cBmpFile, lNoBorder,
//   oWnd, bLClicked, bRClicked, lScroll, lStretch, oCursor, cMsg, lUpdate,
//   bWhen, lPixel, bValid, lDesign)
void bitmapNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[8]);
    if (parent == nullptr) return;
    o.slot(bmp::cResName) = a.isText(5) ? a[5] : Value("");
    o.slot(bmp::cBmpFile) = a.isText(6) ? a[6] : Value("");
    o.slot(win::bLClicked) = argBlock(a, 9);
    o.slot(win::bRClicked) = argBlock(a, 10);
    o.slot(bmp::lScroll) = Value(a.logical(11));
    o.slot(bmp::lStretch) = Value(a.logical(12));
    o.slot(win::oCursor) = a[13];
    o.slot(win::cMsg) = a.isText(14) ? a[14] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(15));
    o.slot(win::bWhen) = argBlock(a, 16);
    o.slot(win::bValid) = argBlock(a, 18);
    o.slot(win::lDesign) = Value(a.logical(19));
    o.slot(win::nClrText) = parent->member(win::nClrText);
    o.slot(win::nClrPane) = parent->member(win::nClrPane);
    const Placement p{a.num(1), a.num(2), argInt(a, 3), argInt(a, 4), a.logical(17), kControlUnits};
    placeBitmap(a, o, *parent, p, !a.logical(7), ".bmp");
    a.ret(a.self());
}

// ReDefine(nId, cResName, cBmpFile, oWnd, bLClicked, bRClicked, lStretch,
//   oCursor, cMsg, lUpdate, bWhen)
void bitmapReDefine(Args& a) {
    reDefineThroughNew(a, 19, {{4, 2}, {5, 3}, {7, 4}, {8, 5}, {9, 6}, {11, 7}, {12, 8}, {13, 9}, {14, 10}, {15, 11}},
                       {6, 16});
}

// TIcon():New(nRow, nCol, cResName, cIcoFile, lBorder, bClick, oWnd,
//   lUpdate, bWhen, nClrFore, nClrBack)
void iconNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(bmp::cResName) = a.isText(3) ? a[3] : Value("");
    o.slot(bmp::cBmpFile) = a.isText(4) ? a[4] : Value("");
    // Without a place and a window it is a picture for windows, no control.
    if (!a.isNumber(1) && !a.isObject(7)) return a.ret(a.self());
    Window* parent = controlParent(a, a[7]);
    if (parent == nullptr) return;
    o.slot(win::bLClicked) = argBlock(a, 6);
    o.slot(slot::ctl::lUpdate) = Value(a.logical(8));
    o.slot(win::bWhen) = argBlock(a, 9);
    o.slot(win::nClrText) = argColor(a, 10, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 11, parent->member(win::nClrPane));
    const Placement p{a.num(1), a.num(2), 32, 32, false, kControlUnits};
    placeBitmap(a, o, *parent, p, a.logical(5), ".ico");
    a.ret(a.self());
}

void declarePictureMethods(xbase::ClassBuilder& b) {
    b.method("LoadBmp", [](Args& a) {
         a.object().slot(bmp::cBmpFile) = a.isText(1) ? a[1] : Value("");
         if (BitmapControl* c = bitmapOf(a)) c->reload();
     })
        .method("SetBmp", [](Args& a) {
            a.object().slot(bmp::cResName) = a.isText(1) ? a[1] : Value("");
            a.object().slot(bmp::cBmpFile) = Value("");
            if (BitmapControl* c = bitmapOf(a)) c->reload();
        })
        .method("Reload", [](Args& a) {
            if (BitmapControl* c = bitmapOf(a)) c->reload();
        })
        .method("nWidthBmp", [](Args& a) {
            BitmapControl* c = bitmapOf(a);
            a.ret(Value(c != nullptr ? c->picture().width() : 0));
        })
        .method("nHeightBmp", [](Args& a) {
            BitmapControl* c = bitmapOf(a);
            a.ret(Value(c != nullptr ? c->picture().height() : 0));
        });
}

}  // namespace

void defineBitmapClasses(xbase::Registry& reg) {
    auto bitmap = reg.defineClass("TBitmap", "TControl");
    declareMembers(bitmap, slot::ctl::Count, bmp::names,
                   {{bmp::cResName, Value("")}, {bmp::cBmpFile, Value("")}, {bmp::lStretch, Value(false)},
                    {bmp::lScroll, Value(false)}, {bmp::lTransparent, Value(false)}});
    bitmap.method("New", &bitmapNew).method("ReDefine", &bitmapReDefine);
    declarePictureMethods(bitmap);

    auto icon = reg.defineClass("TIcon", "TControl");
    declareMembers(icon, slot::ctl::Count, bmp::names,
                   {{bmp::cResName, Value("")}, {bmp::cBmpFile, Value("")}, {bmp::lStretch, Value(false)},
                    {bmp::lScroll, Value(false)}, {bmp::lTransparent, Value(false)}});
    icon.method("New", &iconNew);
    declarePictureMethods(icon);
}

}  // namespace zx::kit
