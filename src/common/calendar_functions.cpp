// Calendar functions under their script names: month and quarter limits,
// months between dates and length of service, day and month names and date
// texts, anniversaries, working days, Easter and the feasts, 12-hour times,
// and the working date and time (the machine's, or the database server's
// through the scripts ZXFECHASRV and ZXTIMESRV).
//
// A date argument may also be a text in the current date format: it goes
// through oZx:bFecha (CTOD when there is no such block). Where a date has a
// default it is oZx:dFecha, the working date (today without one).
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

#include "common/calendar_dates.h"
#include "common/common_functions.h"
#include "common/frame_title.h"
#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr int kCalendarArg = 4020;

// ---- arguments ------------------------------------------------------------------

// A text read as a date the way the program reads typed dates.
Value asDate(xbase::Vm& vm, const Value& v) {
    if (!v.isText()) return v;
    const Value reader = kit::ZxSettings(vm).get("bFecha");
    if (reader.isBlock()) return vm.eval(reader, {v});
    return vm.call("CTOD", {v});
}

std::int32_t workingDate(xbase::Vm& vm) {
    const Value d = kit::ZxSettings(vm).get("dFecha");
    return d.isDate() ? d.julian() : xbase::today();
}

// Argument n as a date: the working date when it is NIL and `defaulted`;
// nothing (after raising the argument error) when it is not a date.
std::optional<std::int32_t> dateArg(Args& a, int n, bool defaulted = false) {
    if (defaulted && !a.has(n)) return workingDate(a.vm());
    const Value v = asDate(a.vm(), a[n]);
    if (v.isDate()) return v.julian();
    a.argError(kCalendarArg);
    return std::nullopt;
}

int yearOf(std::int32_t date) { return xbase::ymdFromJulian(date).year; }

std::string yearText(int year) { return zeroPadded(year, 4); }

std::string trimmed(std::string_view text) { return std::string(platform::trimRight(text)); }

// ---- month and quarter limits ---------------------------------------------------

template <std::int32_t (*Limit)(std::int32_t), bool Defaulted>
void dateLimit(Args& a) {
    if (const auto d = dateArg(a, 1, Defaulted)) a.ret(Value::date(Limit(*d)));
}

// MESES(date, date)
void fnMeses(Args& a) {
    const auto from = dateArg(a, 1);
    if (!from) return;
    const auto to = dateArg(a, 2);
    if (!to) return;
    a.ret(Value::integer(wholeMonths(*from, *to)));
}

// ANTIGUEDAD(start, [end])
void fnAntiguedad(Args& a) {
    const auto start = dateArg(a, 1);
    if (!start) return;
    const auto end = dateArg(a, 2, true);
    if (!end) return;
    a.ret(Value(lengthOfService(*start, *end)));
}

// ---- names and date texts ---------------------------------------------------------

std::string cased(std::string text, bool upper) { return upper ? platform::cp1252Upper(text) : text; }

// CSEMANA([date or weekday], [upper], [trim])
void fnCsemana(Args& a) {
    int weekday = 0;
    if (a.isNumber(1)) {
        weekday = static_cast<int>(a.integer(1));
    } else {
        const auto d = dateArg(a, 1, true);
        if (!d) return;
        weekday = xbase::dayOfWeek(*d);
    }
    const std::string name = cased(weekdayName(weekday), a.logical(2, false));
    a.ret(Value(a.logical(3, true) ? trimmed(name) : name));
}

// CMES([date, month number or text], [upper])
void fnCmes(Args& a) {
    int month = 0;
    if (a.isNumber(1)) {
        month = static_cast<int>(a.integer(1));
    } else if (a.isText(1) && isEmptyValue(a[1])) {
        return a.ret(a[1]);
    } else if (a.isText(1) && isDigitText(platform::trimBoth(a.text(1)))) {
        // A month number written as text; a date text ("05/03/2024") is a date.
        month = static_cast<int>(std::stol(std::string(platform::trimBoth(a.text(1)).substr(0, 6))));
    } else {
        const auto d = dateArg(a, 1, true);
        if (!d) return;
        month = *d == 0 ? 0 : xbase::ymdFromJulian(*d).month;
    }
    a.ret(Value(cased(monthName(month), a.logical(2, false))));
}

struct DateParts {
    std::string weekday;  // trimmed
    std::string day;      // two digits
    std::string month;    // trimmed
    xbase::Ymd ymd;
};

DateParts partsOf(std::int32_t date) {
    DateParts p;
    p.ymd = xbase::ymdFromJulian(date);
    p.weekday = trimmed(weekdayName(xbase::dayOfWeek(date)));
    p.day = zeroPadded(p.ymd.day);
    p.month = trimmed(monthName(p.ymd.month));
    return p;
}

