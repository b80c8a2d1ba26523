// The demo installation as the tests use it: copied into a work folder as
// an installer would, and pointed at the test server's databases.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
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

// Points a copy at the configuration and company databases: its
// connection file names them, and ZENTRIX.INI takes their names.
inline void pointDemoInstallation(const std::filesystem::path& folder, const std::string& config, const std::string& data) {
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    };
    write(folder / "ZX" / "ODBC.INI", "[" + config + "]\r\nTYPE=MYSQL\r\nDATABASE=" + config + "\r\n\r\n[" + data +
                                          "]\r\nTYPE=MYSQL\r\nDATABASE=" + data + "\r\n");
    std::ifstream in(folder / "ZENTRIX.INI", std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ini.replace(ini.find("DSNNAME=ZXDEMO"), 14, "DSNNAME=" + data);
    for (std::size_t p; (p = ini.find("ZXCONFIG32")) != std::string::npos;) ini.replace(p, 10, config);
    write(folder / "ZENTRIX.INI", ini);
}

}  // namespace zx::test_support
