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
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "db_test_support.h"
#include "support/temp_folder.h"

#ifndef ZX_MARIADB_ODBC_DRIVER
#define ZX_MARIADB_ODBC_DRIVER ""
#endif

namespace zx::db::testing {

namespace fs = std::filesystem;

// A private folder, removed at the end; by default the current folder for
// the life of the object. Files written here are private (0600) unless a
// mode is given: they may hold passwords.
class WorkFolder : public test_support::TempFolder {
public:
    explicit WorkFolder(bool enter = true) : TempFolder("zx-odbc-test") {
        if (enter) current_.emplace(path());
    }

    fs::path write(const std::string& name, const std::string& bytes, mode_t mode = 0600) const {
        const fs::path p = TempFolder::write(name, bytes);
        ::chmod(p.c_str(), mode);
        return p;
    }
    std::string read(const std::string& name) const { return test_support::slurp(path() / name); }
    bool exists(const std::string& name) const { return fs::exists(path() / name); }

private:
    std::optional<test_support::CurrentFolder> current_;  // left before the folder goes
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
