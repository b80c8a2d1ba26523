#include "xbase/io/directory_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/io/wildcard.h"

namespace zx::xbase::io {

namespace fs = std::filesystem;

namespace {

bool hasLetter(std::string_view text, char letter) {
    for (char c : text)
        if (platform::cp1252Upper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(letter))
            return true;
    return false;
}

std::string attributesOf(const struct stat& st, std::string_view name, const fs::path& p) {
    std::string a;
    if (::access(p.c_str(), W_OK) != 0 && (st.st_mode & S_IWUSR) == 0) a += 'R';
    if (name.size() > 1 && name[0] == '.' && name != "..") a += 'H';
    a += S_ISDIR(st.st_mode) ? 'D' : 'A';
    return a;
}

}  // namespace

std::vector<DirEntry> listDirectory(std::string_view mask, std::string_view attributes) {
    std::vector<DirEntry> rows;
    const bool wantDirs = hasLetter(attributes, 'D');
    const bool wantHidden = hasLetter(attributes, 'H');

    const auto cut = mask.find_last_of("\\/:");
    std::string_view folderText = cut == std::string_view::npos ? std::string_view{} : mask.substr(0, cut + 1);
    std::string namePart(cut == std::string_view::npos ? mask : mask.substr(cut + 1));
    if (namePart.empty()) namePart = "*.*";

    fs::path folder;
    if (folderText.empty()) {
        std::error_code ec;
        folder = fs::current_path(ec);
        if (ec) return rows;
    } else {
        folder = platform::resolvePath(folderText);
    }
    std::error_code ec;
    folder = fs::absolute(folder, ec).lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    if (ec || !fs::is_directory(folder, ec)) return rows;

    auto consider = [&](const std::string& name, const fs::path& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 && ::lstat(p.c_str(), &st) != 0) return;
        const bool isDir = S_ISDIR(st.st_mode);
        if (isDir && !wantDirs) return;
        const bool hidden = name.size() > 1 && name[0] == '.' && name != "..";
        if (hidden && !wantHidden) return;
        if (!maskMatches(namePart, name)) return;
        DirEntry e;
        e.name = name;
        e.size = isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
        e.stamp = FileStamp::fromTime(st.st_mtime);
        e.attributes = attributesOf(st, name, p);
        rows.push_back(std::move(e));
    };

    if (folder != folder.root_path()) {
        consider(".", folder);
        consider("..", folder.parent_path());
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        consider(platform::pathToText(it->path().filename()), it->path());

    std::stable_sort(rows.begin(), rows.end(), [](const DirEntry& a, const DirEntry& b) {
        return platform::cp1252Upper(a.name) < platform::cp1252Upper(b.name);
    });
    return rows;
}

}  // namespace zx::xbase::io
