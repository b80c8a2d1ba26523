#include "xbase/pp/standard_headers.h"

#include <cstddef>
#include <string>
#include <utility>

#include "xbase/pp/token.h"

namespace zx::xbase::pp::generated {
struct EmbeddedHeader {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const EmbeddedHeader embeddedHeaders[];
}  // namespace zx::xbase::pp::generated

namespace zx::xbase::pp {

namespace {
// Headers other libraries add: {name, text}.
std::vector<std::pair<std::string, std::string_view>>& addedHeaders() {
    static auto* added = new std::vector<std::pair<std::string, std::string_view>>;
    return *added;
}
}  // namespace

std::optional<std::string_view> embeddedHeader(std::string_view name) {
    for (const auto* h = generated::embeddedHeaders; h->name; ++h)
        if (equalsNoCase(h->name, name))
            return std::string_view(reinterpret_cast<const char*>(h->data), h->size);
    for (const auto& [added, text] : addedHeaders())
        if (equalsNoCase(added, name)) return text;
    return std::nullopt;
}

std::vector<std::string_view> embeddedHeaderNames() {
    std::vector<std::string_view> names;
    for (const auto* h = generated::embeddedHeaders; h->name; ++h) names.emplace_back(h->name);
    for (const auto& [added, text] : addedHeaders()) names.emplace_back(added);
    return names;
}

void addEmbeddedHeader(std::string_view name, std::string_view text) {
    for (auto& [added, old] : addedHeaders())
        if (equalsNoCase(added, name)) {
            old = text;
            return;
        }
    addedHeaders().emplace_back(std::string(name), text);
}

}  // namespace zx::xbase::pp
