// Date and time functions: DATE TIME SECONDS DAY MONTH YEAR DOW CDOW CMONTH
// DTOC CTOD DTOS STOD.
//
// DTOC and CTOD follow SET DATE (format, CENTURY) and SET EPOCH. The empty
// date has day, month, year and weekday 0, an empty weekday and month name,
// blanks in place of the digits of DTOC and eight blanks from DTOS; a text
// that is not a valid date gives the empty date. Day and month names are
// the Spanish ones.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/date.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

using namespace zx::platform::literals;

namespace {

constexpr int kYearArg = 1112;
constexpr int kMonthArg = 1113;
constexpr int kDayArg = 1114;
constexpr int kDowArg = 1115;
constexpr int kCmonthArg = 1116;
constexpr int kCdowArg = 1117;
constexpr int kDtocArg = 1118;
constexpr int kCtodArg = 1119;
constexpr int kDtosArg = 1120;  // DTOS, STOD

// 1 = Sunday.
constexpr std::string_view kDayNames[7] = {"Domingo", "Lunes", "Martes", "Miércoles"_w,
                                           "Jueves", "Viernes", "Sábado"_w};
constexpr std::string_view kMonthNames[12] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                              "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};

void fnDate(Args& a) { a.ret(Value::date(today())); }

std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// TIME(): "hh:mm:ss".
void fnTime(Args& a) {
    std::tm tm = localNow();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    a.ret(Value(std::string_view(buf, 8)));
}

// SECONDS(): seconds since midnight, in hundredths.
void fnSeconds(Args& a) { a.ret(Value::number(secondsSinceMidnight(), 10, 2)); }

// DAY/MONTH/YEAR/DOW keep the widths xBase gives them (3, 3, 5, 3).
template <int SubCode, int Width, int (*Part)(std::int32_t)>
void datePart(Args& a) {
    if (!a.isDate(1)) return a.argError(SubCode);
    a.ret(Value::number(Part(a[1].julian()), Width, 0));
}

int dayOf(std::int32_t j) { return ymdFromJulian(j).day; }
int monthOf(std::int32_t j) { return ymdFromJulian(j).month; }
int yearOf(std::int32_t j) { return ymdFromJulian(j).year; }
int dowOf(std::int32_t j) { return dayOfWeek(j); }

void fnCdow(Args& a) {
    if (!a.isDate(1)) return a.argError(kCdowArg);
    int d = dayOfWeek(a[1].julian());
    a.ret(Value(d == 0 ? std::string_view() : kDayNames[d - 1]));
}

void fnCmonth(Args& a) {
    if (!a.isDate(1)) return a.argError(kCmonthArg);
    int m = ymdFromJulian(a[1].julian()).month;
    a.ret(Value(m == 0 ? std::string_view() : kMonthNames[m - 1]));
}

void fnDtoc(Args& a) {
    if (!a.isDate(1)) return a.argError(kDtocArg);
    a.ret(Value(formatDate(a[1].julian(), a.vm().settings().dateFormat)));
}

void fnCtod(Args& a) {
    if (!a.isText(1)) return a.argError(kCtodArg);
    const Settings& set = a.vm().settings();
    a.ret(Value::date(parseDate(a.text(1), set.dateFormat, set.epoch)));
}

void fnDtos(Args& a) {
    if (!a.isDate(1)) return a.argError(kDtosArg);
    a.ret(Value(dateToDtos(a[1].julian())));
}

// STOD(["yyyymmdd"]): no argument gives the empty date.
// STOD reads the first eight characters as YYYYMMDD digit by digit, each
// character counting as its distance from "0" (so "199 0905" is the year
// 1990 - 16 = 1974); a year, month or day out of range, or a text shorter
// than eight characters, gives the empty date.
void fnStod(Args& a) {
    if (a.has(1) && !a.isText(1)) return a.argError(kDtosArg);
    const std::string_view t = a.text(1);
    if (t.size() < 8) return a.ret(Value::emptyDate());
    const auto digit = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(t[i])) - '0'; };
    const int year = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
    const int month = digit(4) * 10 + digit(5);
    const int day = digit(6) * 10 + digit(7);
    a.ret(Value::date(julianFromYmd(year, month, day)));
}

}  // namespace

void registerLibDates(Registry& reg) {
    reg.add("DATE", &fnDate);
    reg.add("TIME", &fnTime);
    reg.add("SECONDS", &fnSeconds);
    reg.add("DAY", &datePart<kDayArg, 3, dayOf>);
    reg.add("MONTH", &datePart<kMonthArg, 3, monthOf>);
    reg.add("YEAR", &datePart<kYearArg, 5, yearOf>);
    reg.add("DOW", &datePart<kDowArg, 3, dowOf>);
    reg.add("CDOW", &fnCdow);
    reg.add("CMONTH", &fnCmonth);
    reg.add("DTOC", &fnDtoc);
    reg.add("CTOD", &fnCtod);
    reg.add("DTOS", &fnDtos);
    reg.add("STOD", &fnStod);
}

}  // namespace zx::xbase
