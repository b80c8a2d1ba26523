#include "db/odbc_connect_string.h"

#include "platform/codec.h"

namespace zx::db {

std::string connectValue(std::string_view value) {
    if (value.find_first_of(";{}") == std::string_view::npos) return std::string(value);
    return bracedConnectValue(value);
}

std::string bracedConnectValue(std::string_view value) {
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string dsnConnectString(std::string_view source, const std::optional<std::string>& user,
                             std::string_view password) {
    std::string s = "DSN=";
    if (!source.empty()) s += connectValue(source);
    if (user) s += ";UID=" + connectValue(*user);
    s += ";PWD=" + connectValue(password);
    return s;
}

std::vector<ConnectAttribute> connectAttributes(std::string_view cs) {
    std::vector<ConnectAttribute> out;
    std::size_t i = 0;
    while (i < cs.size()) {
        if (cs[i] == ';') {
            ++i;
            continue;
        }
        ConnectAttribute a;
        const auto eq = cs.find('=', i);
        const auto semi = cs.find(';', i);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A piece without "=": a key with no value.
            const auto end = semi == std::string_view::npos ? cs.size() : semi;
            a.key = std::string(cs.substr(i, end - i));
            out.push_back(std::move(a));
            i = end;
            continue;
        }
        a.key = std::string(cs.substr(i, eq - i));
        i = eq + 1;
        if (i < cs.size() && cs[i] == '{') {
            ++i;
            while (i < cs.size()) {
                if (cs[i] == '}') {
                    if (i + 1 < cs.size() && cs[i + 1] == '}') {
                        a.value += '}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                a.value += cs[i++];
            }
            // Anything between the closing brace and the next ';' is dropped.
            const auto next = cs.find(';', i);
            i = next == std::string_view::npos ? cs.size() : next;
        } else {
            const auto end = cs.find(';', i);
            const auto stop = end == std::string_view::npos ? cs.size() : end;
            a.value = std::string(cs.substr(i, stop - i));
            i = stop;
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::string firstAttributeValue(std::string_view connectString) {
    const auto attributes = connectAttributes(connectString);
    return attributes.empty() ? std::string() : attributes.front().value;
}

namespace {
bool isPasswordKey(std::string_view key) {
    const std::string k = platform::cp1252Upper(key);
    const auto first = k.find_first_not_of(' ');
    const auto last = k.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    const std::string_view bare = std::string_view(k).substr(first, last - first + 1);
    return bare == "PWD" || bare == "PASSWORD";
}
}  // namespace

std::string withoutPassword(std::string_view connectString) {
    std::string out;
    for (const ConnectAttribute& a : connectAttributes(connectString)) {
        if (isPasswordKey(a.key)) continue;
        if (!out.empty()) out += ';';
        out += a.key;
        out += '=';
        out += connectValue(a.value);
    }
    return out;
}

}  // namespace zx::db
