#include "kit/event_guard.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "qt_app.h"

namespace zx::kit {
namespace {

// A long operation processes pending messages; a "click" queued meanwhile
// tries to start a second operation and is refused, while a plain callback
// (a stop button) still runs.
TEST(EventGuard, NoSecondOperationStartsWhilePendingMessagesAreProcessed) {
    test::qtApp();
    int secondRuns = 0;
    bool stopPressed = false;
    {
        OperationGuard save("guardar");
        ASSERT_TRUE(save);
        EXPECT_EQ(OperationGuard::depth(), 1);
        QTimer::singleShot(0, [&] {
            OperationGuard second("menu");
            if (second) ++secondRuns;
        });
        QTimer::singleShot(0, [&] { stopPressed = true; });
        for (int i = 0; i < 20 && !stopPressed; ++i) EXPECT_TRUE(processPendingEvents());
    }
    EXPECT_TRUE(stopPressed);
    EXPECT_EQ(secondRuns, 0);
    EXPECT_EQ(OperationGuard::lastRefused(), "menu");
    EXPECT_EQ(OperationGuard::depth(), 0);

    // Outside the pump the same action starts, nested ones too.
    OperationGuard first("ejecutar");
    OperationGuard nested("guardar");
    EXPECT_TRUE(first && nested);
    EXPECT_EQ(OperationGuard::depth(), 2);
}

TEST(EventGuard, ProcessingDoesNotNest) {
    test::qtApp();
    bool innerResult = true;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_TRUE(isProcessingPendingEvents());
        innerResult = processPendingEvents();
    });
    for (int i = 0; i < 20 && !ran; ++i) processPendingEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(innerResult);
    EXPECT_FALSE(isProcessingPendingEvents());
}

TEST(EventGuard, AModalLoopOpenedFromThePumpStartsOperationsAgain) {
    test::qtApp();
    bool startedInModal = false;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        ModalLoopScope modal;
        EXPECT_FALSE(isProcessingPendingEvents());
        OperationGuard insideDialog("guardar");
        startedInModal = insideDialog.acquired();
    });
    for (int i = 0; i < 20 && !ran; ++i) processPendingEvents();
    EXPECT_TRUE(startedInModal);
    EXPECT_FALSE(isProcessingPendingEvents());
}

}  // namespace
}  // namespace zx::kit
