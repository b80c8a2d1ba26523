#include "kit/date_format.h"

#include <cctype>

#include "xbase/date.h"
#include "xbase/settings.h"

namespace zx::kit {

namespace {
char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isPart(char c) {
    const char l = lowerAscii(c);
    return l == 'd' || l == 'm' || l == 'y';
}
}  // namespace

DateFormat DateFormat::of(const xbase::Settings& settings) {
    return DateFormat{settings.dateFormat, settings.century, settings.epoch};
}

std::string DateFormat::effectivePattern() const {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = lowerAscii(pattern[i]);
        if (!isPart(c)) {
            out += pattern[i++];
            continue;
        }
        std::size_t j = i;
        while (j < pattern.size() && lowerAscii(pattern[j]) == c) ++j;
        std::size_t run = j - i;
        if (c == 'y') run = century ? 4 : 2;
        else run = 2;
        out.append(run, c);
        i = j;
    }
    return out;
}

std::string DateFormat::format(std::int32_t julian) const { return xbase::formatDate(julian, effectivePattern()); }

DateFormat::Parsed DateFormat::parse(std::string_view text) const {
    const std::string layout = effectivePattern();
    bool blank = true;
    for (std::size_t i = 0; i < layout.size() && i < text.size(); ++i)
        if (isPart(layout[i]) && text[i] != ' ') blank = false;
    if (blank) return {Reading::Empty, 0};
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (std::size_t i = 0; i < layout.size();) {
        const char c = layout[i];
        if (!isPart(c)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < layout.size() && layout[j] == c) ++j;
        // The digits of one part: blanks may lead or trail, not split them.
        std::string digits;
        bool ended = false;
        for (std::size_t k = i; k < j; ++k) {
            const char ch = k < text.size() ? text[k] : ' ';
            if (ch == ' ') {
                if (!digits.empty()) ended = true;
                continue;
            }
            if (!std::isdigit(static_cast<unsigned char>(ch)) || ended) return {Reading::Invalid, 0};
            digits += ch;
        }
        if (digits.empty()) return {Reading::Invalid, 0};
        const int number = std::stoi(digits);
        if (c == 'd') day = number;
        else if (c == 'm') month = number;
        else {
            year = number;
            yearDigits = static_cast<int>(digits.size());
        }
        i = j;
    }
    if (yearDigits <= 2) {
        year += (epoch / 100) * 100;
        if (year < epoch) year += 100;
    }
    const std::int32_t jd = xbase::julianFromYmd(year, month, day);
    if (jd == 0) return {Reading::Invalid, 0};
    return {Reading::Valid, jd};
}

}  // namespace zx::kit
