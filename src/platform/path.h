// Paths as the program's texts write them, mapped onto the Linux file system.
//
// A path text is Windows-1252 (what scripts and definition files hold). Both
// "\" and "/" separate, doubled separators collapse, a drive letter ("C:")
// maps through setDriveMapping, and each component resolves against what
// exists on disk without regard to case (an exact match wins). Components
// that do not exist keep the spelling given. Names on disk are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::platform {

namespace fs = std::filesystem;

// Resolves a path text. A relative text is taken against `base` (the current
// folder when empty). "." components drop; ".." goes up one component. When
// several names on disk differ from a component only in case and none is
// exact, the one that sorts first by bytes is taken. A name on disk that is
// not UTF-8 (old Latin-1 names) still matches by its bytes. A NUL ends the
// text, as it ended a file name given to the system.
fs::path resolvePath(std::string_view text, const fs::path& base = {});

// The Windows-1252 text of a path (for DIRECTORY(), CURDIR() and messages).
std::string pathToText(const fs::path& p);

// Names that come from outside (server rows, request files, zip entries,
// table rows) must stay below `base`: absolute paths, drive letters, ".."
// components, control characters (the five C1 bytes included) and names
// that name nothing ("", ".", "/") are refused with a PathError (its what()
// is Windows-1252). The name then resolves as resolvePath does.
struct PathError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
fs::path confinedPath(const fs::path& base, std::string_view outsideName);
// The same check without throwing.
std::optional<fs::path> tryConfinedPath(const fs::path& base, std::string_view outsideName) noexcept;

// Drive letters ("C", "D", ...) map to folders. With no mapping, "X:\a" is
// taken as "/a".
void setDriveMapping(char driveLetter, const fs::path& folder);
void clearDriveMappings();

}  // namespace zx::platform
