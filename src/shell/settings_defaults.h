// The settings object's start: created, published as the public variable
// oZx and given the values the program starts with (before the INI keys
// are read, see shell/startup_keys.h).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/installation.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::shell {

struct SettingsStart {
    // The program file (cExe); its folder is the program folder (cPath).
    std::filesystem::path programFile;
    Installation installation;
    // The moment of the start (local time); the clock's when not given.
    std::optional<std::tm> now;
};

// The program folder as members hold it: its text with a trailing "\".
std::string programFolderText(const std::filesystem::path& programFile);

// Gives the settings object its start values. Members that hold a value
// already keep it only where noted (the three frame colours).
void applySettingsDefaults(xbase::Vm& vm, const xbase::Value& settings, const SettingsStart& start);

// TPublic():New(.T.), published as the public oZx, with its start values
// (the class is declared first when it is not yet).
xbase::Value createSettingsObject(xbase::Vm& vm, const SettingsStart& start);

}  // namespace zx::shell
