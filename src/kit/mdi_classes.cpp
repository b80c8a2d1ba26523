// TMdiFrame, TMdiClient and TMdiChild as scripts see them: the main window
// of a multiple-document program, its client area (oWndClient, whose
// aWnd lists the open children in the order they were opened) and the
// children.
//
// Closing the frame asks its valid clause first; when it agrees, the
// children are closed in the order they were opened, each asking its own
// valid clause. A child that refuses keeps the frame (and the children
// after it) open. Ctrl+F4 closes the active child and Ctrl+F6 activates
// the next one, wherever the focus is inside the child.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "kit/control.h"
#include "kit/framed_window.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/menu_qt.h"
#include "kit/text_units.h"
#include "kit/virtual_key.h"
#include "kit/window_registry.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace frm = slot::frm;

namespace {

// The colour of the frame's client area when the program gives none.
constexpr double kWorkspaceColor = 11250603;

FramedWindow* framedOf(Args& a) { return peerAs<FramedWindow>(a); }

// The frame a TMdiClient or TMdiFrame object stands for.
FramedWindow* frameOf(const Value& v) {
    auto* framed = dynamic_cast<FramedWindow*>(peerOf(v));
    if (framed != nullptr && framed->kind() == FramedWindow::Kind::MdiFrame && !framed->destroyed()) return framed;
    const Value& d = v.deref();
    if (d.isObject() && d.object().cls().slotIndex("aWnd") == slot::mdc::aWnd) return frameOf(d.object().slot(win::oWnd));
    return nullptr;
}

FramedWindow* frameOfSelf(Args& a) { return frameOf(a.self()); }

// The frame an MDI child goes into: the one given, else the main window
// when it is a frame, else the frame opened last.
FramedWindow* childFrame(xbase::Vm& vm, const Value& given) {
    if (FramedWindow* f = frameOf(given)) return f;
    if (FramedWindow* f = dynamic_cast<FramedWindow*>(mainWindow(vm)); f != nullptr && f->kind() == FramedWindow::Kind::MdiFrame &&
                                                                     !f->destroyed())
        return f;
    FramedWindow* last = nullptr;
    for (Window* w : livePeers(vm))
        if (auto* f = dynamic_cast<FramedWindow*>(w); f != nullptr && f->kind() == FramedWindow::Kind::MdiFrame && !f->destroyed())
            last = f;
    return last;
}

// TMdiFrame():New(nTop, nLeft, nBottom, nRight, cTitle, nStyle, oMenu,
//   oBrush, oIcon, nClrFore, nClrBack, lVScroll, lHScroll, nMenuInfo,
//   cBorder, lSysMenu, lCaption, lMin, lMax, lPixel, oCursor)
void frameNew(Args& a) {
    xbase::Object& o = a.object();
    setWindowRect(o, a, 1, a.logical(20), 25, 80);
    o.slot(win::cCaption) = a.isText(5) ? a[5] : Value("");
    unsigned bits = a.isNumber(6) ? static_cast<unsigned>(a.integer(6)) : 0u;
    if (a.logical(18, true)) bits |= style::kMinimizeBox;
    if (a.logical(19, true)) bits |= style::kMaximizeBox;
    o.slot(win::nStyle) = Value(static_cast<double>(bits));
    o.slot(win::oMenu) = a.isObject(7) ? a[7] : Value();
    o.slot(win::oBrush) = a[8];
    o.slot(win::oIcon) = a[9];
    o.slot(win::nClrText) = argColor(a, 10, Value(0));
    o.slot(win::nClrPane) = argColor(a, 11, Value(kWorkspaceColor));
    o.slot(frm::lVScroll) = Value(a.logical(12));
    o.slot(frm::lHScroll) = Value(a.logical(13));
    o.slot(frm::nMenuInfo) = Value(argInt(a, 14));
    o.slot(win::oCursor) = a[21];
    xbase::Class* clientClass = a.vm().registry().findClass("TMDICLIENT");
    Value client(clientClass->instantiate());
    client.object().slot(win::oWnd) = a.self();
    client.object().slot(slot::mdc::aWnd) = Value::newArray();
    o.slot(frm::oWndClient) = client;
    new FramedWindow(a.vm(), a.self(), FramedWindow::Kind::MdiFrame);
    setDefaultWindow(a.vm(), a.self());
    a.ret(a.self());
}

// End: the frame's valid, then each child in the order they were opened.
void frameEnd(Args& a) {
    FramedWindow* frame = framedOf(a);
    if (frame == nullptr || frame->destroyed()) return a.ret(Value(true));
    const Value keep = a.self();
    const Value valid = a.object().slot(win::bValid);
    if (valid.isBlock()) {
        const Value ok = a.vm().eval(valid, {a.self()});
        if (ok.isLogical() && !ok.logical()) return a.ret(Value(false));
        if (frame->destroyed()) return a.ret(Value(true));
    }
    std::vector<Value> children;
    const Value& client = a.object().slot(frm::oWndClient);
    if (client.isObject() && client.object().slot(slot::mdc::aWnd).isArray())
        children = client.object().slot(slot::mdc::aWnd).array().items();
    for (const Value& child : children) {
        Window* w = peerOf(child);
        if (w == nullptr || w->destroyed()) continue;
        a.vm().send(child, "End", {});
        if (frame->destroyed()) return a.ret(Value(true));
        if (Window* still = peerOf(child); still != nullptr && !still->destroyed()) return a.ret(Value(false));
    }
    frame->destroy();
    a.ret(Value(true));
}

// CloseAll: every child, in order, as its close box would (a refusing one stays).
void closeAll(FramedWindow& frame) {
    for (FramedWindow* child : MdiFrameAccess::children(frame)) {
        if (child->destroyed()) continue;
        const Value keep = child->self();
        child->vm().send(keep, "End", {});
    }
}

Value childrenList(FramedWindow& frame) {
    auto list = xbase::Array::make();
    for (FramedWindow* child : MdiFrameAccess::children(frame)) list->push(child->self());
    return Value(list);
}

// The arrangement messages, answered by the frame and by its client area.
void declareArrangement(xbase::ClassBuilder& b) {
    b.method("Tile", [](Args& a) {
         if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::tile(*f, !a.logical(1));
     })
        .method("TileVertical", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::tile(*f, true);
        })
        .method("TileHorizontal", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::tile(*f, false);
        })
        .method("Cascade", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::cascade(*f);
        })
        .method("ArrangeIcons", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::arrangeIcons(*f);
        })
        .method("IconizeAll", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::iconizeAll(*f);
        })
        .method("CloseAll", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) closeAll(*f);
        })
        .method("NextWindow", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) MdiFrameAccess::next(*f);
        })
        .method("GetActive", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a))
                if (FramedWindow* child = MdiFrameAccess::activeChild(*f)) a.ret(child->self());
        })
        .method("nChildren", [](Args& a) {
            FramedWindow* f = frameOfSelf(a);
            a.ret(Value(f != nullptr ? static_cast<int>(MdiFrameAccess::children(*f).size()) : 0));
        })
        .method("GetChildren", [](Args& a) {
            if (FramedWindow* f = frameOfSelf(a)) a.ret(childrenList(*f));
            else a.ret(Value::newArray());
        });
}

