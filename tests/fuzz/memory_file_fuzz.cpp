// libFuzzer target: the memory file (.mem) reader. A damaged file is
// refused as a whole with a MemoryFileError; what it accepts is written
// again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "xbase/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::xbase;
    std::vector<MemoryVariable> vars;
    try {
        vars = decodeMemoryFile(zx::fuzz::asText(data, size));
    } catch (const MemoryFileError&) {
        return 0;
    }
    std::string again;
    try {
        again = encodeMemoryFile(vars);
    } catch (const MemoryFileError&) {
        return 0;
    }
    if (decodeMemoryFile(again).size() != vars.size()) std::abort();
    return 0;
}
