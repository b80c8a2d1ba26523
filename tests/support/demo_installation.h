// The demo installation as the tests use it: copied into a work folder as
// an installer would, and pointed at the test server's databases.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/codec.h"

namespace zx::test_support {

// Copies demo/ into the folder; what a run of the demo left in the source
// folder (its markers, traces and compiled scripts) stays behind.
inline void copyDemoInstallation(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(ZX_SOURCE_DIR) / "demo";
    const std::set<std::string> runState{"TEMP", "DARURAV", "run", "preview", "TRAZA", "MYSQL.MEM"};
    for (const fs::directory_entry& e : fs::directory_iterator(demo)) {
        const fs::path name = e.path().filename();
        if (runState.count(name.string()) != 0 || platform::cp1252Lower(name.extension().string()) == ".chk") continue;
        fs::copy(e.path(), to / name, fs::copy_options::recursive);
    }
}

// The connection file naming the configuration and company databases.
inline std::string demoConnections(const std::string& config, const std::string& data) {
    return "[" + config + "]\r\nTYPE=MYSQL\r\nDATABASE=" + config + "\r\n\r\n[" + data + "]\r\nTYPE=MYSQL\r\nDATABASE=" + data +
           "\r\n";
}

}  // namespace zx::test_support
