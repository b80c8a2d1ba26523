// Running other programs, always by argument list and never through a shell.
//
// Arguments reach the program as the bytes given (convert Windows-1252 texts
// with cp1252ToUtf8 first); a NUL inside one is refused. Errors are
// ProcessError with a Windows-1252 message. The child gets our environment,
// with its signals at their defaults, and none of our descriptors beyond
// standard input, output and error.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zx::platform {

struct ProcessOptions {
    std::filesystem::path workingDir;           // empty: the current folder
    std::vector<std::string> extraEnvironment;  // "NAME=value" added to ours
    std::optional<std::filesystem::path> stdoutFile;  // redirect, when set
    std::optional<std::filesystem::path> stderrFile;
    // Kill after (run and capture only). The child then leads its own process
    // group and the whole group is killed.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs argv[0] (looked up on PATH when it has no "/") and waits. Returns the
// exit code, or 128 + signal number when it was killed. Throws ProcessError
// when the program cannot be started.
int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts argv[0] and returns its process id without waiting. The child is
// reaped automatically. Throws ProcessError when it cannot be started.
long startProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs and captures standard output (for small outputs); stdoutFile is not
// used. After a timeout, what the program wrote until then is returned.
struct ProcessOutput {
    int exitCode = 0;
    std::string out;
};
ProcessOutput runProcessCapture(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {});

}  // namespace zx::platform
