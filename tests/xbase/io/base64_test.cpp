#include "xbase/io/base64.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace zx::xbase::io {
namespace {

using test_support::slurp;
using test_support::WorkFolder;

std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

TEST(Base64, KnownValues) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.in), c.out);
        EXPECT_EQ(base64Decode(c.out), c.in);
    }
}

TEST(Base64, HundredBytesGiveLinesOf76And60) {
    const std::string data = bytes(100);
    const std::string text = base64Encode(data, kBase64MailLine, LineEnds::After);
    const auto lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 3u);  // the last CR LF leaves an empty tail
    EXPECT_EQ(lines[0].size(), 76u);
    EXPECT_EQ(lines[1].size(), 60u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(base64Decode(text), data);

    const auto between = crlfLines(base64Encode(data, kBase64MailLine));
    ASSERT_EQ(between.size(), 2u);
    EXPECT_EQ(between[1].size(), 60u);
}

TEST(Base64, FilesUseMailLines) {
    WorkFolder w;
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{57}, std::size_t{57 * 1024},
                             std::size_t{57 * 1024 + 1}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string data = bytes(size);
        w.file("in.bin", data);
        base64EncodeFile(w / "in.bin", w / "in.b64");
        const std::string text = slurp(w / "in.b64");
        EXPECT_EQ(text, base64Encode(data, kBase64MailLine, LineEnds::After));
        for (const auto& line : crlfLines(text)) EXPECT_LE(line.size(), 76u);
        base64DecodeFile(w / "in.b64", w / "out.bin");
        EXPECT_EQ(slurp(w / "out.bin"), data);
    }
    const auto lines = crlfLines(slurp(w / "in.b64"));
    EXPECT_EQ(lines.front().size(), 76u);
}

TEST(Base64, BadInputIsRefusedAndLosesNothing) {
    for (std::string_view bad : {"Zm9v!", "Zm9", "Z===", "Zg==Zg==", "Zm=v", "=Zm9"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_THROW(base64Decode(bad), Base64Error);
    }
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(base64Decode(" Zm9v YmFy\t"), "foobar");

    WorkFolder w;
    w.file("malo.b64", "Zm9v\r\n$$$$\r\n");
    w.file("salida.bin", "previo");
    EXPECT_THROW(base64DecodeFile(w / "malo.b64", w / "salida.bin"), Base64Error);
    EXPECT_EQ(slurp(w / "salida.bin"), "previo");
    EXPECT_THROW(base64EncodeFile(w / "noesta.bin", w / "x.b64"), Base64Error);
    EXPECT_FALSE(std::filesystem::exists(w / "x.b64"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.path()), {}), 2);
}

}  // namespace
}  // namespace zx::xbase::io
