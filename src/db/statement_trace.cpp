#include "db/statement_trace.h"

#include <array>
#include <fstream>

#include "platform/text_file.h"

namespace zx::db {

namespace {

char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool matchesAt(std::string_view text, std::size_t at, std::string_view upperWord) noexcept {
    if (at + upperWord.size() > text.size()) return false;
    for (std::size_t i = 0; i < upperWord.size(); ++i)
        if (upper(text[at + i]) != upperWord[i]) return false;
    return true;
}

bool isWordChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the quoted literal that starts at `open` (just past its
// closing quote); backslash escapes and doubled quotes stay inside.
std::size_t literalEnd(std::string_view text, std::size_t open) noexcept {
    const char q = text[open];
    std::size_t i = open + 1;
    while (i < text.size()) {
        if (text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == q) {
            if (i + 1 < text.size() && text[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

}  // namespace

std::string maskSecrets(std::string_view sql) {
    static constexpr std::array<std::string_view, 4> kBefore{"IDENTIFIED BY", "PASSWORD", "USING", "IDENTIFIED AS"};
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            const std::size_t end = literalEnd(sql, i);
            out.append(sql.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t matched = 0;
        if (i == 0 || !isWordChar(sql[i - 1])) {
            for (const std::string_view w : kBefore)
                if (matchesAt(sql, i, w) && (i + w.size() == sql.size() || !isWordChar(sql[i + w.size()]))) {
                    matched = w.size();
                    break;
                }
        }
        if (matched == 0) {
            out += c;
            ++i;
            continue;
        }
        out.append(sql.substr(i, matched));
        i += matched;
        while (i < sql.size() && (sql[i] == ' ' || sql[i] == '(' || sql[i] == '=' || sql[i] == '\t')) out += sql[i++];
        if (i < sql.size() && (sql[i] == '\'' || sql[i] == '"')) {
            const char q = sql[i];
            i = literalEnd(sql, i);
            out += q;
            out += "****";
            out += q;
        }
    }
    return out;
}

void appendStatementTrace(const std::filesystem::path& file, std::string_view where, std::string_view sql) noexcept {
    try {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        const std::string entry = "-- " + std::string(where) + "\r\n" + maskSecrets(sql) + "\r\n";
        platform::appendPrivateFile(file, entry);
    } catch (...) {
        // A trace never stops the statement.
    }
}

}  // namespace zx::db
