// The call trace of script functions (oZx:cDaRuravTraza): every call of a
// script function adds its program and function on entry and its last
// statement on exit. Only the latest part is kept (kCallTraceKept bytes and
// at most as much again before it is cut), in a buffer of the engine that
// the settings object's member answers from when it is read; an assignment
// to the member starts the buffer again from the value assigned.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::script {

inline constexpr std::size_t kCallTraceKept = 64 * 1024;

// Appends the pieces to the trace of the settings object (nothing when it
// has no cDaRuravTraza member).
void appendCallTrace(xbase::Vm& vm, const xbase::Value& settings, std::initializer_list<std::string_view> pieces);

}  // namespace zx::script
