// The one-line rendering zxeval prints for a value or an error.
#pragma once

#include <string>

#include "xbase/value.h"

namespace zx::zxeval {

// Type letter, TAB, text (Windows-1252):
//   C/M the text with \ \t \n \r escaped; N LTRIM(STR(v)); L .T./.F.;
//   D DTOS(v); A {len}; H {=>len}; B {||...}; O the class name; U NIL.
std::string renderValue(const xbase::Value& v);

// "E", TAB, genCode|subCode|description|operation.
std::string renderError(const xbase::Value& error);

}  // namespace zx::zxeval
