/*
 * Keeps exceptions thrown by program code from reaching Qt. runGuarded() catches them and passes
 * them to the handler of the current VM, or to the kit's own when that program installed none.
 * describeError() turns a caught exception into text for the default handler, which prints it to
 * stderr.
 */
#include "kit/safe_callback.h"

#include <cstdio>
#include <utility>

#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {

void defaultHandler(std::string_view where, std::exception_ptr error) {
    const std::string text = describeError(error);
    // The precision limits the print to the view's length, as where need not end in a zero byte.
    std::fprintf(stderr, "zx: error in %.*s: %s\n", static_cast<int>(where.size()), where.data(), text.c_str());
}

// The kit's own handler: programs that installed none use it too.
CallbackErrorHandler& outsidePrograms() {
    static CallbackErrorHandler handler = defaultHandler;
    return handler;
}

// What a program installed (empty: the kit's own).
struct ProgramHandler {
    CallbackErrorHandler installed;
};

const CallbackErrorHandler& currentHandler() {
    if (xbase::Vm* vm = xbase::Vm::current())
        if (const auto& installed = vm->extension<ProgramHandler>().installed) return installed;
    return outsidePrograms();
}

}  // namespace

CallbackErrorHandler setCallbackErrorHandler(xbase::Vm& vm, CallbackErrorHandler handler) {
    CallbackErrorHandler previous = std::exchange(vm.extension<ProgramHandler>().installed, std::move(handler));
    // With nothing installed, the kit's handler was the one in effect, so that is returned.
    return previous ? previous : outsidePrograms();
}

CallbackErrorHandler setCallbackErrorHandler(CallbackErrorHandler handler) {
    if (xbase::Vm* vm = xbase::Vm::current()) return setCallbackErrorHandler(*vm, std::move(handler));
    CallbackErrorHandler previous = std::move(outsidePrograms());
    // The kit's handler must never be empty, since currentHandler() hands it out unchecked.
    outsidePrograms() = handler ? std::move(handler) : CallbackErrorHandler(defaultHandler);
    return previous;
}

std::string describeError(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error) return "sin error";
    try {
        // Rethrowing is the way to learn the type; the clauses are tried in order, from specific
        // to general.
        std::rethrow_exception(error);
    } catch (const xbase::ErrorSignal& e) {
        // An xBase error nobody resolved: its code and texts.
        return xbase::ErrorView(e.error()).summary();
    } catch (const xbase::BreakSignal&) {
        return "BREAK";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "error desconocido";
    }
}

bool runGuarded(std::string_view where, const std::function<void()>& fn) noexcept {
    // An empty function counts as success, so unset callbacks need no check by the caller.
    if (!fn) return true;
    try {
        fn();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            // A copy: the handler may replace itself while it runs.
            const CallbackErrorHandler handler = currentHandler();
            handler(where, error);
        } catch (...) {
            try {
                // The handler itself threw: the original error is reported, not the handler's.
                // Whatever this throws is dropped, because leaving a noexcept function by
                // exception ends the process.
                defaultHandler(where, error);
            } catch (...) {
            }
        }
        return false;
    }
}

}  // namespace zx::kit