// CFECHA(date): "Lunes 15 / Enero / 2024"; empty for the empty date.
void fnCfecha(Args& a) {
    const auto d = dateArg(a, 1);
    if (!d) return;
    if (*d == 0) return a.ret(Value(""));
    const DateParts p = partsOf(*d);
    a.ret(Value(p.weekday + " " + p.day + " / " + p.month + " / " + yearText(p.ymd.year)));
}

// SAYDATE(date): "Lunes 15  de Enero 2024"; empty when it is no date.
void fnSaydate(Args& a) {
    const Value v = asDate(a.vm(), a[1]);
    if (!v.isDate() || v.julian() == 0) return a.ret(Value(""));
    const DateParts p = partsOf(v.julian());
    a.ret(Value(p.weekday + " " + p.day + " " + " de " + p.month + " " + yearText(p.ymd.year)));
}

// F8(date) "15Ene2024" and F82(date) "15Ene24"; "00/00/00" for the empty date.
template <bool ShortYear>
void shortDate(Args& a) {
    const auto d = dateArg(a, 1);
    if (!d) return;
    if (*d == 0) return a.ret(Value("00/00/00"));
    const DateParts p = partsOf(*d);
    const std::string year = yearText(p.ymd.year);
    a.ret(Value(p.day + p.month.substr(0, 3) + (ShortYear ? year.substr(2) : year)));
}

// F6(date, [separated]): "150324" or "15/03/24".
void fnF6(Args& a) {
    const auto d = dateArg(a, 1);
    if (!d) return;
    const xbase::Ymd ymd = xbase::ymdFromJulian(*d);
    const std::string sep = a.logical(2, false) ? "/" : "";
    a.ret(Value(zeroPadded(ymd.day) + sep + zeroPadded(ymd.month) + sep + zeroPadded(ymd.year % 100)));
}

// ---- anniversaries -----------------------------------------------------------------

// FCHANUAL([date], [reference]): the date's day and month in the reference's year.
void fnFchanual(Args& a) {
    const auto d = dateArg(a, 1, true);
    if (!d) return;
    const auto ref = dateArg(a, 2, true);
    if (!ref) return;
    if (*d == 0 || *ref == 0) return a.ret(Value::emptyDate());
    const xbase::Ymd date = xbase::ymdFromJulian(*d);
    const int year = yearOf(*ref);
    const int day = date.month == 2 && date.day == 29 && date.year != year ? 28 : date.day;
    a.ret(Value::date(dayInYear(day, date.month, year)));
}

// FCHEJER(start, end, year): the start's day and month in the year less the
// whole years between start and end.
void fnFchejer(Args& a) {
    const auto start = dateArg(a, 1);
    if (!start) return;
    const auto end = dateArg(a, 2);
    if (!end) return;
    int year = 0;
    if (a.isNumber(3)) {
        year = static_cast<int>(a.integer(3));
    } else if (const auto d = dateArg(a, 3)) {
        year = yearOf(*d);
    } else {
        return;
    }
    if (*start == 0) return a.ret(Value::emptyDate());
    const xbase::Ymd s = xbase::ymdFromJulian(*start);
    a.ret(Value::date(dayInYear(s.day, s.month, year - wholeMonths(*start, *end) / 12)));
}

// TABLAFCHINIMES / TABLAFCHFINMES([table], [date column], [condition]): the
// month limit of the column's largest value.
template <std::int32_t (*Limit)(std::int32_t)>
void tableMonthLimit(Args& a) {
    const Value table = a.isText(1) ? a[1] : Value("ZXCBTE");
    const Value column = a.isText(2) ? a[2] : Value("CBT_FECHA");
    const Value largest = asDate(a.vm(), a.vm().call("SQLGETMAX", {table, column, a[3]}));
    a.ret(Value::date(largest.isDate() ? Limit(largest.julian()) : 0));
}

// ---- working days ----------------------------------------------------------------------

// The working days from-to as the script ZXDIARIO_HABIL counts them; nothing
// (after saying so) when there is no such script or it gives no number.
std::optional<std::int64_t> workingDays(xbase::Vm& vm, std::span<const Value> args) {
    const HookResult r = runScriptHook(vm, "ZXDIARIO_HABIL", args);
    if (r.found && r.value.isNumber()) return r.value.int64();
    showMensajeErr(vm,
                   r.found ? "El programa ZXDIARIO_HABIL no devolvió un número de días."_w
                           : "No se encontró el programa ZXDIARIO_HABIL."_w,
                   "Días hábiles"_w);
    return std::nullopt;
}

// ZXDIARIO_HABIL(from, to, x, y)
void fnDiarioHabil(Args& a) {
    const Value args[] = {a[1], a[2], a[3], a[4]};
    a.ret(Value::integer(workingDays(a.vm(), args).value_or(0)));
}

