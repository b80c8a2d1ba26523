// A C library locale that writes numbers with a decimal comma (Spanish), for
// tests that numbers are read and shown the same whatever the user's
// language. When no such locale is installed, one is compiled once per test
// process with localedef into a temporary folder, and LOCPATH is pointed at
// it (child processes inherit it). An empty name means none could be made:
// the caller fails the test, so a machine without one never passes silently.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace zx::test_support {

namespace detail {

// Whether `name` exists and writes numbers with a comma (LC_NUMERIC is left
// as it was).
inline bool hasCommaDecimals(const char* name) {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = current ? current : "C";
    bool comma = false;
    if (std::setlocale(LC_NUMERIC, name) != nullptr) comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    std::setlocale(LC_NUMERIC, previous.c_str());
    return comma;
}

inline std::string findOrMakeCommaLocale() {
    for (const char* name : {"es_ES.UTF-8", "es_ES.utf8", "es_ES", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if (hasCommaDecimals(name)) return name;
    // Compiled from the locale sources into a folder that lives as long as
    // the test process (removed when its statics go).
    struct TemporaryFolder {
        std::filesystem::path path;
        TemporaryFolder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "zx-locale.XXXXXX").string();
            if (::mkdtemp(pattern.data())) path = pattern;
        }
        ~TemporaryFolder() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const TemporaryFolder made;
    const std::filesystem::path& folder = made.path;
    if (folder.empty()) return {};
    const std::string target = (folder / "es_ES.UTF-8").string();
    try {
        platform::ProcessOptions options;
        options.stdoutFile = folder / "localedef.log";
        options.stderrFile = folder / "localedef.log";
        // localedef warns (exit 1) about details of the sources and still
        // writes the locale; whether it can be used is checked below.
        platform::runProcess({"localedef", "-i", "es_ES", "-f", "UTF-8", target}, options);
    } catch (const platform::ProcessError&) {
        return {};
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    return hasCommaDecimals("es_ES.UTF-8") ? "es_ES.UTF-8" : std::string();
}

}  // namespace detail

// The name of a locale with a decimal comma (made when missing), or "".
inline const std::string& commaDecimalLocale() {
    static const std::string name = detail::findOrMakeCommaLocale();
    return name;
}

// Sets LC_NUMERIC to the comma locale for the life of the object.
class CommaNumericLocale {
public:
    CommaNumericLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        active_ = !commaDecimalLocale().empty() && std::setlocale(LC_NUMERIC, commaDecimalLocale().c_str()) != nullptr;
    }
    ~CommaNumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    CommaNumericLocale(const CommaNumericLocale&) = delete;
    CommaNumericLocale& operator=(const CommaNumericLocale&) = delete;

    bool active() const noexcept { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace zx::test_support
