// Processing pending messages in the middle of a long operation, safely.
//
// Long operations (saves, script runs, connection steps) let the window
// system paint and answer between their steps. While they do, a click or a
// key may reach a menu entry, a button or a hot key that would start a second
// save or run on top of the first. Such actions take an OperationGuard: it is
// refused while pending messages are being processed, so the second action
// simply does not start. Buttons that only flag something (a "stop" button
// polled by the long run) need no guard and keep working.
#pragma once

#include <string>
#include <string_view>

namespace zx::kit {

// Processes pending window messages once. Does nothing (and answers false)
// when already inside such a call or when no Qt application exists.
bool processPendingEvents();

// Whether pending messages are being processed right now.
bool isProcessingPendingEvents();

class OperationGuard {
public:
    explicit OperationGuard(std::string_view what = {});
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    bool acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }

    // Operations running now (nested ones included).
    static int depth();
    // The name of the latest refused operation, for traces and tests.
    static std::string lastRefused();

private:
    bool acquired_ = false;
};

// A modal dialog or box runs its own event loop: the user works inside it,
// so its buttons may start operations again even when it was opened from
// inside processPendingEvents. Hold this for the length of the modal run.
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
    int savedPumpDepth_;
};

}  // namespace zx::kit
