#include "xbase/rdd/julian_date.h"

#include <ctime>

namespace zx::xbase::rdd {

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

}  // namespace

std::int64_t julianFromYmd(int year, int month, int day) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return 0;
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Ymd ymdFromJulian(std::int64_t julian) noexcept {
    if (julian <= 0) return {};
    const std::int64_t a = julian + 32044;
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t d = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * d / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    Ymd r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

std::string dateText(std::int64_t julian) {
    const Ymd d = ymdFromJulian(julian);
    if (d.year < 1 || d.year > 9999) return std::string(8, ' ');
    char buf[9];
    const int v[] = {d.year / 1000, d.year / 100 % 10, d.year / 10 % 10, d.year % 10,
                     d.month / 10,  d.month % 10,      d.day / 10,       d.day % 10};
    for (int i = 0; i < 8; ++i) buf[i] = static_cast<char>('0' + v[i]);
    return std::string(buf, 8);
}

std::int64_t julianFromText(std::string_view text) noexcept {
    if (text.size() != 8) return 0;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v[i] = text[i] - '0';
    }
    return julianFromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5],
                         v[6] * 10 + v[7]);
}

Ymd todayYmd() noexcept {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace zx::xbase::rdd
