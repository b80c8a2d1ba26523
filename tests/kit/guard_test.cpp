// Nothing thrown by xBase code crosses Qt's dispatch: errors and BREAKs in
// actions, init handlers and timers go to the error handler, and the
// windows stay usable.
#include "kit/window.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class GuardTest : public KitTest {};

TEST_F(GuardTest, AnErrorInAButtonActionReachesTheHandlerAndTheDialogStaysUsable) {
    run({"nClicks := 0",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Errores', , , , , , , , , .T.)",
         "oMal := TButton():New(10, 10, 'Fallar', oDlg, {|| nClicks++, NoExisteEstaFuncion()}, 80, 24, , , , .T.)",
         "oBien := TButton():New(40, 10, 'Contar', oDlg, {|| nClicks++}, 80, 24, , , , .T.)",
         "oFin := TButton():New(70, 10, 'Terminar', oDlg, {|| oDlg:End(1)}, 80, 24, , , , .T.)"});
    DialogScript script;
    script.when("Errores", [&](DialogDriver& d) {
        d.press("Fallar");
        ASSERT_EQ(callbackErrors.size(), 1u);
        EXPECT_NE(callbackErrors[0].find("Click: 12|1001|"), std::string::npos) << callbackErrors[0];
        EXPECT_NE(callbackErrors[0].find("NOEXISTEESTAFUNCION"), std::string::npos) << callbackErrors[0];
        EXPECT_TRUE(d.dialog().widget()->isVisible());
        // The button works again, and so does the rest of the dialog.
        d.press("Fallar");
        d.press("Contar");
        EXPECT_EQ(callbackErrors.size(), 2u);
        d.press("Terminar");
    });
    EXPECT_EQ(eval("oDlg:Activate()").int64(), 1);
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(var("nClicks").int64(), 3);
}

TEST_F(GuardTest, BreaksAndErrorsInInitHandlersAndTimers) {
    run({"nTicks := 0",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Temporizador', , , , , , , , , .T.)",
         "oTimer := TTimer():New(5, {|| nTicks++, IIF(nTicks == 1, Break('alto'), IIF(nTicks >= 3, oDlg:End(), NIL))}, oDlg)",
         "oTimer:Activate()"});
    // The init handler fails; the dialog opens anyway.
    eval("oDlg:Activate(, , , , , .T., {|| 1 / 'x'})");
    EXPECT_GE(var("nTicks").int64(), 3);
    ASSERT_GE(callbackErrors.size(), 2u);
    EXPECT_NE(callbackErrors[0].find("|1084|"), std::string::npos) << callbackErrors[0];
    EXPECT_EQ(callbackErrors[1], "TTimer: BREAK");
    // The timer of a window that is gone stops.
    const auto ticks = var("nTicks").int64();
    for (int i = 0; i < 5; ++i) DialogDriver::settle();
    EXPECT_EQ(var("nTicks").int64(), ticks);
}

TEST_F(GuardTest, TheErrorBlockRunsFirstAtTheRaisePoint) {
    // An error block that resolves the error: the action goes on with the
    // substituted value and the handler never hears of it.
    run({"ERRORBLOCK({|e| 99})", "nValue := 0",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Bloque', , , , , , , , , .T.)",
         "oBtn := TButton():New(10, 10, 'Dividir', oDlg, {|| nValue := 1 / 0, oDlg:End()}, 80, 24, , , , .T.)"});
    DialogScript script;
    script.when("Bloque", [](DialogDriver& d) { d.press("Dividir"); });
    eval("oDlg:Activate()");
    EXPECT_TRUE(callbackErrors.empty());
    EXPECT_EQ(var("nValue").int64(), 99);
}

}  // namespace
}  // namespace zx::kit::test
