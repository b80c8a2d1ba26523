#include "xbase/pp/script_preprocessor.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "platform/path.h"
#include "xbase/pp/token.h"
#include "platform/text_helpers.h"

namespace zx::xbase::pp {

using platform::trimBlanks;

namespace fs = std::filesystem;

namespace {

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<Preprocessor>& instance() {
    static std::unique_ptr<Preprocessor> pp;
    return pp;
}


}  // namespace

Preprocessor& scriptPreprocessor(const std::vector<fs::path>& includeFolders) {
    std::lock_guard lock(instanceMutex());
    auto& pp = instance();
    if (!pp) {
        PreprocessorOptions options;
        options.includeFolders = includeFolders;
        options.defines.emplace_back("__FIVESCRIPT__", "");
        pp = std::make_unique<Preprocessor>(std::move(options));
    }
    return *pp;
}

bool scriptPreprocessorReady() noexcept {
    std::lock_guard lock(instanceMutex());
    return instance() != nullptr;
}

void releaseScriptPreprocessor() noexcept {
    std::lock_guard lock(instanceMutex());
    instance().reset();
}

std::vector<fs::path> scriptIncludeFolders(std::string_view compilerFlags, std::string_view includeVariable,
                                           const fs::path& programFolder) {
    std::string_view list;
    const std::string upper = platform::asciiUpper(compilerFlags);
    const auto flag = upper.find("/I");
    std::vector<fs::path> folders;
    if (flag != std::string::npos) {
        // Up to the next flag: a "/" after a blank (a "/" inside a path
        // separates folders).
        std::size_t end = flag + 2;
        while (end < compilerFlags.size() &&
               !(compilerFlags[end] == '/' && (compilerFlags[end - 1] == ' ' || compilerFlags[end - 1] == '\t')))
            ++end;
        list = compilerFlags.substr(flag + 2, end - flag - 2);
    } else if (!trimBlanks(includeVariable).empty()) {
        list = includeVariable;
    } else {
        folders.push_back(programFolder);
        std::error_code ec;
        const fs::path test = platform::resolvePath("Test", programFolder);
        if (fs::is_directory(test, ec)) folders.push_back(test);
    }
    std::size_t start = 0;
    while (start < list.size()) {
        auto semi = list.find(';', start);
        if (semi == std::string_view::npos) semi = list.size();
        const std::string_view piece = trimBlanks(list.substr(start, semi - start));
        start = semi + 1;
        if (piece.empty()) continue;
        fs::path folder;
        try {
            folder = platform::resolvePath(piece);
        } catch (const std::exception&) {
        }
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec))
            throw PreprocessError("Include Directory " + std::string(piece) + " not found");
        folders.push_back(folder);
    }
    return folders;
}

}  // namespace zx::xbase::pp
