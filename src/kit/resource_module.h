// Resource libraries: shared libraries of ours that carry dialogs, pictures,
// cursors, icons and texts, loaded by their absolute path in the program's
// folder (never the working folder), and the current resource module the
// kit reads resources from.
//
//     auto lib = ResourceModule::load("glimra32.dll");   // null when missing
//     ResourceModuleScope scope(lib);                    // current until the scope ends
//     std::string text = resourceString(5);
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPixmap>

class QDialog;
class QCursor;

namespace zx::kit {

struct ResourceControl {
    int id = -1;
    std::string kind;
    std::string text;  // Windows-1252
    int x = 0, y = 0, width = 0, height = 0;
    unsigned flags = 0;
};

struct ResourceDialog {
    std::string name;
    std::string caption;  // Windows-1252
    std::string fontFace;
    int fontPoints = 8;
    int x = 0, y = 0, width = 0, height = 0;
    unsigned flags = 0;
    std::vector<ResourceControl> controls;
};

class ResourceModule {
public:
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // The library of that name ("glimra32.dll" is glimra32.so) in the
    // resource folder; null when it is missing or not one of ours.
    static std::shared_ptr<ResourceModule> load(std::string_view name);

    // A number for scripts (hOldRes): 32 or more.
    int handle() const { return handle_; }
    const std::filesystem::path& path() const { return path_; }
    int language() const;

    // The text of a string id; empty when the library does not hold it.
    std::string string(int id) const;
    std::optional<ResourceDialog> dialog(std::string_view name) const;
    QPixmap bitmap(std::string_view name) const;
    QPixmap icon(std::string_view name) const;
    std::optional<QCursor> cursor(std::string_view name) const;

private:
    ResourceModule() = default;
    QPixmap image(const char* kind, std::string_view name, int* hotX = nullptr, int* hotY = nullptr) const;
    void* library_ = nullptr;
    std::filesystem::path path_;
    int handle_ = 0;
};

// The folder resource libraries load from: the program's own folder unless
// set (an absolute folder; an empty path goes back to the program's folder).
std::filesystem::path resourceFolder();
void setResourceFolder(std::filesystem::path folder);
// The folder of the running program.
std::filesystem::path programFolder();

// The current resource module (null: none) and making one current.
std::shared_ptr<ResourceModule> currentResourceModule();
// Answers the module that was current.
std::shared_ptr<ResourceModule> setCurrentResourceModule(std::shared_ptr<ResourceModule> module);

// Makes a module current for its life, then puts back the one before.
class ResourceModuleScope {
public:
    explicit ResourceModuleScope(std::shared_ptr<ResourceModule> module)
        : previous_(setCurrentResourceModule(std::move(module))) {}
    ~ResourceModuleScope() { setCurrentResourceModule(std::move(previous_)); }
    ResourceModuleScope(const ResourceModuleScope&) = delete;
    ResourceModuleScope& operator=(const ResourceModuleScope&) = delete;
    const std::shared_ptr<ResourceModule>& previous() const { return previous_; }

private:
    std::shared_ptr<ResourceModule> previous_;
};

// A string of the current module; empty when there is none or it lacks the id.
std::string resourceString(int id);

// A Qt dialog made from a dialog description: controls placed by dialog
// units of its font, each named "id<n>" (buttons, texts, edits) so callers
// find them with findChild.
std::unique_ptr<QDialog> buildResourceDialog(const ResourceDialog& description, const ResourceModule* module = nullptr);

}  // namespace zx::kit
