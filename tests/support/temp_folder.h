// Scratch folders for tests: a fresh folder below the system's temporary
// folder, removed with everything in it when the test is done, and a scope
// that makes a folder the current one (the xBase file functions work
// against the current folder).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::test_support {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "zx") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file (and its folders) below the folder; `name` is the
    // native name on disk. Answers the file's full path.
    std::filesystem::path file(std::string_view name, std::string_view content = "x") const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::filesystem::path write(std::string_view name, std::string_view content) const { return file(name, content); }
    std::filesystem::path folder(std::string_view name) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    std::filesystem::path path_;
};

// Makes `folder` the current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// A fresh folder that is the current folder while it lives.
class WorkFolder : public TempFolder {
public:
    explicit WorkFolder(std::string_view prefix = "zx") : TempFolder(prefix), current_(path()) {}

private:
    CurrentFolder current_;
};

// The whole content of a file ("" when it cannot be read, also while
// another process is still writing it: tests poll with it).
inline std::string slurp(const std::filesystem::path& p) {
    try {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace zx::test_support
