// What every fuzz target shares: the input as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zx::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) noexcept {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace zx::fuzz
