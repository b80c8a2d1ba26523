// Registration of the standard function library.
//
// Every file src/xbase/lib_<name>.cpp defines one registration function
// named after it in CamelCase:
//     lib_strings.cpp    -> void registerLibStrings(Registry&);
//     lib_date_time.cpp  -> void registerLibDateTime(Registry&);
// in namespace zx::xbase. The build generates registerStandardLibrary(),
// which calls registerCoreFunctions() and then each of them (in file-name
// order). A Vm registers the standard library when it is created
// (VmOptions::standardLibrary).
#pragma once

namespace zx::xbase {

class Registry;

// Everything: the core's own functions and every lib_*.cpp.
void registerStandardLibrary(Registry& reg);

// The core's own functions: EVAL VALTYPE TYPE __MV* ERRORBLOCK ERRORNEW
// BREAK PROCNAME PROCLINE SET __SETCENTURY and the ERROR class.
void registerCoreFunctions(Registry& reg);

}  // namespace zx::xbase
