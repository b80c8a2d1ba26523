// TFolder: pages with tabs. Each page is a dialog (TDialog, embedded in the
// page) listed in aDialogs; controls go onto a page with OF
// oFolder:aDialogs[n]. The pages come to life with the folder's window.
// Choosing a tab runs bChange with the new and the old page numbers.
#include <algorithm>

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace fld = slot::fld;

namespace {

class FolderControl : public Control {
public:
    FolderControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : Control(vm, self) {
        tabs_ = new QTabWidget(parentWidget);
        tabs_->setFocusPolicy(Qt::StrongFocus);
        watch(tabs_->tabBar());
    }

    QTabWidget* tabs() const { return tabs_; }

    // One page per prompt: a tab and the dialog living in it.
    void buildPages(const std::vector<std::string>& prompts, const Value& names) {
        xbase::Class* dialogClass = vm_->registry().findClass("TDIALOG");
        auto pages = xbase::Array::make();
        for (std::size_t i = 0; i < prompts.size(); ++i) {
            auto* host = new QWidget();
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            tabs_->addTab(host, toQString(prompts[i]));
            Value page(dialogClass->instantiate());
            xbase::Object& o = page.object();
            o.slot(win::oWnd) = self();
            o.slot(win::cCaption) = Value(prompts[i]);
            o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible));
            o.slot(win::nClrText) = member(win::nClrText);
            o.slot(win::nClrPane) = member(win::nClrPane);
            o.slot(win::oFont) = member(win::oFont);
            o.slot(win::nBottom) = Value(std::max(1, tabs_->height() - 24));
            o.slot(win::nRight) = Value(std::max(1, tabs_->width() - 4));
            if (names.isArray() && i < names.array().size() && names.array().items()[i].isText())
                o.slot(slot::dlg::cResName) = names.array().items()[i];
            auto* d = new Dialog(*vm_, page, host);
            layout->addWidget(d->widget());
            pages->push(page);
        }
        member(fld::aDialogs) = Value(pages);
        QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { switched(index + 1); });
    }

    std::vector<Dialog*> pages() const {
        std::vector<Dialog*> out;
        const Value& list = member(fld::aDialogs);
        if (list.isArray())
            for (const Value& v : list.array().items())
                if (auto* d = dynamic_cast<Dialog*>(peerOf(v))) out.push_back(d);
        return out;
    }

    void link() override {
        if (linked() || destroyed_) return;
        Control::link();
        for (Dialog* d : pages()) d->activate(false, false);
        setOption(option());
    }

    void destroy() override {
        if (destroyed_) return;
        for (Dialog* d : pages()) d->destroy();
        Control::destroy();
    }

    int option() const {
        const Value& n = member(fld::nOption);
        return n.isNumber() ? static_cast<int>(n.int64()) : 1;
    }

    void setOption(int n) {
        if (!tabs_ || tabs_->count() == 0) return;
        n = std::clamp(n, 1, tabs_->count());
        member(fld::nOption) = Value(n);
        switching_ = true;
        tabs_->setCurrentIndex(n - 1);
        switching_ = false;
    }

private:
    void switched(int n) {
        if (destroyed_ || switching_) return;
        const Value keep = self();
        const int old = option();
        member(fld::nOption) = Value(n);
        runGuarded("TFolder", [&] { changed({Value(n), Value(old), self()}); });
    }

    QPointer<QTabWidget> tabs_;
    bool switching_ = false;
};

// TFolder():New(nTop, nLeft, aPrompts, aDialogs, oWnd, nOption, nClrFore,
//   nClrBack, lPixel, lDesign, nWidth, nHeight, cMsg, bChange)
void folderNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[5]);
    if (parent == nullptr) return;
    std::vector<std::string> prompts;
    if (a.isArray(3))
        for (const Value& v : a[3].array().items()) prompts.push_back(displayText(a.vm(), v));
    auto promptList = xbase::Array::make();
    for (const auto& p : prompts) promptList->push(Value(p));
    o.slot(fld::aPrompts) = Value(promptList);
    o.slot(fld::nOption) = Value(argInt(a, 6, 1));
    o.slot(win::nClrText) = argColor(a, 7, parent->member(win::nClrText));
    o.slot(win::nClrPane) = argColor(a, 8, parent->member(win::nClrPane));
    o.slot(win::lDesign) = Value(a.logical(10));
    o.slot(win::cMsg) = a.isText(13) ? a[13] : Value("");
    o.slot(slot::ctl::bChange) = argBlock(a, 14);
    o.slot(win::oFont) = parent->member(win::oFont);
    Placement p{a.num(1), a.num(2), argInt(a, 11, 200), argInt(a, 12, 150), a.logical(9), kControlUnits};
    setControlMembers(o, *parent, p, p.width, p.height);
    auto* f = new FolderControl(a.vm(), a.self(), parent->clientWidget());
    f->tabs()->setGeometry(p.left(), p.top(), p.width, p.height);
    f->buildPages(prompts, a[4]);
    f->place(f->tabs(), p.top(), p.left(), p.width, p.height);
    a.ret(a.self());
}

}  // namespace

void defineFolderClass(xbase::Registry& reg) {
    auto b = reg.defineClass("TFolder", "TControl");
    declareMembers(b, slot::ctl::Count, fld::names, {{fld::nOption, Value(1)}});
    b.method("New", &folderNew).method("SetOption", [](Args& a) {
        if (auto* f = peerAs<FolderControl>(a)) f->setOption(argInt(a, 1, 1));
        else a.object().slot(fld::nOption) = Value(argInt(a, 1, 1));
    });
}

}  // namespace zx::kit
