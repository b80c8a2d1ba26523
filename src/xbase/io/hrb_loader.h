// Portable pcode modules (.HRB) cannot run in this program. The loader
// behaves as the build whose program file has the modules linked in (its
// name holds "_HRB"): loading does nothing and never fails, and a module
// that a caller asks to run is reported once per module ("no soportado")
// and runs nothing, so the caller goes on with its script instead.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::io {

class HrbLoader {
public:
    // Receives the Windows-1252 text of each report.
    using Reporter = std::function<void(const std::string& text)>;

    explicit HrbLoader(Reporter reporter = {});

    // Whether a program file name marks the build with linked-in modules:
    // the upper-cased file name (without folder) holds "_HRB".
    static bool isHrbBuildName(std::string_view programFile);

    // HRBLOAD: nothing is loaded; true.
    bool load(std::string_view moduleFile);
    // HRBRELEASE: true (modules stay as they are).
    bool release(std::string_view moduleFile);
    // A request to run a module: reports "Módulo NAME no soportado" the first
    // time for each module (names compared without case and folder) and
    // answers false: nothing ran.
    bool run(std::string_view moduleFile);

    // The reports made so far (also handed to the reporter).
    std::vector<std::string> reports() const;
    void setReporter(Reporter reporter);

private:
    mutable std::mutex mutex_;
    Reporter reporter_;
    std::set<std::string> reported_;
    std::vector<std::string> reports_;
};

// The loader the program's functions share.
HrbLoader& processHrbLoader();

}  // namespace zx::xbase::io
