// TMultiGet: a text of several lines bound to a variable (a memo). The
// variable follows every change (lines end in CR LF, as memos keep them);
// bChange runs after each change. Enter starts a new line; Tab and Escape
// are the dialog's.
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "kit/control.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace memo = slot::memo;

namespace {

// Drops the CR of each CR LF pair, so "a\r\nb" reaches the editor as "a\nb". A CR not followed by
// LF is passed on.
QString fromMemo(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    return toQString(lines);
}

// The way back: each LF becomes CR LF. It expects text with bare LF line ends, as toPlainText
// gives; a CR LF put in would come out with two CRs.
std::string toMemo(const QString& text) {
    std::string out;
    for (char c : fromQString(text)) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

// Text goes two ways: typing runs edited, which writes the variable, and refresh loads the
// variable into the editor. The second way keeps the editor's signals blocked, so the two do not
// set each other off.
class MultiGetControl : public Control {
public:
    MultiGetControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        edit_ = new QPlainTextEdit(parentWidget);
        edit_->setFocusPolicy(Qt::StrongFocus);
        edit_->setTabChangesFocus(true);
        edit_->setContextMenuPolicy(Qt::NoContextMenu);
        // In a scrolling editor the mouse events arrive at the viewport, not at the editor widget
        // itself.
        watch(edit_->viewport());
        const Value& ro = member(memo::lReadOnly);
        edit_->setReadOnly(ro.isLogical() && ro.logical());
        QObject::connect(edit_, &QPlainTextEdit::textChanged, this, [this] { edited(); });
        refresh();
    }

    QPlainTextEdit* edit() const { return edit_; }

    void refresh() override {
        if (!edit_) return;
        const Value v = blockGet(memo::bSetGet);
        // Without this, setPlainText would signal a change, and edited would write the variable
        // back and run bChange for a change the user did not make.
        const QSignalBlocker block(edit_);
        edit_->setPlainText(v.isText() ? fromMemo(v.text()) : QString());
    }

    void varPut(const Value& v) {
        blockPut(memo::bSetGet, v);
        // Reads the value back through the block, so the editor shows what the block really kept.
        // bChange does not run.
        refresh();
    }

    Value keyChar(int key, int flags) override {
        const Value r = Window::keyChar(key, flags);
        // A logical false from the window's handling becomes 0; any other result becomes NIL.
        return r.isLogical() && !r.logical() ? Value(0) : Value();
    }

protected:
    bool nativeKeys() const override { return true; }
    DialogKey dialogKeyOf(int virtualKey) const override {
        // Return is taken from the dialog so that it reaches the editor and starts a new line; the
        // other keys keep the control's usual treatment.
        return virtualKey == vk::kReturn ? DialogKey::None : Control::dialogKeyOf(virtualKey);
    }

private:
    void edited() {
        if (destroyed_ || !edit_) return;
        // bChange may end this control; the copy keeps its script object alive until the block
        // returns.
        const Value keep = self();
        runGuarded("TMultiGet", [&] {
            // Stored before bChange runs, so the block already sees the new text.
            blockPut(memo::bSetGet, Value::memo(toMemo(edit_->toPlainText())));
            // Counts from 1 and takes a line end as one character, although the memo holds two: in
            // "ab", line end, "c", the cursor before "c" gives 4, while "c" is the fifth character
            // of the memo. It changes with the text, not when the cursor merely moves.
            member(memo::nPos) = Value(edit_->textCursor().position() + 1);
            if (member(slot::ctl::bChange).isBlock()) vm_->eval(member(slot::ctl::bChange), {Value(), Value(), self()});
        });
    }

    QPointer<QPlainTextEdit> edit_;
};

MultiGetControl* memoOf(Args& a) { return peerAs<MultiGetControl>(a); }

// TMultiGet():New(nRow, nCol, bSetGet, oWnd, nWidth, nHeight, oFont,
//   lHScroll, nClrFore, nClrBack, oCursor, lPixel, cMsg, lUpdate, bWhen,
//   lCenter, lRight, lReadOnly, bValid, bChanged, lDesign, lNoBorder,
//   lNoVScroll, cVarName)
void multiGetNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[4]);
    if (parent == nullptr) return;
    if (a.isBlock(3)) {
        o.slot(memo::bSetGet) = a[3];
    } else {
        // Gives the control a variable of its own when the program passes no block.
        o.slot(memo::bSetGet) = holderBlock(Value(""));
    }
    o.slot(win::oFont) = a.isObject(7) ? a[7] : parent->member(win::oFont);
    o.slot(win::nClrText) = argColor(a, 9, Value(0));
    o.slot(win::nClrPane) = argColor(a, 10, Value(16777215));
    o.slot(win::oCursor) = a[11];
    o.slot(win::cMsg) = a.isText(13) ? a[13] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(14));
    o.slot(win::bWhen) = argBlock(a, 15);
    o.slot(memo::lReadOnly) = Value(a.logical(18));
    o.slot(win::bValid) = argBlock(a, 19);
    o.slot(slot::ctl::bChange) = argBlock(a, 20);
    o.slot(win::lDesign) = Value(a.logical(21));
    o.slot(memo::cVarName) = a.isText(24) ? a[24] : Value("");
    Placement p{a.num(1), a.num(2), argInt(a, 5, 200), argInt(a, 6, 60), a.logical(12), kControlUnits};
    setControlMembers(o, *parent, p, p.width, p.height);
    // The constructor reads lReadOnly and the variable, so those slots are filled by now.
    // Wrapping, frame and scroll bar are not read from slots and are set on the widget afterwards.
    auto* m = new MultiGetControl(a.vm(), a.self(), parent->clientWidget());
    // With lHScroll the lines stay unbroken and scroll sideways; without it they wrap at the
    // widget's width.
    if (!a.logical(8)) m->edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    else m->edit()->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (a.logical(22)) m->edit()->setFrameStyle(QFrame::NoFrame);
    if (a.logical(23)) m->edit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->place(m->edit(), p.top(), p.left(), p.width, p.height);
    a.ret(a.self());
}

}  // namespace

void defineMultiGetClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TMultiGet", "TControl");
    declareMembers(b, slot::ctl::Count, memo::names, {{memo::lReadOnly, Value(false)}, {memo::nPos, Value(1)}});
    b.method("New", &multiGetNew)
        .method("Refresh", [](Args& a) {
            if (MultiGetControl* m = memoOf(a)) m->refresh();
        })
        .method("VarGet", [](Args& a) {
            const Value block = a.object().slot(memo::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        })
        .method("VarPut", [](Args& a) {
            // With a live control the editor is refreshed too; without one the value goes straight
            // to the block.
            if (MultiGetControl* m = memoOf(a)) return m->varPut(a[1]);
            const Value block = a.object().slot(memo::bSetGet);
            if (block.isBlock()) a.vm().eval(block, {a[1]});
        })
        .method("KeyChar", [](Args& a) {
            // Naming the class calls this version directly, not through virtual dispatch.
            if (MultiGetControl* m = memoOf(a)) a.ret(m->MultiGetControl::keyChar(argInt(a, 1), argInt(a, 2)));
        })
        .method("_lReadOnly", [](Args& a) {
            // Keeps the slot and the editor in step. The slot is written even without a live
            // editor, and the constructor picks it up from there.
            a.object().slot(memo::lReadOnly) = Value(a.logical(1));
            if (MultiGetControl* m = memoOf(a); m != nullptr && m->edit() != nullptr) m->edit()->setReadOnly(a.logical(1));
            a.ret(a[1]);
        });
}

}  // namespace zx::kit