// ZXDIARIO_NOHABIL([from], [to], x, y): the days from-to, both counted, that
// are not working days.
void fnDiarioNoHabil(Args& a) {
    const std::int32_t month = workingDate(a.vm());
    const auto from = a.has(1) ? dateArg(a, 1) : std::optional<std::int32_t>(firstOfMonth(month));
    if (!from) return;
    const auto to = a.has(2) ? dateArg(a, 2) : std::optional<std::int32_t>(lastOfMonth(month));
    if (!to) return;
    const Value args[] = {Value::date(*from), Value::date(*to), a[3], a[4]};
    const auto working = workingDays(a.vm(), args);
    if (!working || *from == 0 || *to == 0) return a.ret(Value::integer(0));
    a.ret(Value::integer(std::int64_t{*to} - *from + 1 - *working));
}

// ---- Easter ---------------------------------------------------------------------------

// The year of PASCUA's argument (a date, a number, or a text holding either);
// nothing after the box when it is not a year of the Gregorian calendar.
std::optional<int> easterYear(xbase::Vm& vm, const Value& arg, int otherwise) {
    std::optional<int> year;
    if (arg.isNil()) {
        year = otherwise;
    } else if (arg.isNumber()) {
        const double n = arg.num();
        if (std::isfinite(n) && std::fabs(n) < 1e6) year = static_cast<int>(n);
    } else if (arg.isText() && isDigitText(platform::trimBoth(arg.text())) && platform::trimBoth(arg.text()).size() <= 6) {
        year = std::stoi(std::string(platform::trimBoth(arg.text())));
    } else if (arg.isText() || arg.isDate()) {
        const Value d = asDate(vm, arg);
        if (d.isDate() && d.julian() != 0) year = yearOf(d.julian());
    }
    if (!year || *year > 9999) {
        showMensajeErr(vm, "El año suministrado para el cálculo es incorrecto."_w, "Cálculo Pascua"_w);
        return std::nullopt;
    }
    if (*year >= 0 && *year < 100) *year += 2000;
    if (*year <= 1583) {
        showMensajeErr(vm, "El año suministrado para el cálculo es incorrecto."_w, "Calculo Pascua"_w);
        return std::nullopt;
    }
    return year;
}

Value feastList(int year) {
    auto list = Array::make();
    for (const Feast& f : feastsOfYear(year)) {
        auto entry = Array::make();
        entry->push(Value(f.name));
        entry->push(Value::date(f.date));
        entry->push(Value(f.sunday));
        list->push(Value(std::move(entry)));
    }
    return Value(std::move(list));
}

// PASCUA([year], [list])
void fnPascua(Args& a) {
    const bool list = a.logical(2, false);
    const auto year = easterYear(a.vm(), a[1], yearOf(xbase::today()));
    if (!year) return a.ret(list ? Value(Array::make()) : Value::emptyDate());
    a.ret(list ? feastList(*year) : Value::date(easterSunday(*year)));
}

// CARNAVAL([year]) (the Monday) and SEMANASANTA([year]) (Holy Thursday).
template <int FromEaster>
void easterDay(Args& a) {
    const auto year = easterYear(a.vm(), a[1], yearOf(workingDate(a.vm())));
    a.ret(year ? Value::date(easterSunday(*year) + FromEaster) : Value::emptyDate());
}

// ---- times ----------------------------------------------------------------------------

// HORA_AP([time]): "01:05P".
void fnHoraAp(Args& a) {
    if (a.has(1) && !a.isText(1)) return a.argError(kCalendarArg);
    const auto shown = twelveHourTime(a.has(1) ? std::string(a.text(1)) : timeOfDay(a.vm()));
    if (!shown) return a.argError(kCalendarArg);
    a.ret(Value(*shown));
}

// VALHORA_AP(time, [empty allowed]): true when the time is right (or empty
// and allowed); otherwise the faults are shown and the answer is false.
void fnValhoraAp(Args& a) {
    if (a.has(1) && !a.isText(1)) return a.argError(kCalendarArg);
    const std::string_view text = a.text(1);
    if (isEmptyValue(Value(text)) && a.logical(2, true)) return a.ret(Value(true));
    const std::vector<std::string> faults = twelveHourTimeFaults(text);
    if (faults.empty()) return a.ret(Value(true));
    std::string message;
    for (const std::string& f : faults) {
        if (!message.empty()) message += kCrLf;
        message += f;
    }
    showMensajeErr(a.vm(), message, "Hora Inválida"_w);
    a.ret(Value(false));
}

// A script of the server's date and time; NIL when it is missing.
Value runServerScript(xbase::Vm& vm, std::string_view name) { return runScriptHook(vm, name, {}).value; }

