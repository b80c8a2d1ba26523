#include "common/text_split.h"

#include <string>

namespace zx::common {

std::vector<std::string_view> vectorFields(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> fields;
    std::string group;
    group.reserve(separator.size() + 2);
    group += ']';
    group += separator;
    group += '[';
    std::string_view rest = text;
    // While no bracket group is left, the search for it is skipped.
    bool groupPossible = true;
    for (;;) {
        std::size_t pos = groupPossible ? rest.find(group) : std::string_view::npos;
        std::size_t skip = 3;
        if (pos == std::string_view::npos) {
            groupPossible = false;
            pos = separator.empty() ? std::string_view::npos : rest.find(separator);
            skip = 1;
        }
        if (pos == std::string_view::npos) break;
        fields.push_back(rest.substr(0, pos));
        rest = rest.substr(std::min(rest.size(), pos + skip));
    }
    if (!rest.empty()) fields.push_back(rest);
    return fields;
}

}  // namespace zx::common
