// Fuzz builds only: the one path function the engine's file writes reach,
// in place of platform/path.cpp (which clang 14 cannot compile).
#include "platform/path.h"

namespace zx::platform {

std::string pathToText(const fs::path& p) { return p.string(); }

}  // namespace zx::platform
