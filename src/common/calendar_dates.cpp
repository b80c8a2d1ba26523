#include "common/calendar_dates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "platform/codec.h"
#include "platform/calendar.h"
#include "xbase/date.h"

namespace zx::common {

using namespace zx::platform::literals;
using platform::calendar::daysInMonth;

namespace {

constexpr std::string_view kWeekdays[7] = {"Domingo", "Lunes",   "Martes", "Miercoles",
                                           "Jueves",  "Viernes", "Sábado"_w};
constexpr std::string_view kMonths[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                          "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

std::int32_t dateOf(int year, int month, int day) noexcept { return xbase::julianFromYmd(year, month, day); }

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// A two-digit text from "00" to `last`.
bool twoDigitsUpTo(std::string_view text, std::string_view last) {
    return text.size() == 2 && isDigitText(text) && text <= last;
}

}  // namespace

std::string zeroPadded(int n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    return buf;
}

bool isDigitText(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- month and quarter limits ------------------------------------------------------

std::int32_t firstOfMonth(std::int32_t date) noexcept {
    if (date == 0) return 0;
    const xbase::Ymd d = xbase::ymdFromJulian(date);
    return dateOf(d.year, d.month, 1);
}

std::int32_t lastOfMonth(std::int32_t date) noexcept {
    if (date == 0) return 0;
    const xbase::Ymd d = xbase::ymdFromJulian(date);
    return dateOf(d.year, d.month, daysInMonth(d.year, d.month));
}

std::int32_t sameDayNextMonth(std::int32_t date) noexcept {
    if (date == 0) return 0;
    const xbase::Ymd d = xbase::ymdFromJulian(date);
    const int year = d.month == 12 ? d.year + 1 : d.year;
    const int month = d.month == 12 ? 1 : d.month + 1;
    return dayInYear(d.day, month, year);
}

std::int32_t firstOfQuarter(std::int32_t date) noexcept {
    if (date == 0) return 0;
    const xbase::Ymd d = xbase::ymdFromJulian(date);
    return dateOf(d.year, (d.month - 1) / 3 * 3 + 1, 1);
}

std::int32_t lastOfQuarter(std::int32_t date) noexcept {
    if (date == 0) return 0;
    const xbase::Ymd d = xbase::ymdFromJulian(date);
    const int month = (d.month - 1) / 3 * 3 + 3;
    return dateOf(d.year, month, daysInMonth(d.year, month));
}

std::int32_t dayInYear(int day, int month, int year) noexcept {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
    return dateOf(year, month, std::min(day, daysInMonth(year, month)));
}

// ---- months and length of service -------------------------------------------------

int wholeMonths(std::int32_t from, std::int32_t to) noexcept {
    if (from == 0 || to == 0 || from == to) return 0;
    if (from > to) std::swap(from, to);
    const xbase::Ymd a = xbase::ymdFromJulian(from);
    const xbase::Ymd b = xbase::ymdFromJulian(to);
    const int d = a.day;
    const bool monthEnd = d == daysInMonth(a.year, a.month);
    int count = 0;
    int year = a.year;
    int month = a.month;
    for (;;) {
        if (++month > 12) {
            month = 1;
            ++year;
        }
        if (year > b.year || (year == b.year && month > b.month)) break;
        const int length = daysInMonth(year, month);
        // The month's first day that counts.
        int anniversary = d <= length ? d : 99;
        if (monthEnd) anniversary = std::min(anniversary, length);
        if (month == 2 && d >= 28 && !monthEnd) anniversary = std::min(anniversary, 28);
        if (anniversary == 99) continue;
        if (dateOf(year, month, anniversary) <= to) ++count;
    }
    return count;
}

std::string lengthOfService(std::int32_t start, std::int32_t end) {
    const int months = wholeMonths(start, end);
    const int startDay = start == 0 ? 0 : xbase::ymdFromJulian(start).day;
    const int endDay = end == 0 ? 0 : xbase::ymdFromJulian(end).day;
    const int days = startDay > endDay ? endDay + 30 - startDay : endDay - startDay;
    return zeroPadded(months / 12) + "a," + zeroPadded(months % 12) + "m," + zeroPadded(days) + "d";
}

// ---- names ---------------------------------------------------------------------------

std::string weekdayName(int weekday) {
    return padded(weekday >= 1 && weekday <= 7 ? kWeekdays[weekday - 1] : std::string_view(), 9);
}

std::string monthName(int month) {
    return padded(month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view(), 10);
}

// ---- Easter and the feasts -------------------------------------------------------------

std::int32_t easterSunday(int year) noexcept {
    // The anonymous Gregorian computation.
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return dateOf(year, n / 31, n % 31 + 1);
}

std::vector<Feast> feastsOfYear(int year) {
    const std::int32_t easter = easterSunday(year);
    struct Entry {
        std::string_view name;
        int fromEaster;  // days from Easter; unused for fixed dates
        bool sunday;
    };
    static constexpr std::array<Entry, 13> kMovable = {{
        {"Domingo de carnaval", -49, false},
        {"Miercoles de Ceniza", -46, false},
        {"1er Domingo de Cuaresma", -42, true},
        {"La Pasión"_w, -14, true},
        {"Domingo de Ramos", -7, true},
        {"Jueves Santo", -3, false},
        {"Viernes Santo", -2, true},
        {"Domingo de Pascua", 0, true},
        {"Ascensión"_w, 39, false},
        {"Pentecostes", 49, true},
        {"Santa Trinidad", 56, true},
        {"Corpus Christi", 60, true},
        {"Sagrado corazón"_w, 68, false},
    }};
    std::vector<Feast> out;
    out.reserve(kMovable.size() + 2);
    out.push_back({"Año nuevo"_w, dateOf(year, 1, 1), true});
    for (const Entry& e : kMovable) out.push_back({e.name, easter + e.fromEaster, e.sunday});
    out.push_back({"Natividad del Señor"_w, dateOf(year, 12, 25), true});
    return out;
}

// ---- 12-hour times -----------------------------------------------------------------------

std::optional<std::string> twelveHourTime(std::string_view time) {
    if (time.size() < 5 || time[2] != ':' || !isDigitText(time.substr(0, 2)) || !isDigitText(time.substr(3, 2)))
        return std::nullopt;
    const int hour = (time[0] - '0') * 10 + (time[1] - '0');
    if (hour > 23) return std::nullopt;
    const bool afternoon = hour >= 13;
    return zeroPadded(afternoon ? hour - 12 : hour) + ":" + std::string(time.substr(3, 2)) + (afternoon ? "P" : "A");
}

std::vector<std::string> twelveHourTimeFaults(std::string_view text) {
    const std::size_t first = text.find(':');
    const std::string_view hour = text.substr(0, first);
    std::string_view minutes;
    if (first != std::string_view::npos) {
        const std::size_t second = text.find(':', first + 1);
        minutes = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    }
    const char letter = text.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));

    std::vector<std::string> faults;
    if (!twoDigitsUpTo(hour, "12"))
        faults.push_back("Hora [" + std::string(hour) + std::string("] Inválida, Indique: 00 hasta 12"_w));
    if (!twoDigitsUpTo(minutes, "60"))
        faults.push_back("Minuto [" + std::string(minutes) + std::string("] Inválido, Indique: 00 hasta 60"_w));
    if (letter != 'A' && letter != 'P') faults.emplace_back("Horario Debe ser: [A] o [P] ");
    return faults;
}

}  // namespace zx::common
