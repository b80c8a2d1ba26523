#include "kit/safe_callback.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <stdexcept>
#include <vector>

#include "qt_app.h"

namespace zx::kit {
namespace {

struct Caught {
    std::string where;
    std::string what;
};

class SafeCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = setCallbackErrorHandler([this](std::string_view where, std::exception_ptr e) {
            caught_.push_back({std::string(where), describeError(e)});
        });
    }
    void TearDown() override { setCallbackErrorHandler(previous_); }

    std::vector<Caught> caught_;
    CallbackErrorHandler previous_;
};

TEST_F(SafeCallbackTest, ErrorsGoToTheHandlerAndNeverEscape) {
    EXPECT_TRUE(runGuarded("ok", [] {}));
    EXPECT_FALSE(runGuarded("boton Aceptar", [] { throw std::runtime_error("variable no existe"); }));
    EXPECT_FALSE(runGuarded("timer", [] { throw 42; }));
    ASSERT_EQ(caught_.size(), 2u);
    EXPECT_EQ(caught_[0].where, "boton Aceptar");
    EXPECT_EQ(caught_[0].what, "variable no existe");
    EXPECT_EQ(caught_[1].what, "error desconocido");
    EXPECT_TRUE(runGuarded("empty", std::function<void()>{}));
}

TEST_F(SafeCallbackTest, EvalGuardedAnswersTheFallbackOnError) {
    EXPECT_EQ(evalGuarded("valid", [] { return 7; }, -1), 7);
    EXPECT_EQ(evalGuarded("valid", []() -> int { throw std::logic_error("x"); }, -1), -1);
    EXPECT_EQ(caught_.size(), 1u);
}

TEST_F(SafeCallbackTest, AHandlerThatThrowsIsContained) {
    setCallbackErrorHandler([](std::string_view, std::exception_ptr) { throw std::runtime_error("handler"); });
    EXPECT_FALSE(runGuarded("x", [] { throw std::runtime_error("first"); }));
    // An empty handler puts the default back.
    setCallbackErrorHandler({});
    EXPECT_FALSE(runGuarded("x", [] { throw std::runtime_error("second"); }));
}

TEST_F(SafeCallbackTest, QtDispatchCarriesOnAfterAFailingSlot) {
    test::qtApp();
    QTimer timer;
    timer.setSingleShot(true);
    int after = 0;
    QObject::connect(&timer, &QTimer::timeout, SafeCallback("accion", [] { throw std::runtime_error("BREAK"); }));
    QObject::connect(&timer, &QTimer::timeout, [&] { ++after; });
    timer.start(0);
    for (int i = 0; i < 50 && after == 0; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(after, 1);
    ASSERT_EQ(caught_.size(), 1u);
    EXPECT_EQ(caught_[0].where, "accion");
    EXPECT_EQ(caught_[0].what, "BREAK");
}

}  // namespace
}  // namespace zx::kit
