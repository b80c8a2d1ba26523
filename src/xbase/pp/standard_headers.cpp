#include "xbase/pp/standard_headers.h"

#include <cstddef>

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

std::optional<std::string_view> embeddedHeader(std::string_view name) {
    for (const auto* h = generated::embeddedHeaders; h->name; ++h)
        if (equalsNoCase(h->name, name))
            return std::string_view(reinterpret_cast<const char*>(h->data), h->size);
    return std::nullopt;
}

std::vector<std::string_view> embeddedHeaderNames() {
    std::vector<std::string_view> names;
    for (const auto* h = generated::embeddedHeaders; h->name; ++h) names.emplace_back(h->name);
    return names;
}

}  // namespace zx::xbase::pp