// ZXHORA(): the time of day, the server's with oZx:lDateSrv.
void fnZxhora(Args& a) {
    if (kit::ZxSettings(a.vm()).logical("lDateSrv", false)) {
        const Value t = runServerScript(a.vm(), "ZXTIMESRV");
        if (t.isText() && !isEmptyValue(t)) return a.ret(t);
    }
    a.ret(Value(timeOfDay(a.vm())));
}

// ZXFECHA([force]): the working date, or the server's with oZx:lDateSrv or
// when forced (the machine's date when the server gives none).
void fnZxfecha(Args& a) {
    if (!a.logical(1, false) && !kit::ZxSettings(a.vm()).logical("lDateSrv", false)) return a.ret(Value::date(workingDate(a.vm())));
    const Value d = asDate(a.vm(), runServerScript(a.vm(), "ZXFECHASRV"));
    a.ret(Value::date(d.isDate() && d.julian() != 0 ? d.julian() : xbase::today()));
}

// ZXFECHABD() and ZXHORABD(): the server's date or time text as ZXFECHASRV leaves it.
template <const char* Member>
void serverMark(Args& a) {
    runServerScript(a.vm(), "ZXFECHASRV");
    a.ret(Value(kit::ZxSettings(a.vm()).text(Member)));
}
constexpr char kFechaDb[] = "cFechaDb";
constexpr char kTimeDb[] = "cTimeDb";

// ZXGETTIME([show]): seconds since the previous call. oZx:nTimeOn and
// cTimeOn keep this call's mark, cTimeOff the previous one's time and
// nTimeOff the seconds between them.
void fnZxgettime(Args& a) {
    xbase::Vm& vm = a.vm();
    const double now = xbase::secondsSinceMidnight();
    const Value before = kit::ZxSettings(vm).get("nTimeOn");
    double elapsed = now - (before.isNumber() ? before.num() : 0.0);
    if (elapsed < 0) elapsed += 86400.0;  // the previous mark was before midnight
    const std::string previous = kit::ZxSettings(vm).text("cTimeOn");
    const std::string current = timeOfDay(vm);
    const Value seconds = Value::number(std::round(elapsed * 100.0) / 100.0, 10, 2);
    kit::ZxSettings(vm).set("nTimeOff", seconds);
    kit::ZxSettings(vm).set("nTimeOn", Value::number(now, 10, 2));
    kit::ZxSettings(vm).set("cTimeOff", Value(previous));
    kit::ZxSettings(vm).set("cTimeOn", Value(current));
    if (a.logical(1, false)) setFrameTitle(vm, lstrText(seconds.num(), 10, 2) + " " + previous + " " + current);
    a.ret(seconds);
}

}  // namespace

// The clock as scripts read it (TIME(), which a test may stand in for).
std::string timeOfDay(xbase::Vm& vm) {
    const Value t = vm.call("TIME");
    return t.isText() ? std::string(t.text()) : std::string();
}

void registerCalendarFunctions(xbase::Registry& reg) {
    reg.add("FCHINIMES", &dateLimit<firstOfMonth, false>);
    reg.add("FCHFINMES", &dateLimit<lastOfMonth, false>);
    reg.add("FCHSIGMES", &dateLimit<sameDayNextMonth, false>);
    reg.add("FCHINITRI", &dateLimit<firstOfQuarter, true>);
    reg.add("FCHFINTRI", &dateLimit<lastOfQuarter, true>);
    reg.add("MESES", &fnMeses);
    reg.add("ANTIGUEDAD", &fnAntiguedad);
    reg.add("CSEMANA", &fnCsemana);
    reg.add("CMES", &fnCmes);
    reg.add("CFECHA", &fnCfecha);
    reg.add("SAYDATE", &fnSaydate);
    reg.add("F8", &shortDate<false>);
    reg.add("F82", &shortDate<true>);
    reg.add("F6", &fnF6);
    reg.add("FCHANUAL", &fnFchanual);
    reg.add("FCHEJER", &fnFchejer);
    reg.add("TABLAFCHINIMES", &tableMonthLimit<firstOfMonth>);
    reg.add("TABLAFCHFINMES", &tableMonthLimit<lastOfMonth>);
    reg.add("ZXDIARIO_HABIL", &fnDiarioHabil);
    reg.add("ZXDIARIO_NOHABIL", &fnDiarioNoHabil);
    reg.add("PASCUA", &fnPascua);
    reg.add("CARNAVAL", &easterDay<-48>);
    reg.add("SEMANASANTA", &easterDay<-3>);
    reg.add("HORA_AP", &fnHoraAp);
    reg.add("VALHORA_AP", &fnValhoraAp);
    reg.add("ZXHORA", &fnZxhora);
    reg.add("ZXFECHA", &fnZxfecha);
    reg.add("ZXFECHABD", &serverMark<kFechaDb>);
    reg.add("ZXHORABD", &serverMark<kTimeDb>);
    reg.add("ZXGETTIME", &fnZxgettime);
}

}  // namespace zx::common
