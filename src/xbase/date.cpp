#include "xbase/date.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace zx::xbase {

namespace {
constexpr std::int32_t kFirst = 1721426;  // 0001-01-01
constexpr std::int32_t kLast = 5373484;   // 9999-12-31

bool leap(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) noexcept {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}
}  // namespace

std::int32_t julianFromYmd(int year, int month, int day) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return 0;
    long a = (14 - month) / 12;
    long y = year + 4800 - a;
    long m = month + 12 * a - 3;
    return static_cast<std::int32_t>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

bool isValidJulian(std::int32_t j) noexcept { return j >= kFirst && j <= kLast; }

Ymd ymdFromJulian(std::int32_t j) noexcept {
    if (!isValidJulian(j)) return {};
    long a = j + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461;
    long e = c - 1461 * d / 4;
    long m = (5 * e + 2) / 153;
    Ymd r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

int dayOfWeek(std::int32_t j) noexcept {
    if (!isValidJulian(j)) return 0;
    return static_cast<int>((j + 1) % 7) + 1;
}

std::string dateToDtos(std::int32_t j) {
    Ymd d = ymdFromJulian(j);
    if (d.year == 0) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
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

}  // namespace zx::xbase
