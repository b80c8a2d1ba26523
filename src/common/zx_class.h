// TZxClass: the base of the objects that take their behaviour from a
// script program (list windows, report definitions, saved selections). A
// message the class does not define runs the script function of the same
// name of the bound program; assigning to a member that does not exist
// creates it. THTML is a small subclass.
//
// The class sits in the common library so that every area that derives
// from it (the databases' TWHERE among them) can reach it; the script
// programs are reached through the engine's binding (hooks_runner.h).
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::common {

// Registers TZxClass and THTML.
void registerZxClass(xbase::Registry& reg);

}  // namespace zx::common
