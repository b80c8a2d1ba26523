#include "xbase/date.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/calendar.h"

namespace zx::xbase {

namespace calendar = platform::calendar;

namespace {
constexpr std::int32_t kFirst = 1721426;  // 0001-01-01
constexpr std::int32_t kLast = 5373484;   // 9999-12-31
}  // namespace

std::int32_t julianFromYmd(int year, int month, int day) noexcept {
    return static_cast<std::int32_t>(calendar::julianDay(year, month, day));
}

bool isValidJulian(std::int32_t j) noexcept { return j >= kFirst && j <= kLast; }

Ymd ymdFromJulian(std::int32_t j) noexcept {
    if (!isValidJulian(j)) return {};
    const calendar::CivilDate d = calendar::civilDate(j);
    return Ymd{d.year, d.month, d.day};
}

int dayOfWeek(std::int32_t j) noexcept {
    if (!isValidJulian(j)) return 0;
    return static_cast<int>((j + 1) % 7) + 1;
}

std::string dateToDtos(std::int32_t j) {
    if (!isValidJulian(j)) return std::string(8, ' ');
    return calendar::yyyymmdd(calendar::civilDate(j));
}

std::int32_t dtosToJulian(std::string_view t) noexcept {
    if (t.size() < 8) return 0;
    int v[3] = {0, 0, 0};
    const int len[3] = {4, 2, 2};
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < len[k]; ++i, ++p) {
            if (!std::isdigit(static_cast<unsigned char>(t[p]))) return 0;
            v[k] = v[k] * 10 + (t[p] - '0');
        }
    }
    return julianFromYmd(v[0], v[1], v[2]);
}

std::string formatDate(std::int32_t j, std::string_view format) {
    Ymd d = ymdFromJulian(j);
    bool empty = d.year == 0;
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c != 'd' && c != 'm' && c != 'y') {
            out += format[i++];
            continue;
        }
        std::size_t n = 0;
        while (i < format.size() && std::tolower(static_cast<unsigned char>(format[i])) == c) ++i, ++n;
        if (empty) {
            out.append(n, ' ');
            continue;
        }
        int value = c == 'd' ? d.day : c == 'm' ? d.month : d.year;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(c == 'y' ? 4 : 2), value);
        std::string s = buf;
        if (s.size() > n) s = s.substr(s.size() - n);  // yy: last two digits
        else if (s.size() < n) s.insert(0, n - s.size(), '0');
        out += s;
    }
    return out;
}

std::int32_t parseDate(std::string_view text, std::string_view format, int epoch) noexcept {
    // Order of the parts in the format.
    char order[3];
    int parts = 0;
    for (std::size_t i = 0; i < format.size() && parts < 3; ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c != 'd' && c != 'm' && c != 'y') continue;
        bool seen = false;
        for (int k = 0; k < parts; ++k) seen = seen || order[k] == c;
        if (!seen) order[parts++] = c;
    }
    if (parts != 3) return 0;
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < 3) {
        while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (digits[found] < 9) values[found] = values[found] * 10 + (text[i] - '0');
            ++digits[found];
            ++i;
        }
        ++found;
    }
    if (found < 3) return 0;
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == 'd') day = values[k];
        else if (order[k] == 'm') month = values[k];
        else {
            year = values[k];
            yearDigits = digits[k];
        }
    }
    if (yearDigits <= 2) {
        int century = (epoch / 100) * 100;
        year += century;
        if (year < epoch) year += 100;
    }
    return julianFromYmd(year, month, day);
}

std::int32_t today() noexcept {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

double secondsSinceMidnight() noexcept {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
    const long long hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec +
           (hundredths > 0 && hundredths < 100 ? static_cast<double>(hundredths) / 100.0 : 0.0);
}

}  // namespace zx::xbase
