// TSay: a label showing the value of its block (bGet) through its picture.
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTransform>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/transform.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace say = slot::say;

namespace {

// A caption as Windows shows a static text: "&&" is "&", a single "&"
// marks the next letter and is not shown.
QString labelText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return toQString(out);
}

// A label whose font may be turned: Qt fonts have no angle, so the text is
// painted rotated counter-clockwise, the turned text's box at the label's
// upper left corner.
class AngledLabel : public QLabel {
public:
    using QLabel::QLabel;
    double angle = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (angle == 0) return QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF metrics(font());
        QTransform turn;
        turn.rotate(-angle);
        const QRectF box = turn.mapRect(
            QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(text()), metrics.ascent() + metrics.descent()));
        painter.translate(-box.left(), -box.top());
        painter.rotate(-angle);
        painter.drawText(QPointF(0, 0), text());
    }
};

class SayControl : public Control {
public:
    SayControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        auto* label = new AngledLabel(parentWidget);
        label->angle = fontAngle();
        label_ = label;
        label_->setFocusPolicy(Qt::NoFocus);
        label_->setTextFormat(Qt::PlainText);
        const int align = static_cast<int>(member(say::nAlign).num());
        label_->setAlignment((align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) |
                             Qt::AlignTop);
        if (member(say::lBorder).logical()) label_->setFrameStyle(QFrame::Box | QFrame::Plain);
        showText(valueText());
    }

    QLabel* label() const { return label_; }

    // The text of the value, through the picture when there is one.
    std::string textOf(const Value& value) const {
        const Value& picture = member(say::cPicture);
        if (picture.isText() && !picture.text().empty())
            if (auto shown = xbase::transformValue(value, picture.text(), vm_->settings())) return *shown;
        return displayText(*vm_, value);
    }

    std::string valueText() {
        const Value block = member(say::bGet);
        const Value value = block.isBlock() ? vm_->eval(block, {}) : Value();
        // A text VarPut formatted already shows as it is.
        if (block.isBlock() && &block.block() == formatted_.get() && value.isText()) return std::string(value.text());
        return textOf(value);
    }

    // VarPut: the block now yields the value formatted through the picture.
    void putFormatted(const Value& value) {
        const Value text(textOf(value));
        formatted_ = xbase::Block::native([text](xbase::Vm&, std::span<const Value>) { return text; });
        member(say::bGet) = Value(formatted_);
    }

    void showText(const std::string& text) {
        member(win::cCaption) = Value(text);
        if (label_) label_->setText(labelText(text));
    }

    void refresh() override { showText(valueText()); }

private:
    QPointer<QLabel> label_;
    xbase::Rc<xbase::Block> formatted_;
};

SayControl* sayOf(Args& a) { return peerAs<SayControl>(a); }

// TSay():New(nRow, nCol, bText, oWnd, cPicture, oFont, lCentered, lRight,
//   lBorder, lPixels, nClrText, nClrBack, nWidth, nHeight, lDesign,
//   lUpdate, lShaded, lBox, lRaised)
void sayNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[4]);
    if (parent == nullptr) return;
    if (a.isBlock(3)) {
        o.slot(say::bGet) = a[3];
    } else {
        const Value text = a[3];
        o.slot(say::bGet) = Value(xbase::Block::native([text](xbase::Vm&, std::span<const Value>) { return text; }));
    }
    o.slot(say::cPicture) = a.isText(5) ? a[5] : Value("");
    o.slot(win::oFont) = a.isObject(6) ? a[6] : parent->member(win::oFont);
    o.slot(say::nAlign) = Value(a.logical(8) ? 1 : a.logical(7) ? 2 : 0);
    o.slot(say::lBorder) = Value(a.logical(9));
    o.slot(win::nClrText) = argColor(a, 11, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 12, parent->member(win::nClrPane));
    o.slot(win::lDesign) = Value(a.logical(15));
    o.slot(slot::ctl::lUpdate) = Value(a.logical(16));
    o.slot(say::l3D) = Value(a.logical(17) || a.logical(18) || a.logical(19));
    o.slot(say::lWantClick) = Value(false);

    Placement p{a.num(1), a.num(2), argInt(a, 13), argInt(a, 14), a.logical(10), kLabelUnits};
    setControlMembers(o, *parent, p, std::max(1, p.width), std::max(1, p.height));
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
    auto* s = new SayControl(a.vm(), a.self(), parent->clientWidget());
    const QFontMetrics metrics(s->effectiveFont());
    const int width = p.width > 0 ? p.width : metrics.horizontalAdvance(s->label()->text()) + 2;
    const int height = p.height > 0 ? p.height : metrics.height();
    s->place(s->label(), p.top(), p.left(), width, height);
    a.ret(a.self());
}

// ReDefine(nId, bText, oWnd, cPicture, nClrText, nClrBack, lUpdate, oFont)
void sayReDefine(Args& a) {
    reDefineThroughNew(a, 19, {{2, 2}, {3, 3}, {4, 4}, {5, 8}, {10, 5}, {11, 6}, {15, 7}}, {9});
}

}  // namespace

void defineSayClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TSay", "TControl");
    declareMembers(b, slot::ctl::Count, say::names,
                   {{say::cPicture, Value("")}, {say::l3D, Value(false)}, {say::lWantClick, Value(false)},
                    {say::lBorder, Value(false)}, {say::nAlign, Value(0)}});
    b.method("New", &sayNew)
        .method("ReDefine", &sayReDefine)
        .method("Refresh", [](Args& a) {
            if (SayControl* s = sayOf(a)) s->refresh();
        })
        .method("SetText", [](Args& a) {
            // Shows the value through the picture; the block stays.
            if (SayControl* s = sayOf(a)) s->showText(s->textOf(a[1]));
        })
        .method("VarPut", [](Args& a) {
            // The block now yields the value already formatted; shown by Refresh.
            if (SayControl* s = sayOf(a)) return s->putFormatted(a[1]);
            const Value text(displayText(a.vm(), a[1]));
            a.object().slot(say::bGet) =
                Value(xbase::Block::native([text](xbase::Vm&, std::span<const Value>) { return text; }));
        })
        .method("VarGet", [](Args& a) {
            const Value block = a.object().slot(say::bGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        })
        .method("GetText", [](Args& a) { a.ret(a.object().slot(win::cCaption)); });
}

}  // namespace zx::kit
