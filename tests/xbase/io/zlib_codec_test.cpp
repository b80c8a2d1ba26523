#include "xbase/io/zlib_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace zx::xbase::io {
namespace {

std::string sampleText(std::size_t size) {
    std::string s;
    std::mt19937 rng(7);
    const char* words[] = {"FUNCTION ", "RETURN ", "oZx:cPathKws ", "IF ", "ENDIF\r\n", "x := 1\r\n"};
    while (s.size() < size) s += words[rng() % 6];
    s.resize(size);
    return s;
}

// What zlib's own compress() writes: the format compiled scripts are kept in.
std::string zlibCompress(const std::string& data) {
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::string out(len, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(len);
    return out;
}

TEST(ZlibCodec, RoundTripsAtEveryLevel) {
    const std::string text = sampleText(100000);
    for (int level : {-1, 0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        const std::string packed = deflateZlib(text, level);
        EXPECT_EQ(inflateZlib(packed, text.size()), text);
    }
    EXPECT_EQ(inflateZlib(deflateZlib(""), 0), "");
}

TEST(ZlibCodec, ReadsWhatZlibCompressWrites) {
    const std::string text = sampleText(50000);
    EXPECT_EQ(inflateZlib(zlibCompress(text), kScriptInflateLimit), text);
}

TEST(ZlibCodec, OutputCapFailsInsteadOfTruncating) {
    const std::size_t cap = kScriptInflateLimit;
    const std::string exact = sampleText(cap);
    const std::string over = sampleText(cap + 1);
    EXPECT_EQ(inflateZlib(zlibCompress(exact), cap).size(), cap);
    try {
        inflateZlib(zlibCompress(over), cap);
        FAIL() << "cap + 1 bytes inflated";
    } catch (const ZlibError& e) {
        EXPECT_EQ(e.kind, ZlibError::Kind::TooLarge);
    }
    EXPECT_FALSE(tryInflateZlib(zlibCompress(over), cap).has_value());
    // Small caps behave the same way.
    EXPECT_EQ(inflateZlib(deflateZlib("abc"), 3), "abc");
    EXPECT_FALSE(tryInflateZlib(deflateZlib("abcd"), 3).has_value());
    EXPECT_FALSE(tryInflateZlib(deflateZlib("a"), 0).has_value());
}

TEST(ZlibCodec, BadStreamsFailWithTheirKind) {
    const std::string good = deflateZlib(sampleText(5000));
    struct Case {
        std::string data;
        ZlibError::Kind kind;
    } cases[] = {
        {"", ZlibError::Kind::Truncated},
        {"not a zlib stream at all", ZlibError::Kind::Corrupt},
        {good.substr(0, good.size() / 2), ZlibError::Kind::Truncated},
        {[&] {
             std::string bad = good;
             bad[bad.size() / 2] ^= 0x55;
             bad[bad.size() / 2 + 1] ^= 0x55;
             return bad;
         }(),
         ZlibError::Kind::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        try {
            inflateZlib(c.data, kScriptInflateLimit);
            FAIL() << "inflated";
        } catch (const ZlibError& e) {
            EXPECT_EQ(e.kind, c.kind) << e.what();
        }
    }
}

TEST(ZlibCodec, BytesAfterTheStreamAreIgnored) {
    // A compressed compiled script ends with the marker byte "x".
    const std::string text = sampleText(3000);
    EXPECT_EQ(inflateZlib(zlibCompress(text) + "x", kScriptInflateLimit), text);
}

}  // namespace
}  // namespace zx::xbase::io
