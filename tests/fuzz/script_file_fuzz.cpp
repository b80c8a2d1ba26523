// libFuzzer target: the script loader. The first byte chooses what the
// rest is: a program's source (compiled with the preprocessor), its
// compiled file (.KWS) or its compressed compiled file (.KWSX: zlib data
// and one closing byte, inflated first as the loader does). Loading must end
// in a program or in the program's error text; nothing loaded is run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/runtime.h"

namespace {

struct Engine {
    zx::xbase::Vm vm;
    Engine() {
        zx::script::setErrorReporter([](std::string_view, std::string_view) {});
        zx::script::registerScriptEngine(vm.registry());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Per thread, so that it ends before the runtime's own per-thread state.
    thread_local Engine engine;
    if (size == 0) return 0;
    const std::string_view body = zx::fuzz::asText(data + 1, size - 1);
    zx::script::ScriptProgram program(engine.vm, "FUZZ");
    switch (data[0] % 3) {
        case 0:
            program.setPreprocess(true);
            program.compile(body);
            break;
        case 1: {
            // A text holding a line end is taken as the compiled text itself.
            std::string text(body);
            text += "\r\n";
            program.load(text, true);
            break;
        }
        default:
            if (body.empty()) break;
            if (std::optional<std::string> text = zx::xbase::io::tryInflateZlib(
                    body.substr(0, body.size() - 1), zx::xbase::io::kScriptInflateLimit)) {
                *text += "\r\n";
                program.load(*text, true);
            }
            break;
    }
    program.compiledText();
    return 0;
}
