#include "xbase/io/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/codec.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

struct InflateStream {
    z_stream z{};
    bool live = false;
    InflateStream() {
        if (inflateInit(&z) != Z_OK)
            throw ZlibError(ZlibError::Kind::NoMemory, "No hay memoria para descomprimir");
        live = true;
    }
    ~InflateStream() {
        if (live) inflateEnd(&z);
    }
};

struct DeflateStream {
    z_stream z{};
    bool live = false;
    explicit DeflateStream(int level) {
        if (deflateInit(&z, level) != Z_OK)
            throw ZlibError(ZlibError::Kind::NoMemory, "No hay memoria para comprimir");
        live = true;
    }
    ~DeflateStream() {
        if (live) deflateEnd(&z);
    }
};

constexpr std::size_t kChunk = std::size_t{1} << 30;  // what one zlib call may take

// Hands the stream the next chunk of input once it has taken the last one.
void feedInput(z_stream& z, const Bytef*& in, std::size_t& inLeft) {
    if (z.avail_in != 0 || inLeft == 0) return;
    const std::size_t take = std::min(inLeft, kChunk);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(take);
    in += take;
    inLeft -= take;
}

}  // namespace

std::string deflateZlib(std::string_view data, int level) {
    if (level < -1 || level > 9) level = -1;
    DeflateStream s(level);
    std::string out;
    out.resize(deflateBound(&s.z, static_cast<uLong>(std::min(data.size(), kChunk))) + 64);
    const auto* in = reinterpret_cast<const Bytef*>(data.data());
    std::size_t inLeft = data.size();
    std::size_t produced = 0;
    int rc = Z_OK;
    do {
        feedInput(s.z, in, inLeft);
        if (produced == out.size()) out.resize(out.size() * 2);
        const std::size_t room = std::min(out.size() - produced, kChunk);
        s.z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        s.z.avail_out = static_cast<uInt>(room);
        rc = deflate(&s.z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - s.z.avail_out;
        if (rc == Z_STREAM_ERROR)
            throw ZlibError(ZlibError::Kind::Corrupt, "Error interno al comprimir");
    } while (rc != Z_STREAM_END);
    out.resize(produced);
    return out;
}

std::string inflateZlib(std::string_view data, std::size_t limit) {
    InflateStream s;
    // One byte of room beyond the limit tells "exactly the limit" from "more".
    const std::size_t room = limit == SIZE_MAX ? limit : limit + 1;
    std::string out;
    // Text compresses four to ten times: start at eight, grow by doubling.
    out.resize(std::min<std::size_t>(room, std::max<std::size_t>(data.size() * 8, 4096)));
    const auto* in = reinterpret_cast<const Bytef*>(data.data());
    std::size_t inLeft = data.size();
    std::size_t produced = 0;
    for (;;) {
        feedInput(s.z, in, inLeft);
        if (produced == out.size()) {
            if (out.size() >= room)
                throw ZlibError(ZlibError::Kind::TooLarge,
                                std::string("El texto descomprimido supera el límite de "_w) +
                                    std::to_string(limit) + " bytes");
            out.resize(std::min(room, out.size() * 2));
        }
        const std::size_t space = std::min(out.size() - produced, kChunk);
        s.z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        s.z.avail_out = static_cast<uInt>(space);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        produced += space - s.z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR)
            throw ZlibError(ZlibError::Kind::Corrupt, std::string("Datos comprimidos no válidos"_w));
        if (rc == Z_MEM_ERROR)
            throw ZlibError(ZlibError::Kind::NoMemory, "No hay memoria para descomprimir");
        if (rc == Z_BUF_ERROR && s.z.avail_in == 0 && inLeft == 0 && s.z.avail_out > 0)
            throw ZlibError(ZlibError::Kind::Truncated, "Datos comprimidos incompletos");
    }
    if (produced > limit)
        throw ZlibError(ZlibError::Kind::TooLarge,
                        std::string("El texto descomprimido supera el límite de "_w) + std::to_string(limit) +
                            " bytes");
    out.resize(produced);
    return out;
}

std::optional<std::string> tryInflateZlib(std::string_view data, std::size_t limit) noexcept {
    try {
        return inflateZlib(data, limit);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zx::xbase::io
