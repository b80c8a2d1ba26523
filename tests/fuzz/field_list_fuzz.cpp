// libFuzzer target: the field-list (.SCG) reader, with a form that has
// every other field it asks for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/field_grid.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::forms;
    const std::string_view text = zx::fuzz::asText(data, size);
    bool member = false;
    parseFieldList(
        text, [&](std::string_view) { return member = !member; },
        [](std::string_view description) { return std::string(description.substr(0, 8)); });
    excludedNames(text);
    return 0;
}
