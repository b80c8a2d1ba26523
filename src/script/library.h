// Registration of the script engine for scripts.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::script {

// The compiler's functions (SCR_MACEVAL, CHKSYNTAX, ... CTOKWSX).
void registerScriptLibrary(xbase::Registry& reg);

}  // namespace zx::script
