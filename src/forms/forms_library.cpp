/*
 * Exposes the form layout and designer routines to scripts. Each wrapper reads its positional
 * arguments from Args, counted from 1, turns them into windows, text, flags or numbers, and leaves
 * its result with a.ret. Most of the work happens in the routines they call; the small functions
 * for dragging, keeping a control in place and numbering fonts act directly on the control or on
 * the settings. Scripts reach a wrapper only through the names that registerFormsFunctions puts in
 * the registry.
 */
#include "forms/forms_library.h"

#include "forms/field_grid.h"

#include <algorithm>
#include <string>

#include "forms/form_designer.h"
#include "forms/layout_runtime.h"
#include "forms/record_form.h"
#include "kit/control.h"
#include "kit/kit_slots.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using xbase::Args;
using xbase::Value;
namespace win = kit::slot::win;

namespace {

// Gives null when the argument yields no window, so callers test the result or pass it to a
// routine that copes with null.
kit::Window* windowArg(Args& a, int n) { return kit::windowFromValue(a.vm(), a[n]); }

// Absent or non-text arguments become empty text, so the routines behind the wrappers need no
// separate case for them.
std::string textArg(const Args& a, int n) { return a.isText(n) ? std::string(a.text(n)) : std::string(); }

// LOADFILEEDT(cFile, oForm)
void fnLoadFileEdt(Args& a) { a.ret(loadLayoutFile(a.vm(), textArg(a, 1), a[2])); }

// PUTCONTROLS(oWnd, lFonts, lResize, , , oForm)
void fnPutControls(Args& a) {
    if (kit::Window* w = windowArg(a, 1)) putControls(a.vm(), *w, a.logical(2), a.logical(3), a[6]);
    a.ret(Value());
}

// SAVEDLG(oWnd, lTopLevel, cFile, lMdi, cTable, lForce, oForm)
void fnSaveDlg(Args& a) {
    // The window goes on even when it is null, because saveLayout may put the form's bar in its
    // place before it looks. An omitted lTopLevel counts as true.
    a.ret(Value(saveLayout(a.vm(), windowArg(a, 1), a.logical(2, true), textArg(a, 3), a.logical(4), textArg(a, 5),
                           a.logical(6), a[7])));
}

// AUTOID(oWnd, nBase, cSuffix, lOwnColor)
void fnAutoId(Args& a) {
    if (kit::Window* w = windowArg(a, 1))
        autoId(a.vm(), *w, static_cast<int>(a.integer(2, 0)), textArg(a, 3), a.logical(4));
    a.ret(Value());
}

// CHANGEMENU(oMdiWindow, oDlg, cFile, oForm)
void fnChangeMenu(Args& a) {
    // Only the second window is required here; the first is passed on as it comes, null included.
    if (kit::Window* dlg = windowArg(a, 2)) installWindowMenu(a.vm(), windowArg(a, 1), *dlg, textArg(a, 3), a[4]);
    a.ret(Value());
}

// PUTITEM(oPage, nNumber, cPrompt, oForm): a folder page's entries of the
// design menu as {prompt, action block} pairs.
void fnPutItem(Args& a) {
    xbase::Vm& vm = a.vm();
    // The result starts as an empty array, so a call without a page still gives the script
    // something it can loop over.
    Value out = Value::newArray(0);
    if (kit::Window* page = windowArg(a, 1)) {
        for (const MenuEntry& e : pageItems(vm, *page, static_cast<int>(a.integer(2, 1)), textArg(a, 3), a[4])) {
            // The action is copied into the block because the entry list is gone when the loop
            // ends, while the script may run the block much later.
            const auto run = e.action;
            out.array().push(Value(xbase::Array::of(
                {Value(e.prompt), Value(xbase::Block::native(
                                      [run](xbase::Vm&, std::span<const Value>) {
                                          // An entry may have no action; its block then does
                                          // nothing but still answers true.
                                          if (run) run();
                                          return Value(true);
                                      },
                                      "{|| PUTITEM()}"))})));
        }
    }
    a.ret(out);
}

// DLGDESING(oWnd, lTopLevel, lOn, oForm): the window defaults to oZx:oDlg.
void fnDlgDesing(Args& a) {
    kit::Window* w = windowArg(a, 1);
    if (w == nullptr) w = kit::windowFromValue(a.vm(), kit::ZxSettings(a.vm()).get("oDlg"));
    if (w != nullptr) designWindow(a.vm(), *w, a.logical(2, true), a.logical(3, true), a[4]);
    a.ret(Value());
}

// SELCONTROL(oWnd, oForm, lMoveAll)
void fnSelControl(Args& a) {
    if (kit::Window* w = windowArg(a, 1)) selectControl(a.vm(), *w, a[2], a.logical(3));
    a.ret(Value());
}

// PAINTDLG(oWnd, nColor, lOwnColor)
void fnPaintDlg(Args& a) {
    // The colour must really be a number: an omitted one leaves the window alone instead of
    // painting it with 0.
    if (kit::Window* w = windowArg(a, 1); w != nullptr && a.isNumber(2)) paintWindow(a.vm(), *w, a.num(2), a.logical(3));
    a.ret(Value());
}

// MENUOPCTION(oControl, nRow, nCol, oWnd)
void fnMenuOpction(Args& a) {
    kit::Window* c = windowArg(a, 1);
    if (c == nullptr || c->widget() == nullptr) return a.ret(Value());
    // Scripts give row before column while QPoint takes x first, so argument 3 comes before
    // argument 2. The point is relative to the control and the menu needs screen coordinates.
    const QPoint at = c->widget()->mapToGlobal(QPoint(static_cast<int>(a.num(3)), static_cast<int>(a.num(2))));
    runMenu(controlMenu(a.vm(), *c), c, at);
    a.ret(Value());
}

// PUTMENU(oControl): the control's design menu on its right button.
// PUTMOVECONTROL(oControl, lOn): the control dragged with the mouse, or not.
void fnPutMoveControl(Args& a) {
    kit::Window* c = windowArg(a, 1);
    if (c == nullptr || !c->isControl()) return a.ret(Value());
    const bool on = a.logical(2, true);
    c->member(kit::slot::ctl::lDrag) = Value(on);
    a.ret(Value());
}

// PUT00(oControl, lGot, lTop): repaints the control (got), or keeps it
// inside its window (lost).
void fnPut00(Args& a) {
    kit::Window* c = windowArg(a, 1);
    if (c == nullptr || c->widget() == nullptr) return a.ret(Value());
    if (a.logical(2)) {
        paintObject(*c);
    } else {
        const QRect r = c->widget()->geometry();
        // A negative top or left is raised to 0 and the size is kept: a control at top -4, left 10
        // moves to top 0, left 10. Other positions cause no move.
        if (r.top() < 0 || r.left() < 0) c->move(std::max(0, r.top()), std::max(0, r.left()), r.width(), r.height());
    }
    a.ret(Value(true));
}

void fnPaintObject(Args& a) {
    if (kit::Window* c = windowArg(a, 1)) paintObject(*c);
    a.ret(Value());
}

// GETNFONT(oFont): 0 for none, else its place in oZx:aFonts (added when new).
void fnGetNFont(Args& a) {
    // Works on the font's description text, so two font objects with the same description share
    // one number. A value that is not a font has no text and gets 0.
    const std::string text = fontText(a.vm(), a[1]);
    if (text.empty()) return a.ret(Value(0));
    kit::ZxSettings zx(a.vm());
    Value fonts = zx.get("aFonts");
    if (!fonts.isArray()) {
        fonts = Value::newArray();
        zx.set("aFonts", fonts);
    }
    auto& items = fonts.array().items();
    // Only text entries are compared, and the index is raised by one because font numbers count
    // from 1, leaving 0 free for "no font".
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].isText() && items[i].text() == text) return a.ret(Value(static_cast<long long>(i + 1)));
    fonts.array().push(Value(text));
    // The size is read after the push, so it is the new entry's own number: with two entries
    // present, a new font gets 3.
    a.ret(Value(static_cast<long long>(items.size())));
}

