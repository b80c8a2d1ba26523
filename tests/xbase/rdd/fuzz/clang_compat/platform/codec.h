// Fuzz builds only. clang 14 rejects the immediate (consteval) functions
// behind the Windows-1252 literal; the fuzz build, which needs clang for
// libFuzzer, reads the header with them as plain constexpr functions.
#pragma once
#define consteval constexpr
#include_next <platform/codec.h>
#undef consteval
