#include "xbase/pp/source_text.h"

#include "platform/text_file.h"
#include "xbase/pp/line_joiner.h"

namespace zx::xbase::pp {

PreprocessedText preprocessText(Preprocessor& pp, std::string_view source, std::string_view fileName,
                                const TextOptions& options) {
    const std::vector<std::string> physical = platform::splitLines(source);
    const std::vector<LogicalLine> logical = joinContinuedLines(physical, JoinOptions{options.cutWidth});
    PreprocessedText out;
    out.text.reserve(source.size() + source.size() / 4);
    out.lines.reserve(physical.size());
    const std::string file(fileName);
    pp.beginProgram();
    for (const LogicalLine& line : logical) {
        out.text += pp.processLine(line.text, file, line.firstLine);
        out.text += "\r\n";
        out.lines.push_back({file, line.firstLine});
        for (int extra = 1; extra < line.lineCount; ++extra) {
            out.text += "\r\n";
            out.lines.push_back({file, line.firstLine + extra});
        }
    }
    pp.endProgram(file, static_cast<int>(physical.size()));
    return out;
}

}  // namespace zx::xbase::pp
