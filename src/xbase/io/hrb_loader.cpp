#include "xbase/io/hrb_loader.h"

#include "platform/codec.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

// Upper-case module name without folder; ".HRB" added when it has no dot.
std::string moduleKey(std::string_view file) {
    const auto cut = file.find_last_of("\\/:");
    std::string name = platform::cp1252Upper(cut == std::string_view::npos ? file : file.substr(cut + 1));
    if (name.find('.') == std::string::npos) name += ".HRB";
    return name;
}

}  // namespace

HrbLoader::HrbLoader(Reporter reporter) : reporter_(std::move(reporter)) {}

bool HrbLoader::isHrbBuildName(std::string_view programFile) {
    const auto cut = programFile.find_last_of("\\/");
    const std::string name =
        platform::cp1252Upper(cut == std::string_view::npos ? programFile : programFile.substr(cut + 1));
    return name.find("_HRB") != std::string::npos;
}

bool HrbLoader::load(std::string_view) { return true; }

bool HrbLoader::release(std::string_view) { return true; }

bool HrbLoader::run(std::string_view moduleFile) {
    const std::string key = moduleKey(moduleFile);
    Reporter reporter;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (!reported_.insert(key).second) return false;
        text = std::string("Módulo "_w) + key + " no soportado";
        reports_.push_back(text);
        reporter = reporter_;
    }
    if (reporter) reporter(text);
    return false;
}

std::vector<std::string> HrbLoader::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void HrbLoader::setReporter(Reporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

HrbLoader& processHrbLoader() {
    static HrbLoader loader;
    return loader;
}

}  // namespace zx::xbase::io
