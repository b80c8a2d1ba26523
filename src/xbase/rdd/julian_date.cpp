#include "xbase/rdd/julian_date.h"

#include <ctime>

#include "platform/calendar.h"

namespace zx::xbase::rdd {

namespace calendar = platform::calendar;

std::int64_t julianFromYmd(int year, int month, int day) noexcept { return calendar::julianDay(year, month, day); }

Ymd ymdFromJulian(std::int64_t julian) noexcept {
    if (julian <= 0) return {};
    const calendar::CivilDate d = calendar::civilDate(julian);
    return {d.year, d.month, d.day};
}

std::string dateText(std::int64_t julian) {
    const Ymd d = ymdFromJulian(julian);
    if (d.year < 1 || d.year > 9999) return std::string(8, ' ');
    return calendar::yyyymmdd({d.year, d.month, d.day});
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
