// zlib streams (RFC 1950, as zlib's compress() writes them) with an
// explicit limit on what inflating may produce: a stream whose output
// would pass the limit fails instead of being cut short.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::xbase::io {

struct ZlibError : std::runtime_error {
    enum class Kind { Corrupt, TooLarge, Truncated, NoMemory };
    ZlibError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// The largest text a compiled script or a component package entry may
// inflate to.
inline constexpr std::size_t kScriptInflateLimit = 1'638'400;

// Level 0 (stored) to 9 (smallest); -1 is zlib's default (6).
std::string deflateZlib(std::string_view data, int level = -1);

// Inflates one zlib stream. Output of exactly `limit` bytes succeeds; a
// stream that would give more throws TooLarge. Bytes after the end of the
// stream are ignored. Throws Corrupt for bad data and Truncated for a
// stream that ends early.
std::string inflateZlib(std::string_view data, std::size_t limit);

// The same without throwing: nothing when the stream is unreadable.
std::optional<std::string> tryInflateZlib(std::string_view data, std::size_t limit) noexcept;

}  // namespace zx::xbase::io
