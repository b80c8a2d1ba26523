#include "xbase/io/script_functions.h"

namespace zx::xbase::io {

void registerIoFunctions(Registry& reg) {
    registerFileFunctions(reg);
    registerCompressionFunctions(reg);
    registerJsonFunctions(reg);
    registerRegexFunctions(reg);
    registerSocketFunctions(reg);
    registerProcessFunctions(reg);
    registerHrbFunctions(reg);
}

}  // namespace zx::xbase::io
