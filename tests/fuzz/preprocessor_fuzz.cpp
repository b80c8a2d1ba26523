// libFuzzer target: the preprocessor over any program text. Each line must
// end in its text or in a preprocessor error; #include finds only the
// built-in headers. The standard commands are not loaded for every input
// (reading them costs more than most inputs): an input that wants them
// includes std.ch, as a seed does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/text_file.h"
#include "xbase/pp/preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::xbase::pp;
    PreprocessorOptions options;
    options.baseFolder = "/nonexistent-zx-fuzz";
    options.standardRules = false;
    Preprocessor pp(std::move(options));
    pp.beginProgram();
    int lineNumber = 0;
    for (std::string_view line : zx::platform::splitLines(zx::fuzz::asText(data, size))) {
        try {
            pp.processLine(line, "fuzz.prg", ++lineNumber);
        } catch (const PreprocessError&) {
        }
    }
    try {
        pp.endProgram("fuzz.prg", lineNumber);
    } catch (const PreprocessError&) {
    }
    return 0;
}
