// Small helpers shared by the connection classes.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
struct Symbol;
}  // namespace zx::xbase

namespace zx::db {

// obj:member when the object answers the message, else NIL (no error).
xbase::Value memberOf(xbase::Vm& vm, const xbase::Value& obj, std::string_view member);
// The same by the member's symbol, found once by the caller.
xbase::Value memberOf(xbase::Vm& vm, const xbase::Value& obj, const xbase::Symbol& member);

// A handle number held in a slot or member (0 for anything else).
std::int64_t handleOf(const xbase::Value& v) noexcept;

// The text without leading and trailing blanks (ALLTRIM).
std::string_view trimBlanks(std::string_view s) noexcept;

// The value's text, or "" when it is not a text.
inline std::string textOf(const xbase::Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }

// LTRIM(STR(n)) of an integer.
std::string numberText(std::int64_t n);

}  // namespace zx::db
