// libFuzzer target for the preprocessor: the input is a program text whose
// lines (continued lines joined) are fed to one preprocessor with the
// standard rules. Only PreprocessError may come out.
//
// Built when the tree is configured with clang and -DZX_PP_FUZZ=ON:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZX_PP_FUZZ=ON \
//       -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//   cmake --build build/fuzz --target zx_xbase_pp_fuzz
//   build/fuzz/tests/xbase/pp/zx_xbase_pp_fuzz -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/text_file.h"
#include "xbase/pp/line_joiner.h"
#include "xbase/pp/preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::xbase::pp;
    static auto pp = std::make_unique<Preprocessor>();
    pp->reset();  // each input starts from the standard rules alone
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const LogicalLine& line : joinContinuedLines(zx::platform::splitLines(text))) {
        try {
            const std::string out = pp->processLine(line.text, "fuzz.prg", line.firstLine);
            pp->processLine(out, "fuzz.prg", line.firstLine);
        } catch (const PreprocessError&) {
        }
    }
    try {
        pp->endProgram();
    } catch (const PreprocessError&) {
    }
    return 0;
}
