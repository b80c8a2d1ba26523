#include "table/user_temp_files.h"

#include <sys/stat.h>

#include <cctype>
#include <set>
#include <system_error>

#include "kit/zx_settings.h"
#include "platform/path.h"
#include "platform/text_trim.h"
#include "xbase/vm.h"

namespace zx::table {

namespace {

// The folders written by this run, for the clean-up at its end.
struct RunFolders {
    std::set<std::filesystem::path> written;
};

// The user's code as a folder name: letters, digits, '-' and '_' only.
std::string userTag(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    std::string user(platform::trimBlanks(s.exists() ? s.text("cUsuario") : std::string()));
    std::string tag;
    for (char c : user) {
        const unsigned char u = static_cast<unsigned char>(c);
        tag += (u < 128 && (std::isalnum(u) || c == '-' || c == '_')) ? c : '_';
    }
    return tag.empty() ? std::string("00") : tag;
}

}  // namespace

std::filesystem::path userTempFolder(xbase::Vm& vm) {
    const std::filesystem::path folder = platform::resolvePath("TEMP") / ("USR_" + userTag(vm));
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
    vm.extension<RunFolders>().written.insert(folder);
    return folder;
}

std::filesystem::path userTempFile(xbase::Vm& vm, std::string_view name) {
    return userTempFolder(vm) / std::string(name);
}

void removeRunMessageFiles(xbase::Vm& vm) noexcept {
    try {
        RunFolders* run = vm.findExtension<RunFolders>();
        if (run == nullptr) return;
        for (const std::filesystem::path& folder : run->written) {
            std::error_code ec;
            std::filesystem::remove(folder / std::string(kLastSaveError), ec);
            // An empty folder goes too.
            std::filesystem::remove(folder, ec);
        }
        run->written.clear();
    } catch (...) {
    }
}

}  // namespace zx::table
