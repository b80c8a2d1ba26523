// Registers what scripts reach of the list definitions and list windows.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::grid {

void registerGridLibrary(xbase::Registry& reg);

}  // namespace zx::grid
