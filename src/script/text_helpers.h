// Small text and file helpers the script library offers (TAKEOFFEXT,
// CFILEPATH, TOKENCOUNT, READLINE, READFILELINE, FIXLOG, PARONBLOCK).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zx::script {

// The name before its first dot.
std::string takeOffExtension(std::string_view name);
// The text before the last folder separator ("\" or "/"); "" when none.
std::string filePathOf(std::string_view path);
// Pieces of the text at the separator: separators + 1.
std::size_t tokenCount(std::string_view text, std::string_view separator);
// Cuts the text before the first CR LF off `text` and answers it; without
// a CR LF the whole text is the line and `text` becomes empty.
std::string cutLine(std::string& text);
// Console output rebuilt: a line ended by CR LF stays; a CR alone drops the
// text before it on that line; an unterminated last line is dropped.
std::string fixConsoleLog(std::string_view text);
// "{|x| (x + 1)}" -> "{|x| x + 1}": a block body wrapped in one pair of
// brackets loses them; any other text comes back unchanged.
std::string unwrapBlockBody(std::string_view blockText);

// Reads a file line by line through an 8192-byte buffer.
class LineReader {
public:
    using Read = std::function<std::string(std::size_t)>;
    // The next line (without its CR LF or LF) of the file behind `handle`.
    std::string next(int handle, const Read& read);
    // Whether the file's end was reached and every line was handed out.
    bool atEnd() const noexcept { return eof_ && buffer_.empty(); }
    void reset();

private:
    int handle_ = -1;
    std::string buffer_;
    bool eof_ = false;
};

}  // namespace zx::script
