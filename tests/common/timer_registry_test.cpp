// The timer registry on a clock the test moves: when jobs are due, which
// names replace which, what holds the jobs back, and the one kit timer.
#include "common/timer_registry.h"

#include "kit/kit_classes.h"
#include "kit/qt_app.h"
#include "kit/window.h"
#include "messages_test_support.h"
#include "support/value_show.h"

namespace zx::common::testing {
namespace {

class TimersTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        ASSERT_NE(timerRegistry(vm), nullptr);
        timerRegistry(vm)->setClock([this] { return now; });
        publicVar("nRuns", "0");
        publicVar("cSeen", "''");
    }

    TimerRegistry& timers() { return *timerRegistry(vm); }
    std::string shown(std::string_view expression) { return test_support::evalShown(vm, expression); }
    std::int64_t runs() { return eval("nRuns").int64(); }
    // One tick of the kit timer.
    void tick() { eval("RUNTIMER()"); }

    std::int64_t now = 5000;  // the monotonic clock, in seconds
};

TEST_F(TimersTest, AJobIsDueAtTheFirstTickThenOncePerPeriod) {
    EXPECT_EQ(shown("ZXSETTIMER('nRuns++', 'AVISO', 600)"), "L:.T.");
    tick();
    EXPECT_EQ(runs(), 1);  // never run: due at once
    tick();
    now += 599;
    tick();
    EXPECT_EQ(runs(), 1);
    now += 1;
    tick();
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(shown("oZx:lRunTimer"), "L:.T.");
    EXPECT_EQ(shown("oZx:lSayTimer"), "L:.F.");
    EXPECT_EQ(shown("oZx:nTimerSeconds"), "N:300");
}

TEST_F(TimersTest, DefaultsAndThePublishedList) {
    eval("ZXSETTIMER({|| nRuns++})");
    eval("ZXSETTIMER('cSeen += \"b\"')");
    EXPECT_EQ(shown("LEN(oZx:aTimers)"), "N:2");
    EXPECT_EQ(shown("oZx:aTimers[1][1] + '/' + oZx:aTimers[2][1]"), "C:1/2");  // named by count
    EXPECT_EQ(shown("oZx:aTimers[1][3]"), "N:600");
    EXPECT_EQ(shown("VALTYPE(oZx:aTimers[2][2])"), "C:B");
    EXPECT_EQ(shown("oZx:aTimers[1][4]"), "N:0");  // never run
    tick();
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(shown("cSeen"), "C:b");
    // Without a name the last one goes.
    EXPECT_EQ(shown("ZXKILLTIMER()"), "L:.T.");
    ASSERT_EQ(timers().jobs().size(), 1u);
    EXPECT_EQ(timers().jobs()[0]->name, "1");
}

TEST_F(TimersTest, PeriodZeroRunsAtEveryTick) {
    eval("ZXSETTIMER('nRuns++', 'CADA', 0)");
    for (int i = 0; i < 3; ++i) tick();  // the clock does not move
    EXPECT_EQ(runs(), 3);
}

TEST_F(TimersTest, ANameReplacesTheJobsItBegins) {
    eval("ZXSETTIMER('cSeen += \"1\"', 'ABC', 0)");
    eval("ZXSETTIMER('cSeen += \"2\"', 'XY', 0)");
    eval("ZXSETTIMER('cSeen += \"3\"', 'AB', 0)");
    ASSERT_EQ(timers().jobs().size(), 2u);
    EXPECT_EQ(timers().jobs()[0]->name, "XY");
    EXPECT_EQ(timers().jobs()[1]->name, "AB");
    tick();
    EXPECT_EQ(shown("cSeen"), "C:23");
    EXPECT_EQ(shown("LEN(oZx:aTimers)"), "N:2");
    // ZXKILLTIMER removes the first job its name begins.
    eval("ZXKILLTIMER('A')");
    ASSERT_EQ(timers().jobs().size(), 1u);
    EXPECT_EQ(timers().jobs()[0]->name, "XY");
    eval("ZXKILLTIMER('NADA')");
    EXPECT_EQ(timers().jobs().size(), 1u);
}

TEST_F(TimersTest, ASuspendedRegistryRunsNothingAndLosesNothing) {
    eval("ZXSETTIMER('nRuns++', 'A', 60)");
    {
        TimerSuspension box;  // a box is open
        tick();
        EXPECT_EQ(runs(), 0);
        EXPECT_EQ(shown("oZx:lRunTimer"), "L:.T.");
    }
    EXPECT_EQ(shown("SETTIMEROFF()"), "L:.T.");
    EXPECT_EQ(shown("oZx:lRunTimer"), "L:.F.");
    tick();
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(shown("SETTIMERON()"), "L:.T.");
    tick();
    EXPECT_EQ(runs(), 1);

    // Off, the last run is kept: the period still counts from it.
    eval("SETTIMEROFF()");
    now += 30;
    tick();
    eval("SETTIMERON()");
    tick();
    EXPECT_EQ(runs(), 1);
    now += 30;
    tick();
    EXPECT_EQ(runs(), 2);

    // A box opened by MENSAJEERR holds the jobs while it is open.
    eval("ZXSETTIMER('MENSAJEERR(\"Aviso\", \"Recordatorio\"), RUNTIMER(), nRuns++', 'B', 0)");
    tick();
    EXPECT_EQ(runs(), 3);
    EXPECT_EQ(prompter->suspensionsSeen.back(), 1);
}

