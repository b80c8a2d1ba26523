/*
 * Loads a table of character widths into memory and answers single lookups from it, with a
 * separate search for the file that holds the table. A file that cannot be opened gives an object
 * without rows, and the range check in width() turns that into 0, so a caller has no error to
 * handle.
 */
#include "output/font_metrics.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/path.h"

namespace zx::output {

namespace fs = std::filesystem;

FontMetrics FontMetrics::load(const fs::path& file) {
    FontMetrics m;
    if (file.empty()) return m;
    std::ifstream in(file, std::ios::binary);
    if (!in) return m;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops a partial last row: 896 two-byte numbers take 1792 bytes, so a file of
    // 4000 bytes gives 2 rows.
    const std::size_t count = bytes.size() / 1792;
    m.rows_.resize(count);
    for (std::size_t r = 0; r < count; ++r)
        for (std::size_t i = 0; i < 896; ++i) {
            const auto lo = static_cast<unsigned char>(bytes[r * 1792 + i * 2]);
            const auto hi = static_cast<unsigned char>(bytes[r * 1792 + i * 2 + 1]);
            // Low byte first; the cast to a signed type turns the bytes FF FF into -1.
            m.rows_[r][i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        }
    return m;
}

int FontMetrics::width(int family, int style, unsigned char c) const noexcept {
    if (c < 32 || family < 0 || static_cast<std::size_t>(family) >= rows_.size() || style < 0 || style > 3) return 0;
    // Four styles lie together per character: 'A' (65) in bold is at (65 - 32) * 4 + 1 = 133, and
    // code 255 in style 3 at 895, the last place in a row.
    return rows_[static_cast<std::size_t>(family)][static_cast<std::size_t>((c - 32) * 4 + style)];
}

fs::path findFontsData() {
    std::error_code ec;
    std::vector<fs::path> candidates;
    candidates.push_back(platform::resolvePath("fonts.dat"));
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path() / "fonts.dat");
        candidates.push_back(exe.parent_path().parent_path() / "share" / "zentrix" / "fonts.dat");
    }
#ifdef ZX_OUTPUT_BUILD_DATA_DIR
    candidates.push_back(fs::path(ZX_OUTPUT_BUILD_DATA_DIR) / "fonts.dat");
#endif
#ifdef ZX_OUTPUT_INSTALL_DATA_DIR
    candidates.push_back(fs::path(ZX_OUTPUT_INSTALL_DATA_DIR) / "fonts.dat");
#endif
    for (const fs::path& p : candidates)
        if (fs::is_regular_file(p, ec)) return p;
    return {};
}

}  // namespace zx::output
