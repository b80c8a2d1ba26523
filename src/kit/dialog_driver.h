// Driving open dialogs from tests and scripted runs, through the same kit
// objects and Qt events a user's keys and clicks reach.
//
//     DialogScript script;
//     script.when("Cliente", [](DialogDriver& d) {
//         d.type("cNombre", "Juan{TAB}");
//         d.press("Aceptar");
//     });
//     vm.evalMacro("oDlg:Activate()");        // runs until the script ends it
//     EXPECT_TRUE(script.failures().empty());
//
// Controls are named (in UTF-8) by their variable (cVarName), their caption
// ("&" left out, compared without case), "#<id>" for their nId, or
// "<class>:<n>" for the n-th control of a class ("TGET:2").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "kit/window.h"
#include "xbase/value.h"

class QTimer;

namespace zx::kit {

class DialogDriver {
public:
    explicit DialogDriver(Window& dialog);

    // The most recently opened dialog still running whose title contains
    // the text (without case; any dialog for an empty text); null when none.
    static Window* findDialog(std::string_view titlePart = {});

    Window& dialog() const { return *dialog_; }
    // The control so named, in the dialog or its folders' pages; null
    // when none.
    Window* control(std::string_view name) const;
    Window& require(std::string_view name) const;

    // Gives the control the focus as a click would (its valid checks run).
    void focus(std::string_view control);
    // Types into the focus (first moved to the control when one is named):
    // UTF-8 text; "{TAB}", "{S-TAB}", "{ENTER}", "{ESC}", "{UP}", "{DOWN}",
    // "{LEFT}", "{RIGHT}", "{HOME}", "{END}", "{DEL}", "{BS}", "{INS}",
    // "{F1}".."{F12}" for those keys.
    void type(std::string_view control, std::string_view keys);
    void type(std::string_view keys) { type({}, keys); }
    // A mouse click on the control (the focus moves to it first when it
    // takes the focus by clicking, as the window system does).
    void press(std::string_view control);
    // Puts a value into the control's variable and shows it.
    void setValue(std::string_view control, const xbase::Value& value);
    // The control's value (VarGet).
    xbase::Value value(std::string_view control) const;
    // The text the control shows (an edit field's buffer, a label's text).
    std::string text(std::string_view control) const;
    // Lets the posted events of the actions run.
    static void settle();

private:
    QPointer<Window> dialog_;
};

// Acts on dialogs as they open: each step waits for a dialog whose title
// contains its text and runs once on it. Steps run in order. A dialog that
// is still open when the script is destroyed, or a step whose dialog does
// not open within its time, is a failure; the dialogs still open are then
// ended (End with 2), so a test never hangs.
class DialogScript {
public:
    explicit DialogScript(int timeoutMs = 5000);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& when(std::string_view titlePart, std::function<void(DialogDriver&)> action);
    // Steps not run yet.
    std::size_t pending() const { return steps_.size() - next_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void poll();
    void giveUp(const std::string& why);

    struct Step {
        std::string title;
        std::function<void(DialogDriver&)> action;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> failures_;
    std::vector<int> handled_;  // dialog handles already acted on
    int timeoutMs_;
    long long waitedMs_ = 0;
    static constexpr int kActivationWaitMs = 2000;  // for a shown dialog to become active
    int activationWaitMs_ = 0;
    bool running_ = false;
    QTimer* timer_ = nullptr;
};

}  // namespace zx::kit
