#include "kit/event_guard.h"

#include <QCoreApplication>

namespace zx::kit {

namespace {
// All of this runs on the main thread, as every window does.
int pumpDepth = 0;
int operationDepth = 0;
std::string refused;
}  // namespace

bool processPendingEvents() {
    if (pumpDepth > 0 || QCoreApplication::instance() == nullptr) return false;
    struct Depth {
        Depth() { ++pumpDepth; }
        ~Depth() { --pumpDepth; }
    } depth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

bool isProcessingPendingEvents() { return pumpDepth > 0; }

OperationGuard::OperationGuard(std::string_view what) {
    if (pumpDepth > 0) {
        refused.assign(what);
        return;
    }
    acquired_ = true;
    ++operationDepth;
}

OperationGuard::~OperationGuard() {
    if (acquired_) --operationDepth;
}

int OperationGuard::depth() { return operationDepth; }

std::string OperationGuard::lastRefused() { return refused; }

ModalLoopScope::ModalLoopScope() : savedPumpDepth_(pumpDepth) { pumpDepth = 0; }

ModalLoopScope::~ModalLoopScope() { pumpDepth = savedPumpDepth_; }

}  // namespace zx::kit
