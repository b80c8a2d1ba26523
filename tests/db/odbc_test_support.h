// Helpers for the tests of the connection registry and the ODBC class: a
// settings object with the members the registry reads, a private working
// folder (the class writes "error.sql" and "TEMP\ODBC.ERR" there), the
// connection file, and data sources in temporary odbc.ini/odbcinst.ini files.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "db_test_support.h"

#ifndef ZX_MARIADB_ODBC_DRIVER
#define ZX_MARIADB_ODBC_DRIVER ""
#endif

namespace zx::db::testing {

namespace fs = std::filesystem;

// A private folder, removed at the end; by default the current folder for
// the life of the object.
class WorkFolder {
public:
    explicit WorkFolder(bool enter = true) : entered_(enter) {
        std::string pattern = (fs::temp_directory_path() / "zx-odbc-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
        if (entered_) {
            previous_ = fs::current_path();
            fs::current_path(path_);
        }
    }
    ~WorkFolder() {
        std::error_code ec;
        if (entered_) fs::current_path(previous_, ec);
        fs::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

    // Writes a file below the folder (bytes as given) with the mode asked.
    fs::path write(const std::string& name, const std::string& bytes, mode_t mode = 0600) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        ::chmod(p.c_str(), mode);
        return p;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string& name) const { return fs::exists(path_ / name); }

private:
    bool entered_;
    fs::path path_;
    fs::path previous_;
};

// Declares the settings object oZx with the members the registry and the
// ODBC class read and write; `values` gives some of them values.
inline Value makeSettings(DbRuntime& rt, std::initializer_list<std::pair<std::string_view, Value>> values = {}) {
    if (rt.vm.registry().findClass("TZXODBCSETTINGS") == nullptr) {
        rt.vm.registry()
            .defineClass("TZXODBCSETTINGS")
            .data("cDsnData", Value(""))
            .data("cDsnConfig", Value(""))
            .data("cDsnDicc", Value(""))
            .data("cTypeBD", Value(""))
            .data("lNativo", Value(false))
            .data("cLogin", Value(""))
            .data("cPass", Value(""))
            .data("nPort", Value())
            .data("cDbEngine", Value())
            .data("cMsgOdbc", Value(""))
            .data("cFileOdbc", Value("ZX\\ODBC.INI"))
            .data("lCreateDb", Value(false))
            .data("cScript", Value(""))
            .data("cScrFunc", Value(""))
            .data("cScrLine", Value(""))
            .data("oMySqlCon", Value())
            .data("lMySqlError", Value(false));
    }
    const Value settings = rt.call("TZXODBCSETTINGS");
    for (const auto& [member, value] : values) rt.send(settings, "_" + std::string(member), {value});
    rt.vm.memvars().declarePublic(*rt.vm.symbol("OZX"), settings);
    return settings;
}

// The driver library found when the project was configured.
inline std::string odbcDriverPath() {
    const std::string path = ZX_MARIADB_ODBC_DRIVER;
    if (path.empty() || path.ends_with("NOTFOUND") || !fs::exists(path))
        throw std::runtime_error("the MariaDB ODBC driver (libmaodbc.so) was not found at configure time ('" + path +
                                 "'): install the package odbc-mariadb and configure again");
    return path;
}

// Data sources in odbc.ini/odbcinst.ini of `folder`, found through
// ODBCSYSINI and ODBCINI; each {name, database} on the test server.
inline void writeDataSources(const fs::path& folder, const std::string& host, unsigned port,
                             std::initializer_list<std::pair<std::string, std::string>> sources) {
    {
        std::ofstream inst(folder / "odbcinst.ini", std::ios::trunc);
        inst << "[ZX MariaDB]\nDescription=MariaDB\nDriver=" << odbcDriverPath() << "\n";
    }
    {
        std::ofstream ini(folder / "odbc.ini", std::ios::trunc);
        for (const auto& [name, database] : sources)
            ini << "[" << name << "]\nDriver=ZX MariaDB\nServer=" << host << "\nPort=" << port
                << "\nDatabase=" << database << "\nCharset=latin1\n\n";
    }
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
}

}  // namespace zx::db::testing
