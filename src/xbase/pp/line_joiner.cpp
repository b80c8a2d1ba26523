#include "xbase/pp/line_joiner.h"

#include "platform/text_helpers.h"

namespace zx::xbase::pp {

using platform::trimBlanks;

std::size_t continuationMark(std::string_view line) noexcept {
    if (line.empty() || line.front() == '*') return std::string_view::npos;  // a comment line
    // A "//" or "&&" comment may follow the ";"; a ";" inside it does not count.
    std::size_t end = line.size();
    char quote = '\0';
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = '\0';
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == '/' && line[i + 1] == '/') || (c == '&' && line[i + 1] == '&')) {
            end = i;
            break;
        }
    }
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end > 0 && line[end - 1] == ';') return end - 1;
    return std::string_view::npos;
}

std::vector<LogicalLine> joinContinuedLines(const std::vector<std::string>& physicalLines,
                                            const JoinOptions& options) {
    std::vector<LogicalLine> out;
    out.reserve(physicalLines.size());
    LogicalLine pending;
    bool open = false;
    const auto take = [&](std::string_view piece, int lineNumber) {
        piece = trimBlanks(piece);
        if (open) {
            if (!pending.text.empty() && !piece.empty() && pending.text.back() != ' ') pending.text.push_back(' ');
            pending.text.append(piece);
            pending.lineCount = lineNumber - pending.firstLine + 1;
        } else {
            pending = LogicalLine{std::string(piece), lineNumber, 1};
            open = true;
        }
        const std::size_t mark = continuationMark(pending.text);
        if (mark != std::string_view::npos) {
            pending.text.erase(mark);
            return;  // goes on in the next line
        }
        while (!pending.text.empty() && pending.text.back() == ' ') pending.text.pop_back();
        out.push_back(std::move(pending));
        pending = LogicalLine{};
        open = false;
    };
    for (std::size_t k = 0; k < physicalLines.size(); ++k) {
        const std::string_view line = physicalLines[k];
        const int lineNumber = static_cast<int>(k) + 1;
        if (options.cutWidth == 0 || line.size() <= options.cutWidth) {
            take(line, lineNumber);
        } else {
            for (std::size_t start = 0; start < line.size(); start += options.cutWidth)
                take(line.substr(start, options.cutWidth), lineNumber);
        }
    }
    if (open) {
        while (!pending.text.empty() && pending.text.back() == ' ') pending.text.pop_back();
        out.push_back(std::move(pending));
    }
    return out;
}

}  // namespace zx::xbase::pp
