// The printer object (TPrinter), the preview functions RPREVIEW and
// KILLPREVIEW, and the data grid's printing through the report engine.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::output {

void registerPrintingClasses(xbase::Registry& reg);

}  // namespace zx::output
