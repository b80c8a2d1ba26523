// The call trace of script functions (oZx:cDaRuravTraza): every call of a
// script function adds its program and function on entry and its last
// statement on exit. Only the latest part is kept (kCallTraceKept bytes and
// at most as much again before it is cut), in a buffer of the engine that
// the settings object's member answers from when it is read; an assignment
// to the member starts the buffer again from the value assigned.
//
// A call made while there is a settings object goes through publishCall
// when it starts and finishCall when it ends: the settings object names the
// running program and function, and the trace gets the call (unless
// oZx:lLines is .F.).
#pragma once

#include <cstddef>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
}

namespace zx::script {

class ZxSettings;

inline constexpr std::size_t kCallTraceKept = 64 * 1024;

// The start of a call of `function` (of `program`, null when it has none)
// with `object` the settings object (an object): oZx:cScript and
// oZx:cScrFunc name them, and the trace gets "PROGRAM:FUNCTION(".
void publishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object, const xbase::Object* program,
                 xbase::Object& function);
// The end of that call (`object` as publishCall had it): the trace gets the
// function's last line and "))".
void finishCall(xbase::Vm& vm, const ZxSettings& settings, const xbase::Value& object, xbase::Object& function);

// Whether a call's statements may be traced: false when oZx:lTracer is not
// .T. and oZx:cFileToScr is empty (each plain data or absent); true when
// either is answered by a method, which then decides.
bool mayTraceStatements(const ZxSettings& settings, const xbase::Value& object);

}  // namespace zx::script
