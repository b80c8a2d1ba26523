/*
 * Registers the output classes and functions by running each format's own registration in turn.
 */
#include "output/output_library.h"

namespace zx::output {

void registerOutputClasses(xbase::Registry& reg) {
    defineTPdf(reg);
    registerPdfLayerFunctions(reg);
    registerXlsClass(reg);
}

}  // namespace zx::output
