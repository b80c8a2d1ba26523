#include "db/mysql_index_text.h"

namespace zx::db {

namespace {

std::string_view trimmedLine(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string betweenBackquotes(std::string_view line) {
    const auto open = line.find('`');
    if (open == std::string_view::npos) return {};
    const auto close = line.find('`', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

// The text between the first "(" and the next ")", without backquotes and
// with "," written " + ".
std::string keyColumns(std::string_view line) {
    const auto open = line.find('(');
    if (open == std::string_view::npos) return {};
    const auto close = line.find(')', open + 1);
    const std::string_view inside =
        line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    std::string out;
    for (const char c : inside) {
        if (c == '`') continue;
        if (c == ',') out += " + ";
        else out += c;
    }
    return out;
}

}  // namespace

std::vector<IndexLine> indexLines(std::string_view text, bool withKeys) {
    std::vector<IndexLine> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const std::string_view line =
            trimmedLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (line.starts_with("PRIMARY")) {
            out.push_back(IndexLine{true, betweenBackquotes(line), "PRIMARY", keyColumns(line)});
        } else if (withKeys && line.starts_with("KEY")) {
            out.push_back(IndexLine{false, betweenBackquotes(line), keyColumns(line), keyColumns(line)});
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace zx::db
