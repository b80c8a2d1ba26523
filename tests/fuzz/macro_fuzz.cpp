// libFuzzer target: the macro compiler over any expression text. Compiling
// must end in a compiled expression or a compile error, never in a crash;
// nothing compiled is run (an expression may name any function).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "xbase/macro.h"
#include "xbase/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Per thread, so that it ends before the runtime's own per-thread state.
    thread_local zx::xbase::Vm vm;
    const std::string_view text = zx::fuzz::asText(data, size);
    zx::xbase::CompileError error;
    vm.macro().compile(text, &error);
    vm.macro().compileBlock(text, &error);
    vm.macro().clearCache();
    return 0;
}
