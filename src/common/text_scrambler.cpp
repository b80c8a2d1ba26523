#include "common/text_scrambler.h"

#include <algorithm>

#include "platform/text_helpers.h"

namespace zx::common {

namespace {

std::string shifted(std::string_view text, bool scramble, int shift) {
    std::string out(platform::trimBoth(text));
    std::reverse(out.begin(), out.end());
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) + (scramble ? shift : 256 - shift));
    if (!scramble && out.size() < text.size()) out.resize(text.size(), ' ');
    return out;
}

}  // namespace

std::string scrambleText(std::string_view text, bool scramble) {
    if (text.empty()) return {};
    return shifted(text, scramble, kScrambleShift);
}

std::string scrambleText2(std::string_view text, bool scramble, int shift) {
    if (text.empty()) return {};
    if (scramble) {
        if (shift < 1 || shift > 99) shift = kScramble2Shift;
        const char digits[] = {static_cast<char>('0' + shift / 10), static_cast<char>('0' + shift % 10)};
        return scrambleText(std::string_view(digits, 2), true) + shifted(text, true, shift);
    }
    if (text.size() < 2) return std::string(text.size(), ' ');
    const std::string digits = scrambleText(text.substr(0, 2), false);
    int read = 0;
    for (char c : digits) read = c >= '0' && c <= '9' ? read * 10 + (c - '0') : -1000;
    if (read < 1 || read > 99) read = kScramble2Shift;
    std::string out = shifted(text.substr(2), false, read);
    return out;
}

}  // namespace zx::common
