// The C++ side of a TDialog: a dialog window run modal (its own event loop
// until End), non-modal, or embedded as a child page of another window
// (the child style, or a folder's page).
//
// Activation links the dialog and its controls, shows their values, runs
// the controls' when clauses, centres the dialog when asked, evaluates
// bInit with the dialog (which may open further modal dialogs, or end this
// one before it ever waits), gives the focus to the first control unless
// bInit answered false, and then, for a modal dialog, waits in its own
// event loop until End. End evaluates the valid block, which may refuse;
// otherwise nResult takes the result and the dialog is destroyed (its
// object keeps its members and its controls).
#pragma once

#include <QEventLoop>

#include "kit/window.h"

namespace zx::kit {

class Dialog : public Window {
public:
    // `host`: the widget an embedded dialog lives in (a folder's page);
    // null takes the parent's client area for child dialogs.
    Dialog(xbase::Vm& vm, const xbase::Value& self, QWidget* host = nullptr);

    bool isDialog() const override { return true; }
    // A dialog given the focus hands it to one of its controls.
    void setFocus() override;
    bool embedded() const;
    bool modal() const { return modal_; }
    bool running() const { return activated_ && !ended_ && !destroyed_; }
    bool ended() const { return ended_; }

    // Runs the dialog. Answers nResult for a modal dialog, NIL otherwise.
    xbase::Value activate(bool modal, bool centered);
    // Ends it; false when the valid block refused (modal dialogs and
    // non-modal ones alike).
    bool end(const xbase::Value& result);

    bool dialogEnter(Window* from) override;
    bool dialogEscape() override;
    void destroy() override;

protected:
    bool onCloseRequest() override;

private:
    void initiate(bool centered);
    void placeOnScreen();

    QEventLoop* loop_ = nullptr;
    bool modal_ = false;
    bool activated_ = false;
    bool ended_ = false;
};

// oZx:lDialog (a dialog of its own is open: created and not yet ended)
// and oZx:lKeyOn (none is), from the dialogs open now.
void updateDialogFlags(xbase::Vm& vm);

}  // namespace zx::kit
