// The frame a registered function (or a C++ method) receives.
//
//     void fnLen(Args& a) {
//         if (a.isText(1)) return a.ret(Value::integer(a.text(1).size()));
//         a.argError(1111);
//     }
//
// Arguments are 1-based as xBase counts them. An argument passed by
// reference (@x) reads as its target; ref(n) gives the target for writing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Object;

class Args {
public:
    Args(Vm& vm, std::span<Value> argv, const Symbol* function, const Value* self = nullptr) noexcept
        : vm_(vm), argv_(argv), function_(function), self_(self) {}
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    Vm& vm() const noexcept { return vm_; }
    // PCOUNT(): the number of arguments passed (omitted ones in the middle count).
    int count() const noexcept { return static_cast<int>(argv_.size()); }
    // n-th argument (1-based), NIL past the end; a by-reference argument
    // answers with its target.
    const Value& operator[](int n) const noexcept { return arg(n); }
    const Value& arg(int n) const noexcept {
        if (n < 1 || n > count()) return nilValue();
        return argv_[n - 1].deref();
    }
    // The target of an argument passed with @, else null.
    Value* ref(int n) noexcept {
        if (n < 1 || n > count() || !argv_[n - 1].isRef()) return nullptr;
        return &argv_[n - 1].derefMut();
    }
    bool isRef(int n) const noexcept { return n >= 1 && n <= count() && argv_[n - 1].isRef(); }
    // Writes back to an argument passed by reference; does nothing otherwise.
    void setRef(int n, Value v) noexcept {
        if (Value* r = ref(n)) *r = std::move(v);
    }
    // The arguments as passed (by-reference ones still as Ref values).
    std::span<Value> raw() const noexcept { return argv_; }

    // ---- typed helpers ------------------------------------------------
    bool has(int n) const noexcept { return !arg(n).isNil(); }
    bool isText(int n) const noexcept { return arg(n).isText(); }
    bool isNumber(int n) const noexcept { return arg(n).isNumber(); }
    bool isLogical(int n) const noexcept { return arg(n).isLogical(); }
    bool isDate(int n) const noexcept { return arg(n).isDate(); }
    bool isArray(int n) const noexcept { return arg(n).isArray(); }
    bool isHash(int n) const noexcept { return arg(n).isHash(); }
    bool isBlock(int n) const noexcept { return arg(n).isBlock(); }
    bool isObject(int n) const noexcept { return arg(n).isObject(); }
    std::string_view text(int n) const noexcept { return arg(n).text(); }
    double num(int n, double otherwise = 0.0) const noexcept {
        const Value& v = arg(n);
        return v.isNumber() ? v.num() : otherwise;
    }
    std::int64_t integer(int n, std::int64_t otherwise = 0) const noexcept {
        const Value& v = arg(n);
        return v.isNumber() ? v.int64() : otherwise;
    }
    bool logical(int n, bool otherwise = false) const noexcept {
        const Value& v = arg(n);
        return v.isLogical() ? v.logical() : otherwise;
    }

    // ---- result -------------------------------------------------------
    void ret(Value v) noexcept { result_ = std::move(v); }
    Value& result() noexcept { return result_; }

    // ---- methods ------------------------------------------------------
    // Self inside a C++ method (NIL for plain functions).
    const Value& self() const noexcept { return self_ ? *self_ : nilValue(); }
    Object& object() const noexcept { return self_->object(); }
    bool isMethod() const noexcept { return self_ != nullptr; }

    // Name of the function or message (upper case); empty when unknown.
    std::string_view name() const noexcept;
    const Symbol* symbol() const noexcept { return function_; }

    // ---- errors -------------------------------------------------------
    // Raises the standard argument error (genCode 1, subsystem "BASE",
    // operation = this function's name, args = the arguments, substitutable)
    // and makes the error handler's value this call's result.
    void argError(int subCode);
    // Raises another error of this function the same way: a bound error,
    // "text too long", an open error... An empty description takes the
    // text of the general code; `osCode` is the operating system's code.
    //     if (!h.inRange(n)) return a.raiseError(gen::Bound, 1132);
    void raiseError(int genCode, int subCode, std::string description = {}, int osCode = 0);
    // The arguments as an array value (for error objects).
    Value argsArray() const;

    static const Value& nilValue() noexcept;

private:
    Vm& vm_;
    std::span<Value> argv_;
    const Symbol* function_;
    const Value* self_;
    Value result_;
};

}  // namespace zx::xbase
