// Run-time errors: the standard error object, raising through ERRORBLOCK,
// BREAK and recover sequences.
//
// Raising evaluates the error block at the raise point, as xBase does. Its
// value decides what happens next:
//   - canSubstitute errors: the value becomes the failed operation's value;
//   - canRetry errors: .T. retries the operation;
//   - canDefault errors: .F. takes the operation's default;
//   - anything else (or no error block at all): the error is unresolved and
//     an ErrorSignal exception carrying the error object unwinds the C++
//     stack to the nearest boundary that catches it.
// BREAK(value) throws a BreakSignal that the nearest sequence() catches.
// Call-stack entries, PRIVATE frames and depth counters are RAII guards, so
// every exit path (return, BREAK, unresolved error) unwinds them.
#pragma once

#include <cstddef>
#include <exception>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Object;

// General codes (genCode).
namespace gen {
inline constexpr int Arg = 1;            // argument error
inline constexpr int Bound = 2;          // bound error (array index)
inline constexpr int StrOverflow = 3;    // text too long
inline constexpr int NumOverflow = 4;
inline constexpr int ZeroDiv = 5;        // zero division
inline constexpr int NumErr = 6;
inline constexpr int Syntax = 7;         // macro syntax error
inline constexpr int Complexity = 8;     // expression too complex / too deep
inline constexpr int Mem = 11;
inline constexpr int NoFunc = 12;        // undefined function
inline constexpr int NoMethod = 13;      // message not understood
inline constexpr int NoVar = 14;         // undefined variable
inline constexpr int NoAlias = 15;
inline constexpr int NoVarMethod = 16;   // assignment to an unknown member
inline constexpr int BadAlias = 17;
inline constexpr int DupAlias = 18;
inline constexpr int Create = 20;
inline constexpr int Open = 21;
inline constexpr int Close = 22;
inline constexpr int Read = 23;
inline constexpr int Write = 24;
inline constexpr int Print = 25;
inline constexpr int Unsupported = 30;
inline constexpr int Limit = 31;
inline constexpr int Corruption = 32;
inline constexpr int DataType = 33;      // incompatible types
inline constexpr int DataWidth = 34;
inline constexpr int NoTable = 35;
inline constexpr int NoOrder = 36;
inline constexpr int Shared = 37;
inline constexpr int Unlocked = 38;
inline constexpr int ReadOnly = 39;
inline constexpr int AppendLock = 40;
inline constexpr int Lock = 41;
}  // namespace gen

// Sub codes raised by the core (subsystem "BASE").
namespace sub {
inline constexpr int UndefinedFunction = 1001;
inline constexpr int NoAlias = 1002;
inline constexpr int UndefinedVariable = 1003;
inline constexpr int NoMethod = 1004;
inline constexpr int NoMember = 1005;     // assignment message not understood
inline constexpr int Conditional = 1066;  // IF()/IIF() condition not logical
inline constexpr int ArrayAccess = 1068;  // index not numeric
inline constexpr int ArrayAssign = 1069;
inline constexpr int ExactEqual = 1070;   // ==
inline constexpr int Equal = 1071;        // =
inline constexpr int NotEqual = 1072;     // != <> #
inline constexpr int Less = 1073;
inline constexpr int LessEqual = 1074;
inline constexpr int Greater = 1075;
inline constexpr int GreaterEqual = 1076;
inline constexpr int Not = 1077;
inline constexpr int And = 1078;
inline constexpr int Or = 1079;
inline constexpr int Negate = 1080;       // unary -
inline constexpr int Plus = 1081;
inline constexpr int Minus = 1082;
inline constexpr int Mult = 1083;
inline constexpr int Div = 1084;
inline constexpr int Mod = 1085;
inline constexpr int Inc = 1086;          // ++
inline constexpr int Dec = 1087;          // --
inline constexpr int Power = 1088;
inline constexpr int EvalArg = 1004;      // EVAL of a non-block (also "no method")
inline constexpr int Substring = 1109;    // $
inline constexpr int BoundAccess = 1132;
inline constexpr int BoundAssign = 1133;
inline constexpr int ZeroDivision = 1340; // /
inline constexpr int ZeroModulus = 1341;  // %
inline constexpr int MacroSyntax = 1449;
inline constexpr int TooComplex = 1450;   // nesting/recursion too deep
inline constexpr int TextTooLong = 1209;
}  // namespace sub

