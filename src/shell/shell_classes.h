// Registration of the shell's classes (TPublic, TVar, TDataSet and the value-set
// functions) for the programs.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::shell {

void registerShellClasses(xbase::Registry& reg);

}  // namespace zx::shell
