#include "db/connection_definitions.h"

#include <array>
#include <utility>

#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "platform/text_trim.h"

namespace zx::db {

using xbase::Value;

namespace {

// The lines of the file: CRs dropped, cut at LF, nothing after the last LF.
std::vector<std::string> fileLines(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (c != '\r') clean += c;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= clean.size()) {
        const auto lf = clean.find('\n', start);
        if (lf == std::string::npos) {
            if (start < clean.size()) lines.push_back(clean.substr(start));
            break;
        }
        lines.push_back(clean.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

std::string_view withoutSlashes(std::string_view line) noexcept {
    return line.starts_with("//") ? line.substr(2) : line;
}

std::string sectionName(std::string_view line) {
    std::string name;
    for (const char c : line)
        if (c != '[' && c != ']') name += c;
    return platform::cp1252Upper(platform::trimBlanks(name));
}

struct KeyLine {
    std::string key;    // trimmed, upper case
    std::string value;  // as the rules make it
};

// A "KEY=value" line; nothing for a line without "=".
std::optional<KeyLine> keyLine(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    KeyLine k;
    k.key = platform::cp1252Upper(platform::trimBlanks(line.substr(0, eq)));
    std::string_view rest = line.substr(eq + 1);
    const auto next = rest.find('=');
    std::string_view second = platform::trimBlanks(rest.substr(0, next));
    if (second.starts_with(':')) second.remove_prefix(1);
    k.value = std::string(second);
    if (next != std::string_view::npos) {
        k.value += '=';
        k.value += rest.substr(next + 1);
    }
    return k;
}

Value portValue(std::string_view text) {
    const xbase::ParsedNumber n = xbase::parseNumber(text);
    if (n.isInteger) return Value::integer(static_cast<std::int64_t>(n.value));
    return Value::numberDec(n.value, n.decimals);
}

void setKey(ConnectionDefinition& d, DefinitionKey key, std::string value, ConnectionFileContents& out) {
    switch (key) {
        case DefinitionKey::User: d.user = std::move(value); break;
        case DefinitionKey::Pass: d.password = std::move(value); break;
        case DefinitionKey::Type: d.type = std::move(value); break;
        case DefinitionKey::Path: d.path = std::move(value); break;
        case DefinitionKey::Server: d.server = std::move(value); break;
        case DefinitionKey::Database: d.database = std::move(value); break;
        case DefinitionKey::Driver: d.driver = std::move(value); break;
        case DefinitionKey::Description: d.description = std::move(value); break;
        case DefinitionKey::Port: d.port = portValue(value); break;
        case DefinitionKey::Name: d.nameKey = std::move(value); break;
        case DefinitionKey::Engine:
            if (!out.firstEngine) out.firstEngine = value;
            d.engine = std::move(value);
            break;
        case DefinitionKey::None: break;
    }
}

}  // namespace

DefinitionKey recognizeKey(std::string_view upperKey) noexcept {
    static constexpr std::array<std::pair<std::string_view, DefinitionKey>, 11> kKeys{{
        {"USER", DefinitionKey::User},
        {"PASS", DefinitionKey::Pass},
        {"TYPE", DefinitionKey::Type},
        {"PATH", DefinitionKey::Path},
        {"SERVER", DefinitionKey::Server},
        {"DATABASE", DefinitionKey::Database},
        {"DRIVER", DefinitionKey::Driver},
        {"DESCRIPTION", DefinitionKey::Description},
        {"PORT", DefinitionKey::Port},
        {"NAME", DefinitionKey::Name},
        {"ENGINE", DefinitionKey::Engine},
    }};
    for (const auto& [word, key] : kKeys)
        if (upperKey.find(word) != std::string_view::npos) return key;
    return DefinitionKey::None;
}

ConnectionFileContents parseConnectionFile(std::string_view text, const Value& defaultPort) {
    ConnectionFileContents out;
    std::optional<ConnectionDefinition> current;
    const auto close = [&] {
        if (current) out.definitions.push_back(std::move(*current));
        current.reset();
    };
    for (const std::string& raw : fileLines(text)) {
        const std::string_view line = withoutSlashes(raw);
        if (line.find('[') != std::string_view::npos) {
            close();
            current.emplace();
            current->name = sectionName(line);
            current->port = defaultPort;
            continue;
        }
        if (!current) continue;
        auto k = keyLine(line);
        if (!k || k->value.empty()) continue;
        setKey(*current, recognizeKey(k->key), std::move(k->value), out);
    }
    close();
    return out;
}

std::string shownConnectionText(std::string_view text) {
    std::string out;
    bool first = true;
    for (const std::string& raw : fileLines(text)) {
        if (!first) out += "\r\n";
        first = false;
        const std::string_view line = withoutSlashes(raw);
        const auto eq = line.find('=');
        if (eq != std::string_view::npos && line.find('[') == std::string_view::npos) {
            const std::string key = platform::cp1252Upper(platform::trimBlanks(line.substr(0, eq)));
            if (recognizeKey(key) == DefinitionKey::Pass || key.find("PWD") != std::string::npos) {
                out += std::string_view(raw).substr(0, raw.size() - (line.size() - eq - 1));
                continue;
            }
        }
        out += raw;
    }
    return out;
}

Value definitionValue(const ConnectionDefinition& d) {
    auto a = xbase::Array::make(13);
    a->at(def::Name) = Value(d.name);
    a->at(def::User) = Value(d.user);
    a->at(def::Password) = Value(d.password);
    a->at(def::Type) = Value(d.type);
    a->at(def::Path) = Value(d.path);
    a->at(def::Server) = Value(d.server);
    a->at(def::Database) = Value(d.database);
    a->at(def::Driver) = Value(d.driver);
    a->at(def::Description) = Value(d.description);
    a->at(def::Port) = d.port;
    a->at(def::NameKey) = Value(d.nameKey);
    a->at(def::Engine) = Value(d.engine);
    a->at(def::ServerAgain) = Value(d.server);
    return Value(a);
}

std::string_view definitionText(const Value& definition, std::size_t n) noexcept {
    if (!definition.isArray()) return {};
    const xbase::Array& a = definition.array();
    if (!a.inRange(static_cast<std::int64_t>(n))) return {};
    return a.at(n).text();
}

std::string_view definitionName(const Value& definition) noexcept { return definitionText(definition, def::Name); }

}  // namespace zx::db