void fnOFont(Args& a) { a.ret(fontObject(a.vm(), textArg(a, 1))); }
void fnCFont(Args& a) { a.ret(Value(fontText(a.vm(), a[1]))); }
// ZXLANG(cGroup, cKey, cText): the text.
void fnZxLang(Args& a) { a.ret(a.isText(3) ? a[3] : Value("")); }

void fnPutMenu(Args& a) {
    kit::Window* c = windowArg(a, 1);
    // Windows that are not controls are ignored, as in PUTMOVECONTROL.
    if (c != nullptr && c->isControl()) designControl(*c, true);
    a.ret(Value());
}

}  // namespace

// Call this once per registry before scripts use the names. The last three calls let the record
// form, the field grid and the script MDI form add their own functions.
void registerFormsFunctions(xbase::Registry& reg) {
    reg.add("LOADFILEEDT", &fnLoadFileEdt);
    reg.add("PUTCONTROLS", &fnPutControls);
    reg.add("SAVEDLG", &fnSaveDlg);
    reg.add("AUTOID", &fnAutoId);
    reg.add("CHANGEMENU", &fnChangeMenu);
    reg.add("PUTITEM", &fnPutItem);
    reg.add("DLGDESING", &fnDlgDesing);
    reg.add("SELCONTROL", &fnSelControl);
    reg.add("PAINTDLG", &fnPaintDlg);
    reg.add("MENUOPCTION", &fnMenuOpction);
    reg.add("PUTMENU", &fnPutMenu);
    reg.add("PUTMOVECONTROL", &fnPutMoveControl);
    reg.add("PUT00", &fnPut00);
    reg.add("PAINTOBJECT", &fnPaintObject);
    reg.add("GETNFONT", &fnGetNFont);
    reg.add("OFONT", &fnOFont);
    reg.add("CFONT", &fnCFont);
    reg.add("ZXLANG", &fnZxLang);
    registerRecordForm(reg);
    registerFieldGrid(reg);
    registerScriptMdiForm(reg);
}

}  // namespace zx::forms
