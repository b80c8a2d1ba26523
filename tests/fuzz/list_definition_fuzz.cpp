// libFuzzer target: the list definition (.LBX/.BRW) reader, and every key
// it finds read as text, number and logical.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "grid/list_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::grid;
    const ListDefinition def = ListDefinition::parse(zx::fuzz::asText(data, size));
    for (const DefinitionLine& line : def.lines()) {
        def.text(line.key);
        def.number(line.key);
        def.logical(line.key);
        def.isSet(line.key);
        definitionTrue(line.value);
        splitNames(line.value);
    }
    return 0;
}
