#include "xbase/io/base64.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/codec.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "xbase/io/atomic_output.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeReverse() {
    std::array<signed char, 256> r{};
    for (auto& v : r) v = -1;
    for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return r;
}
constexpr auto kReverse = makeReverse();

void encodeGroups(std::string_view data, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        const unsigned v = p[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
}

// Decodes the significant characters (no line ends) of whole groups.
class Decoder {
public:
    void feed(std::string_view text, std::string& out) {
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            ++position_;
            if (c == '=') {
                if (filled_ < 2)
                    throw Base64Error(std::string("Relleno '=' fuera de lugar en el texto base64 (carácter "_w) +
                                      std::to_string(position_) + ")");
                ++padding_;
                group_[filled_++] = 0;
            } else {
                if (padding_ > 0)
                    throw Base64Error(std::string("Texto base64 después del relleno (carácter "_w) +
                                      std::to_string(position_) + ")");
                const int v = kReverse[c];
                if (v < 0)
                    throw Base64Error(std::string("Carácter no válido en el texto base64 (carácter "_w) +
                                      std::to_string(position_) + ")");
                group_[filled_++] = static_cast<unsigned>(v);
            }
            if (filled_ == 4) flush(out);
        }
    }
    void finish() const {
        if (filled_ != 0) throw Base64Error("Texto base64 incompleto");
    }

private:
    void flush(std::string& out) {
        if (done_) throw Base64Error(std::string("Texto base64 después del relleno"_w));
        const unsigned v = (group_[0] << 18) | (group_[1] << 12) | (group_[2] << 6) | group_[3];
        out += static_cast<char>((v >> 16) & 0xFF);
        if (padding_ < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (padding_ < 1) out += static_cast<char>(v & 0xFF);
        if (padding_ > 0) done_ = true;
        filled_ = 0;
    }
    unsigned group_[4]{};
    int filled_ = 0;
    int padding_ = 0;
    bool done_ = false;
    std::size_t position_ = 0;
};

struct InputFile {
    int fd = -1;
    explicit InputFile(const std::filesystem::path& p) {
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Base64Error("No se pudo abrir " + platform::pathToText(p) + ": " +
                              platform::osErrorText(errno));
    }
    ~InputFile() {
        if (fd >= 0) ::close(fd);
    }
    // Fills `buf` as far as the file allows; the count read.
    std::size_t read(char* buf, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::read(fd, buf + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw Base64Error(std::string("Error de lectura: ") + platform::osErrorText(errno));
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }
};

void writeOrThrow(AtomicOutput& out, std::string_view data, const std::filesystem::path& p) {
    if (!out.write(data))
        throw Base64Error("No se pudo escribir " + platform::pathToText(p) + ": " +
                          platform::osErrorText(out.error()));
}

}  // namespace

std::string base64Encode(std::string_view data, std::size_t lineLength, LineEnds ends) {
    std::string flat;
    flat.reserve((data.size() + 2) / 3 * 4);
    encodeGroups(data, flat);
    if (lineLength == 0) {
        if (ends == LineEnds::After && !flat.empty()) flat += "\r\n";
        return flat;
    }
    std::string out;
    out.reserve(flat.size() + (flat.size() / lineLength + 1) * 2);
    for (std::size_t i = 0; i < flat.size(); i += lineLength) {
        if (i > 0) out += "\r\n";
        out.append(flat, i, lineLength);
    }
    if (ends == LineEnds::After && !flat.empty()) out += "\r\n";
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    Decoder d;
    d.feed(text, out);
    d.finish();
    return out;
}

void base64EncodeFile(const std::filesystem::path& in, const std::filesystem::path& out) {
    InputFile src(in);
    AtomicOutput dst(out);
    if (!dst.ok())
        throw Base64Error("No se pudo crear " + platform::pathToText(out) + ": " +
                          platform::osErrorText(dst.error()));
    // Blocks of a multiple of 3 bytes and of 76 / 4 * 3 = 57 bytes encode to
    // whole lines, so the blocks join without a seam.
    constexpr std::size_t kBlock = 57 * 1024;
    std::string block(kBlock, '\0');
    std::string text;
    for (;;) {
        const std::size_t n = src.read(block.data(), kBlock);
        if (n == 0) break;
        text = base64Encode(std::string_view(block.data(), n), kBase64MailLine, LineEnds::After);
        writeOrThrow(dst, text, out);
        if (n < kBlock) break;
    }
    if (!dst.commit())
        throw Base64Error("No se pudo escribir " + platform::pathToText(out) + ": " +
                          platform::osErrorText(dst.error()));
}

void base64DecodeFile(const std::filesystem::path& in, const std::filesystem::path& out) {
    InputFile src(in);
    AtomicOutput dst(out);
    if (!dst.ok())
        throw Base64Error("No se pudo crear " + platform::pathToText(out) + ": " +
                          platform::osErrorText(dst.error()));
    constexpr std::size_t kBlock = 64 * 1024;
    std::string block(kBlock, '\0');
    std::string bytes;
    Decoder d;
    for (;;) {
        const std::size_t n = src.read(block.data(), kBlock);
        if (n == 0) break;
        bytes.clear();
        d.feed(std::string_view(block.data(), n), bytes);
        writeOrThrow(dst, bytes, out);
        if (n < kBlock) break;
    }
    d.finish();
    if (!dst.commit())
        throw Base64Error("No se pudo escribir " + platform::pathToText(out) + ": " +
                          platform::osErrorText(dst.error()));
}

}  // namespace zx::xbase::io
