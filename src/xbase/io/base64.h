// Base64 (RFC 4648 alphabet with "=" padding), whole texts and whole files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::xbase::io {

struct Base64Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The mail line length of base64 files.
inline constexpr std::size_t kBase64MailLine = 76;

enum class LineEnds {
    Between,  // CR LF between lines, none after the last
    After,    // CR LF after every line, the last one included (file form)
};

// With `lineLength` 0 the text is one line.
std::string base64Encode(std::string_view data, std::size_t lineLength = 0,
                         LineEnds ends = LineEnds::Between);

// CR, LF, blanks and tabs are skipped; any other character outside the
// alphabet, padding in the middle, or a length that is not a whole number
// of groups throws Base64Error.
std::string base64Decode(std::string_view text);

// Whole files: the encoded file has lines of 76 characters, each ended by
// CR LF (100 bytes give lines of 76 and 60). Input is read in blocks, so
// large files need little memory. The output is written under a temporary
// name and renamed into place. Both throw Base64Error (bad input, unreadable
// or unwritable file); the output is then left untouched.
void base64EncodeFile(const std::filesystem::path& in, const std::filesystem::path& out);
void base64DecodeFile(const std::filesystem::path& in, const std::filesystem::path& out);

}  // namespace zx::xbase::io
