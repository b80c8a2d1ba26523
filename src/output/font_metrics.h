// Character widths of the three base font families, read from "fonts.dat".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zx::output {

class FontMetrics {
public:
    // Rows read from the file: one per family (Times, Helvetica, Courier),
    // 896 signed 16-bit little-endian numbers each. A missing or short file
    // leaves the metrics empty (every width 0).
    static FontMetrics load(const std::filesystem::path& file);

    bool empty() const noexcept { return rows_.empty(); }
    std::size_t families() const noexcept { return rows_.size(); }
    // Width of Windows-1252 character c in thousandths of the font size;
    // family 0..2, style 0 regular, 1 bold, 2 italic, 3 bold italic.
    int width(int family, int style, unsigned char c) const noexcept;

private:
    std::vector<std::array<std::int16_t, 896>> rows_;
};

// Where "fonts.dat" is looked for, first found wins: the current folder (as
// installations have always kept it), the program's folder, the data folder
// beside it ("../share/zentrix"), then the data folders of this build and of
// its installation. Empty when none holds it.
std::filesystem::path findFontsData();

}  // namespace zx::output
