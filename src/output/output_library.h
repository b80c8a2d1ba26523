// Registration of the output formats' classes for the programs: the PDF
// writer TPdf.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::output {

void registerOutputClasses(xbase::Registry& reg);

}  // namespace zx::output
