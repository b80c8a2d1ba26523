// Callbacks from Qt into program code, with nothing thrown across Qt.
//
// Every slot, event handler and timer that runs program code (blocks, script
// hooks, actions) goes through runGuarded: an exception ends the callback,
// goes to the error handler and Qt's dispatch carries on. xBase errors that
// nobody resolved (xbase::ErrorSignal) and BREAKs outside any sequence
// (xbase::BreakSignal) end there too. The program's error system installs
// its own handler; the default one writes to stderr.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

using CallbackErrorHandler = std::function<void(std::string_view where, std::exception_ptr error)>;

// Each running program (VM) has its handler; a program that installed none
// uses the kit's own (the one installed while no program runs, else the
// default, which writes the error to stderr).
//
// Installs a program's handler; an empty one goes back to the kit's own.
// Returns the previous one.
CallbackErrorHandler setCallbackErrorHandler(xbase::Vm& vm, CallbackErrorHandler handler);
// The same for the program in use (xbase::Vm::current()); while no program
// runs, installs the kit's own (an empty one restores the default).
CallbackErrorHandler setCallbackErrorHandler(CallbackErrorHandler handler);

// The text of an error: "genCode|subCode|description|operation" of an xBase
// error, "BREAK", what() of a standard exception, else a fixed text.
std::string describeError(std::exception_ptr error);

// Runs the function; answers false when it threw (the handler got the error).
bool runGuarded(std::string_view where, const std::function<void()>& fn) noexcept;

// Runs the function and answers its value, or `fallback` when it threw.
template <class R, class F>
R evalGuarded(std::string_view where, F&& fn, R fallback) noexcept {
    R result = fallback;
    const bool ok = runGuarded(where, [&] { result = std::forward<F>(fn)(); });
    return ok ? result : fallback;
}

// A callable for Qt connections: any signal arguments are ignored.
class SafeCallback {
public:
    SafeCallback(std::string where, std::function<void()> fn) : where_(std::move(where)), fn_(std::move(fn)) {}

    template <class... Args>
    void operator()(Args&&...) const noexcept {
        runGuarded(where_, fn_);
    }

private:
    std::string where_;
    std::function<void()> fn_;
};

}  // namespace zx::kit
