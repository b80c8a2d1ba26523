// Preprocessing a whole program text the way the script compiler does:
// lines joined on ";", each logical line preprocessed, and a map from every
// output line back to the source line it came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/pp/preprocessor.h"

namespace zx::xbase::pp {

struct SourceLocation {
    std::string file;
    int line = 0;
};

struct PreprocessedText {
    // One output line per source line, each ended by CR LF: a logical line's
    // output stands on its first line and the lines it swallowed stay empty,
    // as do directives and comments. So output line N is source line N.
    std::string text;
    // lines[i] is where output line i + 1 came from.
    std::vector<SourceLocation> lines;
};

struct TextOptions {
    // Cut physical lines longer than this before joining (0: never).
    std::size_t cutWidth = 0;
};

// Preprocesses `source` as one program (beginProgram ... endProgram).
// Throws PreprocessError naming `fileName` and the source line.
PreprocessedText preprocessText(Preprocessor& pp, std::string_view source, std::string_view fileName,
                                const TextOptions& options = {});

}  // namespace zx::xbase::pp
