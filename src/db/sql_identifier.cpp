#include "db/sql_identifier.h"

namespace zx::db {

bool isValidIdentifier(std::string_view name) noexcept {
    if (name.empty() || name.size() > kMaxIdentifierLength) return false;
    if (name.back() == ' ') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '`' || c == '/' || c == '\\' || c == '.') return false;
    }
    return true;
}

bool isPlainIdentifier(std::string_view name) noexcept {
    if (name.empty() || name.size() > kMaxIdentifierLength) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name.front())) return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '$' && c != '#') return false;
    return true;
}

std::optional<std::string> quoteIdentifier(std::string_view name) {
    if (!isValidIdentifier(name)) return std::nullopt;
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    out += name;
    out += '`';
    return out;
}

}  // namespace zx::db
