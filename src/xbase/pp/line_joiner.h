// Joining physical source lines into the logical lines the preprocessor is
// fed, as the script compiler reads a program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::pp {

struct LogicalLine {
    std::string text;
    int firstLine = 0;  // 1-based number of its first physical line
    int lineCount = 1;  // physical lines it was made of
};

struct JoinOptions {
    // Physical lines longer than this are cut into pieces of this width
    // before joining; 0 keeps every line whole.
    std::size_t cutWidth = 0;
};

// Each line is trimmed of blanks and tabs. A line ending in ";" (a "//" or
// "&&" comment may follow it) goes on in the next one: the ";" and the
// comment are removed and one blank separates the two parts. A ";" inside
// such a comment, or at the end of a comment line ("*"), continues nothing.
// A last line ending in ";" stands alone without it.
std::vector<LogicalLine> joinContinuedLines(const std::vector<std::string>& physicalLines,
                                            const JoinOptions& options = {});

// Position of the continuation ";" of a trimmed line, or npos.
std::size_t continuationMark(std::string_view line) noexcept;

}  // namespace zx::xbase::pp