// A block acting on the frame (held by the window menu's items, which the
// frame's menu holds: it keeps no reference to the frame).
Value frameBlock(FramedWindow& frame, std::function<Value(FramedWindow&)> body) {
    QPointer<FramedWindow> f(&frame);
    return Value(xbase::Block::native([f, body](xbase::Vm&, std::span<const Value>) -> Value {
        if (!f || f->destroyed()) return Value(false);
        return body(*f);
    }));
}

// WindowMenu(): the usual "window" pop-up of an MDI program, acting on the
// frame's children.
void frameWindowMenu(Args& a) {
    FramedWindow* frame = frameOfSelf(a);
    if (frame == nullptr) return;
    xbase::Vm& vm = a.vm();
    Value menu(vm.registry().findClass("TMENU")->instantiate());
    menu.object().slot(slot::menu::lPopup) = Value(true);
    menu.object().slot(slot::menu::aItems) = Value::newArray();
    auto children = [](FramedWindow& f) { return static_cast<int>(MdiFrameAccess::children(f).size()); };
    auto hasChildren = frameBlock(*frame, [children](FramedWindow& f) { return Value(children(f) > 0); });
    auto hasTwo = frameBlock(*frame, [children](FramedWindow& f) { return Value(children(f) > 1); });
    struct Entry {
        const char* prompt;
        const char* message;
        std::function<void(FramedWindow&)> act;
        bool needsTwo;
    };
    const Entry entries[] = {
        {"&Tile Vertical", "Vertical arranges the windows as nonoverlapping tiles",
         [](FramedWindow& f) { MdiFrameAccess::tile(f, true); }, false},
        {"&Tile Horizontal", "Horizontal arranges the windows as nonoverlapping tiles",
         [](FramedWindow& f) { MdiFrameAccess::tile(f, false); }, false},
        {"&Cascade", "Arranges the windows so they overlap", [](FramedWindow& f) { MdiFrameAccess::cascade(f); }, false},
        {"&Next Window\tCtrl+F6", "Selects the next window", [](FramedWindow& f) { MdiFrameAccess::next(f); }, true},
        {nullptr, nullptr, nullptr, false},
        {"&Arrange Icons", "Arrange icons at the bottom of the window",
         [](FramedWindow& f) { MdiFrameAccess::arrangeIcons(f); }, false},
        {"&Iconize All", "Iconize all open windows", [](FramedWindow& f) { MdiFrameAccess::iconizeAll(f); }, false},
        {"C&lose All", "Close all open windows", [](FramedWindow& f) { closeAll(f); }, false},
    };
    xbase::Class* itemClass = vm.registry().findClass("TMENUITEM");
    for (const Entry& e : entries) {
        Value item(itemClass->instantiate());
        xbase::Object& o = item.object();
        if (e.prompt == nullptr) {
            o.slot(slot::mitm::lSeparator) = Value(true);
        } else {
            o.slot(slot::mitm::cPrompt) = Value(e.prompt);
            o.slot(slot::mitm::cMsg) = Value(e.message);
            auto act = e.act;
            o.slot(slot::mitm::bAction) = frameBlock(*frame, [act](FramedWindow& f) {
                act(f);
                return Value();
            });
            o.slot(slot::mitm::bWhen) = e.needsTwo ? hasTwo : hasChildren;
        }
        menu.object().slot(slot::menu::aItems).array().push(item);
    }
    a.ret(menu);
}

