// Registration of the output formats for the programs: the PDF writer TPdf,
// the line-oriented PDF functions and the spreadsheet writer TXls.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::output {

void registerOutputClasses(xbase::Registry& reg);

// The pieces registerOutputClasses puts together.
void defineTPdf(xbase::Registry& reg);
void registerPdfLayerFunctions(xbase::Registry& reg);
void registerXlsClass(xbase::Registry& reg);

}  // namespace zx::output