// Severity.
namespace sev {
inline constexpr int Whocares = 0;
inline constexpr int Warning = 1;
inline constexpr int Error = 2;
inline constexpr int Catastrophic = 3;
}  // namespace sev

// Flags of an error: what the error block's answer may do.
enum ErrorFlag : unsigned {
    CanRetry = 1,
    CanDefault = 2,
    CanSubstitute = 4,
};

// What C++ code fills to raise an error. An empty description takes the
// Spanish text of the general code (errorDescription).
struct ErrorSpec {
    int genCode = 0;
    int subCode = 0;
    std::string subSystem = "BASE";
    int severity = sev::Error;
    std::string description;
    std::string operation;
    std::string fileName;
    int osCode = 0;
    std::vector<Value> args;
    bool hasArgs = false;  // args given (even empty): the object's args is an array
    unsigned flags = 0;    // ErrorFlag bits
};

// The Spanish text of a general code ("División por cero", ...).
std::string_view errorDescription(int genCode) noexcept;

// The error object (class ERROR) and typed access to its members.
Value makeErrorObject(Vm& vm, const ErrorSpec& desc);
bool isErrorObject(const Value& v) noexcept;

class ErrorView {
public:
    explicit ErrorView(const Value& error) noexcept : obj_(error) {}
    int genCode() const;
    int subCode() const;
    int osCode() const;
    int severity() const;
    int tries() const;
    std::string_view subSystem() const;
    std::string_view description() const;
    std::string_view operation() const;
    std::string_view fileName() const;
    const Value& args() const;
    const Value& cargo() const;
    bool canRetry() const;
    bool canDefault() const;
    bool canSubstitute() const;
    void setTries(int n);
    // "genCode|subCode|description|operation" (zxeval's error line).
    std::string summary() const;
    // The one-line text the program's error reports show: "(DOS Error n) "
    // when there is an OS code, else "Error " (severity above warning) or
    // `warningWord`; the subsystem and "/" sub code ("???" for none); two
    // blanks and the description; ": " and the file name or else the
    // operation. "Error BASE/1340  División por cero: /".
    std::string headline(std::string_view warningWord) const;

private:
    const Value& member(int index) const;
    Value obj_;
};

// Slot order of class ERROR (C++ reads them by index).
namespace errslot {
enum : int {
    Args, CanDefault, CanRetry, CanSubstitute, Cargo, Description, FileName, GenCode,
    Operation, OsCode, Severity, SubCode, SubSystem, Tries, Count
};
}

// ---- signals (C++ exceptions) -----------------------------------------