// TMdiChild():New(nTop, nLeft, nBottom, nRight, cTitle, nStyle, oMenu,
//   oWnd, oIcon, lVScroll, nClrFore, nClrBack, oCursor, oBrush, lPixel,
//   lHScroll, nHelpId, cBorder, lSysMenu, lCaption, lMin, lMax)
void childNew(Args& a) {
    xbase::Object& o = a.object();
    FramedWindow* frame = childFrame(a.vm(), a[8]);
    if (frame == nullptr) raiseKitError(a, 6003, "No hay ventana MDI para la ventana hija");
    setWindowRect(o, a, 1, a.logical(15), 20, 60);
    o.slot(win::cCaption) = a.isText(5) ? a[5] : Value("");
    unsigned bits = a.isNumber(6) ? static_cast<unsigned>(a.integer(6)) : 0u;
    if (a.logical(10)) bits |= style::kVScroll;
    if (a.logical(16)) bits |= style::kHScroll;
    if (a.logical(21, true)) bits |= style::kMinimizeBox;
    if (a.logical(22, true)) bits |= style::kMaximizeBox;
    o.slot(win::nStyle) = Value(static_cast<double>(bits));
    o.slot(win::oMenu) = a.isObject(7) ? a[7] : Value();
    o.slot(win::oWnd) = frame->self();
    o.slot(win::oIcon) = a[9];
    o.slot(win::nClrText) = argColor(a, 11, Value(0));
    o.slot(win::nClrPane) = argColor(a, 12, Value(15790320));
    o.slot(win::oCursor) = a[13];
    o.slot(win::oBrush) = a[14];
    o.slot(win::nHelpId) = Value(argInt(a, 17));
    o.slot(win::lVisible) = Value(false);
    new FramedWindow(a.vm(), a.self(), FramedWindow::Kind::MdiChild, frame->mdiArea());
    const Value& client = frame->member(frm::oWndClient);
    if (client.isObject() && client.object().slotCount() > slot::mdc::aWnd) {
        Value& list = client.object().slot(slot::mdc::aWnd);
        if (!list.isArray()) list = Value::newArray();  // a program may have emptied it
        list.array().push(a.self());
    }
    setDefaultWindow(a.vm(), a.self());
    a.ret(a.self());
}

// KeyDown: Ctrl+F4 closes the child, Ctrl+F6 activates the next one.
void childKeyDown(Args& a) {
    FramedWindow* child = framedOf(a);
    if (child == nullptr) return;
    const int key = argInt(a, 1);
    if ((key == vk::kF4 || key == vk::kF6) && keyState().isDown(vk::kControl)) {
        const Value keep = a.self();
        if (key == vk::kF4) {
            a.vm().send(keep, "End", {});
        } else if (auto* frame = dynamic_cast<FramedWindow*>(child->parent())) {
            MdiFrameAccess::next(*frame);
        }
        return a.ret(Value(0));
    }
    a.ret(child->sendAs("TWINDOW", "KeyDown", {a[1], a[2]}));
}

}  // namespace

void defineMdiClasses(xbase::Registry& reg) {
    auto frame = reg.defineClass("TMdiFrame", "TWindow");
    declareMembers(frame, win::Count, frm::names,
                   {{frm::nMenuInfo, Value(0)}, {frm::cWallpaper, Value("")}, {frm::lVScroll, Value(false)},
                    {frm::lHScroll, Value(false)}});
    frame.method("New", &frameNew)
        .method("End", &frameEnd)
        .method("Close", &frameEnd)
        // SetWallpaper(cBmpFile, nLessHeight = 80): the picture over the
        // client area; .F. when it cannot be read (the colour stays).
        .method("SetWallpaper", [](Args& a) {
            FramedWindow* f = frameOfSelf(a);
            if (f == nullptr) return a.ret(Value(false));
            a.ret(Value(MdiFrameAccess::setWallpaper(*f, a.isText(1) ? a.text(1) : std::string_view(), argInt(a, 2, 80))));
        })
        .method("WindowMenu", &frameWindowMenu);
    declareArrangement(frame);

    auto client = reg.defineClass("TMdiClient", "TWindow");
    declareMembers(client, win::Count, slot::mdc::names, {{slot::mdc::aWnd, Value::newArray()}});
    declareArrangement(client);

    auto child = reg.defineClass("TMdiChild", "TWindow");
    child.method("New", &childNew).method("KeyDown", &childKeyDown);
}

}  // namespace zx::kit