TEST_F(TimersTest, TheScriptTraceStopsEveryJob) {
    eval("ZXSETTIMER('nRuns++', 'A', 0)");
    setZx("cFileToScr", Value("TRAZA\\TRAZA.TXT"));
    tick();
    tick();
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(shown("oZx:lRunTimer"), "L:.T.");  // left as it was
    setZx("cFileToScr", Value(""));
    tick();
    EXPECT_EQ(runs(), 1);
}

TEST_F(TimersTest, JobsKeepTheirPeriodAcrossMidnight) {
    // The registry's clock only goes forward: what the time of day does
    // (falling back to 0 at midnight) changes nothing.
    struct Step {
        std::int64_t at;       // monotonic seconds
        std::int64_t expected; // runs so far
    };
    // A 10-minute job first run at 23:55 on the day's clock.
    now = 86100;
    eval("ZXSETTIMER('nRuns++', 'DIEZ', 600)");
    const Step tenMinutes[] = {{86100, 1}, {86405, 1}, {86699, 1}, {86700, 2}, {87300, 3}};
    for (const Step& s : tenMinutes) {
        now = s.at;
        tick();
        EXPECT_EQ(runs(), s.expected) << s.at;
    }
    // A daily job runs again a day later.
    eval("ZXKILLTIMER('DIEZ')");
    eval("nRuns := 0");
    now = 50000;
    eval("ZXSETTIMER('nRuns++', 'DIARIO', 86400)");
    const Step daily[] = {{50000, 1}, {136399, 1}, {136400, 2}};
    for (const Step& s : daily) {
        now = s.at;
        tick();
        EXPECT_EQ(runs(), s.expected) << s.at;
    }
}

TEST_F(TimersTest, AFailingJobWaitsItsPeriodAndTheOthersGoOn) {
    installProgramHandler();
    eval("ZXSETTIMER('nRuns++', 'A', 0)");
    eval("ZXSETTIMER('1 / \"x\"', 'MAL', 60)");
    eval("ZXSETTIMER('cSeen += \"c\"', 'C', 0)");
    EXPECT_THROW(tick(), xbase::BreakSignal);  // the handler broke out of the tick
    EXPECT_EQ(handlerRuns, 1);
    tick();  // the failing job is not due again yet
    tick();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(runs(), 3);
    EXPECT_EQ(shown("cSeen"), "C:cc");
    // A job registering another during the tick leaves this tick's list alone.
    eval("ZXSETTIMER('ZXSETTIMER(\"nRuns += 10\", \"NUEVO\", 0)', 'ALTA', 600)");
    tick();
    EXPECT_EQ(runs(), 4);
    tick();
    EXPECT_EQ(runs(), 15);
}

TEST_F(TimersTest, AnActionThatDoesNotCompileIsNotRegistered) {
    EXPECT_EQ(shown("ZXSETTIMER('nRuns +* ', 'MAL')"), "L:.F.");
    EXPECT_TRUE(timers().jobs().empty());
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).title, "Temporizador");
    EXPECT_EQ(shown("ZXSETTIMER(5)"), "E:1/4021/ZXSETTIMER");
}

// With the kit: one timer on the main frame, ticking every second.
class KitTimersTest : public TimersTest {
protected:
    void SetUp() override {
        kit::test::qtApp();
        TimersTest::SetUp();
        kit::registerKitClasses(vm.registry());
    }
    void TearDown() override {
        kit::resetKitState(vm);
        TimersTest::TearDown();
    }
};

TEST_F(KitTimersTest, OneKitTimerOfOneSecondWhateverThePeriods) {
    eval("oWnd := TWindow():New(1, 1, 10, 40, 'Principal')");
    kit::setMainWindow(vm, kit::peerOf(eval("oWnd")));
    eval("ZXSETTIMER('nRuns++', 'CADA', 0)");
    EXPECT_EQ(shown("VALTYPE(oZx:oTimer)"), "C:O");
    EXPECT_EQ(shown("oZx:oTimer:nInterval"), "N:1000");  // not the period read as milliseconds
    EXPECT_EQ(shown("oZx:oTimer:lActive"), "L:.T.");
    EXPECT_EQ(shown("oZx:oTimer:oWnd == oWnd"), "L:.T.");
    eval("oFirst := oZx:oTimer");
    eval("ZXSETTIMER('nRuns++', 'OTRO', 5)");
    EXPECT_EQ(shown("oZx:oTimer == oFirst .AND. oZx:oTimer:nInterval == 1000"), "L:.T.");

    // The state in the frame's title.
    setZx("lSayTimer", Value(true));
    tick();
    EXPECT_EQ(runs(), 2);
    EXPECT_TRUE(shown("oWnd:GetText()").ends_with(" #2 / RunTimer OTRO / 0 >= 5")) << shown("oWnd:GetText()");
    eval("SETTIMEROFF()");
    tick();
    EXPECT_EQ(runs(), 2);
    EXPECT_TRUE(shown("oWnd:GetText()").ends_with(" #2 Desactivado")) << shown("oWnd:GetText()");
}

}  // namespace
}  // namespace zx::common::testing
