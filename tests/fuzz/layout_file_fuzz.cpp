// libFuzzer target: the form layout (.EDT) reader. Every line read is
// written again and must read back the same; every field is also read as
// a font description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "forms/layout_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zx::forms;
    const std::vector<LayoutLine> lines = parseLayout(zx::fuzz::asText(data, size));
    for (const LayoutLine& line : lines) {
        for (std::size_t n = 1; n <= line.fields.size(); ++n) {
            line.number(n);
            if (auto font = parseFontDescription(line.field(n))) parseFontDescription(fontDescription(*font));
        }
        line.ownColor();
    }
    const std::vector<LayoutLine> again = parseLayout(layoutText(lines));
    if (again.size() != lines.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (again[i].fields != lines[i].fields) std::abort();
    return 0;
}
