// Values the program once kept in the Windows registry, kept in an INI file
// under the user's folder ("~/.zentrix/registro.ini"): one section per key
// ("[HKEY_CURRENT_USER\SOFTWARE\...]"), one "name=value" line per value.
// Keys and names compare without case. Writes replace the whole file
// (temporary name, then renamed into place), mode 0600.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::common {

std::filesystem::path userRegistryFile();
// Tests point the store elsewhere; an empty path goes back to the default.
void setUserRegistryFile(std::filesystem::path file);

// A key as scripts give it: a text path, or a hive handle number
// (0x80000000 HKEY_CLASSES_ROOT ... 0x80000003 HKEY_USERS) that names the
// hive, with an optional sub-key text.
std::string registryKeyName(double hive, std::string_view subKey = {});

std::optional<std::string> registryValue(std::string_view key, std::string_view name);
bool setRegistryValue(std::string_view key, std::string_view name, std::string_view value);
// False when there was no such value.
bool deleteRegistryValue(std::string_view key, std::string_view name);

// Writes the user's ODBC data source `name` (odbc.ini of the user, as
// unixODBC finds it) with its driver and values; texts in UTF-8.
bool writeDataSource(const std::string& name, const std::string& driver,
                     const std::vector<std::pair<const char*, std::string>>& values);

}  // namespace zx::common