// An error nobody resolved: no error block, or its answer was not allowed
// for this error. Carries the error object.
class ErrorSignal : public std::exception {
public:
    explicit ErrorSignal(Value error);
    const Value& error() const noexcept { return error_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Value error_;
    std::string what_;
};

// BREAK(value): unwinds to the nearest sequence().
class BreakSignal {
public:
    explicit BreakSignal(Value v) : value_(std::move(v)) {}
    const Value& value() const noexcept { return value_; }

private:
    Value value_;
};

// ---- raising ------------------------------------------------------------

// Raises a substitutable error: returns the error block's value.
Value raiseSubstitute(Vm& vm, ErrorSpec desc);
// The substitutable error of an operation on its operands (an operator, a
// function's argument check): the handler may give the result.
Value raiseOperandError(Vm& vm, int genCode, int subCode, std::string_view operation, std::vector<Value> operands);
// Raises a retryable error: true when the handler asks to retry (the caller
// loops), false for the default (canDefault) answer. A caller that loops
// passes the same `error` each time (NIL at first: the object is made
// then), so the error's tries count up:
//     Value err;
//     while (!open()) if (!raiseRetry(vm, desc, err)) break;
bool raiseRetry(Vm& vm, const ErrorSpec& desc, Value& error);
bool raiseRetry(Vm& vm, ErrorSpec desc);
// Raises an error neither retried nor substituted: after the error block
// has run (it usually BREAKs), throws ErrorSignal.
[[noreturn]] void raiseFatal(Vm& vm, ErrorSpec desc);

// The general launch: evaluates the error block with `error` (incrementing
// its tries) and reports the answer. Throws ErrorSignal when the answer is
// not allowed by the error's flags.
struct ErrorOutcome {
    enum Action { Retry, Default, Substitute } action;
    Value value;  // the substituted value
};
ErrorOutcome launchError(Vm& vm, const Value& error);

// The arguments of a failing operation as an error's args list.
std::vector<Value> errorArgs(std::initializer_list<const Value*> values);

// ---- BEGIN SEQUENCE / RECOVER USING ---------------------------------------

// Runs body(); a BREAK(value) raised anywhere inside unwinds to here and
// recover(value) runs instead; its result is the sequence's result.
// Unresolved errors (ErrorSignal) are not caught here.
template <class Body, class Recover>
Value sequence(Vm& vm, Body&& body, Recover&& recover);

// As above, without a RECOVER clause (a BREAK just leaves the body; NIL).
template <class Body>
Value sequence(Vm& vm, Body&& body);

// ---- error blocks for a scope and protected runs -------------------------

// The error block {|e| Break(e)}: a failing operation BREAKs with its error
// to the nearest sequence().
const Value& breakingErrorBlock();

// Installs an error block for the life of the object; the earlier block
// comes back on every exit path.
class ErrorBlockScope {
public:
    ErrorBlockScope(Vm& vm, const Value& block);
    ~ErrorBlockScope();
    ErrorBlockScope(const ErrorBlockScope&) = delete;
    ErrorBlockScope& operator=(const ErrorBlockScope&) = delete;
    const Value& previous() const noexcept { return previous_; }

private:
    Vm& vm_;
    Value previous_;
};

// How code run by runProtected ended.
struct Protected {
    bool ok = false;
    Value value;    // the code's value when ok
    Value failure;  // otherwise: the error object, or what BREAK carried
};

// Runs body() inside a recover sequence: a BREAK out of it (an error block
// that breaks out of failing code) and an error nobody resolved both end it
// as a failure; the error block in force is left as it is.
template <class Body>
Protected runProtected(Vm& vm, Body&& body);

// ---- implementation of sequence() ----------------------------------------


namespace detail {
// Restores the VM's evaluation depth and call stack after a BREAK caught by
// a sequence (RAII guards have already unwound them; this is a cross-check
// hook kept cheap).
struct SequenceMark {
    explicit SequenceMark(Vm& vm) noexcept;
    Vm& vm;
    int depth;
    std::size_t frames;
};
void checkSequenceMark(const SequenceMark& m) noexcept;

template <class F>
Value callToValue(F&& f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        f();
        return Value();
    } else {
        return Value(f());
    }
}
template <class F>
Value callToValue(F&& f, const Value& arg) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, const Value&>>) {
        f(arg);
        return Value();
    } else {
        return Value(f(arg));
    }
}
}  // namespace detail

template <class Body, class Recover>
Value sequence(Vm& vm, Body&& body, Recover&& recover) {
    detail::SequenceMark mark(vm);
    Value breakValue;
    try {
        return detail::callToValue(body);
    } catch (BreakSignal& b) {
        detail::checkSequenceMark(mark);
        breakValue = b.value();
    }
    return detail::callToValue(recover, breakValue);
}

template <class Body>
Value sequence(Vm& vm, Body&& body) {
    return sequence(vm, std::forward<Body>(body), [](const Value&) { return Value(); });
}

template <class Body>
Protected runProtected(Vm& vm, Body&& body) {
    Protected out;
    try {
        bool broke = false;
        Value v = sequence(
            vm, [&] { return Value(body()); },
            [&](const Value& carried) {
                broke = true;
                out.failure = carried;
                return Value();
            });
        if (!broke) {
            out.ok = true;
            out.value = std::move(v);
        }
    } catch (const ErrorSignal& e) {
        out.failure = e.error();
    }
    return out;
}

}  // namespace zx::xbase
