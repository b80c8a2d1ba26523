/*
 * Walks a folder tree depth first and collects the files that pass a name mask and two exclusion
 * lists. listFolderTree prepares the lists and the start folder, and Walk::visit then calls itself
 * for sub-folders, with all levels adding to one output list. Names are simply appended to the
 * folder text, so a folder that is not empty must reach visit with a closing separator.
 */
#include "common/folder_listing.h"

#include "platform/codec.h"
#include "xbase/io/wildcard.h"
#include "platform/text_helpers.h"

namespace zx::common {

namespace {

// Deep enough for any real tree; stops a folder link that points upwards.
constexpr int kMaxDepth = 32;

// Items are trimmed and upper-cased and empty ones dropped: " tmp,,Old" gives "TMP" and "OLD".
std::vector<std::string> commaItems(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = platform::trimBoth(text.substr(start, end - start));
        if (!item.empty()) items.push_back(platform::cp1252Upper(item));
        start = end + 1;
    }
    return items;
}

struct Walk {
    std::string mask;
    std::vector<std::string> folders;
    std::vector<std::string> extensions;
    std::vector<ListedFile> out;

    bool extensionExcluded(const std::string& name) const {
        const std::size_t dot = name.rfind('.');
        const std::string ext = "." + platform::cp1252Upper(dot == std::string::npos ? std::string_view() :
                                                                                       std::string_view(name).substr(dot + 1));
        // The item must begin with the file's extension, so ".DBF" leaves out "A.DB" as well but
        // not "A.DBFX". A bare "." would begin every dotted item, so it has to match exactly.
        for (const std::string& item : extensions)
            if (ext.size() == 1 ? item == ext : item.starts_with(ext)) return true;
        return false;
    }

    void visit(const std::string& folder, int depth) {
        // All names are listed, not just those matching the mask; otherwise a mask such as "*.DBF"
        // would hide the sub-folders to enter.
        for (xbase::io::DirEntry& e : xbase::io::listDirectory(folder + "*.*", "D")) {
            if (e.name.empty() || e.name == "." || e.name == "..") continue;
            if (e.attributes.find('D') != std::string::npos) {
                // The start folder is depth 0, so files are collected down to depth 32 and deeper
                // folders are passed over silently.
                if (depth >= kMaxDepth) continue;
                const std::string upper = platform::cp1252Upper(e.name);
                bool excluded = false;
                for (const std::string& f : folders) excluded = excluded || f == upper;
                if (!excluded) visit(folder + e.name + "\\", depth + 1);
                continue;
            }
            if (!xbase::io::maskMatches(mask, e.name) || extensionExcluded(e.name)) continue;
            out.push_back({folder, std::move(e)});
        }
    }
};

}  // namespace

std::vector<ListedFile> listFolderTree(std::string_view folder, std::string_view mask,
                                       std::string_view excludedFolders, std::string_view excludedExtensions) {
    Walk walk{std::string(mask.empty() ? std::string_view("*.*") : mask), commaItems(excludedFolders),
              commaItems(excludedExtensions), {}};
    std::string start(folder);
    // "C:\DATA" becomes "C:\DATA\"; an empty folder stays empty and is not turned into a root.
    if (!start.empty() && start.back() != '\\' && start.back() != '/') start += '\\';
    walk.visit(start, 0);
    return std::move(walk.out);
}

}  // namespace zx::common
