#include "shell/installation.h"

#include "common/convert_value.h"
#include "common/ini_reader.h"
#include "platform/path.h"

namespace zx::shell {

Installation readInstallation(const std::filesystem::path& programFolder) {
    Installation ins;
    const std::filesystem::path file = platform::resolvePath(kInstallationFile, programFolder);
    std::shared_ptr<const common::IniLines> lines = common::iniFile(file);
    if (!lines) return ins;
    auto text = [&](std::string_view key, std::string& into) {
        std::optional<std::string_view> v = lines->find(key);
        if (v && !v->empty()) into = std::string(*v);
    };
    text("ZXSYS", ins.systemName);
    text("CODAPL", ins.applicationCode);
    text("APLICA", ins.applicationTitle);
    text("WWW", ins.web);
    text("EMAIL", ins.email);
    text("TYPE", ins.edition);
    std::optional<std::string_view> version = lines->find("VERSION");
    if (version && !version->empty()) ins.version = common::textToNumber(*version);
    return ins;
}

}  // namespace zx::shell
