// The calendar functions as scripts call them: month and quarter limits,
// months and length of service, names and date texts, Easter and the
// feasts, 12-hour times, working days and the server's date and time.
#include "common/calendar_dates.h"

#include "messages_test_support.h"
#include "support/value_show.h"
#include "xbase/date.h"

namespace zx::common::testing {
namespace {

using namespace platform::literals;
using test_support::Case;

class CalendarTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        setZx("dFecha", Value::date(xbase::julianFromYmd(2024, 3, 15)));  // the working date
    }

    template <std::size_t N>
    void expectCases(const Case (&cases)[N]) {
        test_support::expectTable(vm, cases);
    }
    std::string shown(std::string_view expression) { return test_support::evalShown(vm, expression); }
};

TEST_F(CalendarTest, MonthAndQuarterLimits) {
    const Case cases[] = {
        {"FCHINIMES(STOD('20240215'))", "D:20240201"},
        {"FCHFINMES(STOD('20240215'))", "D:20240229"},
        {"FCHFINMES(STOD('20231231'))", "D:20231231"},
        {"FCHFINMES(STOD(''))", "D:        "},
        {"FCHSIGMES(STOD('20230131'))", "D:20230228"},
        {"FCHSIGMES(STOD('20230115'))", "D:20230215"},
        {"FCHSIGMES(STOD('20231215'))", "D:20240115"},
        {"FCHINITRI(STOD('20240515'))", "D:20240401"},
        {"FCHFINTRI(STOD('20240515'))", "D:20240630"},
        {"FCHFINTRI(STOD('20241105'))", "D:20241231"},
        {"FCHINITRI()", "D:20240101"},                    // the working date's quarter
        {"FCHFINTRI()", "D:20240331"},
        {"FCHINIMES('15/02/2024')", "D:20240201"},        // a date text in the current format
        {"FCHINIMES(5)", "E:1/4020/FCHINIMES"},
        {"FCHINIMES()", "E:1/4020/FCHINIMES"},            // no default here
    };
    expectCases(cases);
}

TEST_F(CalendarTest, DateTextsGoThroughTheSettingsReader) {
    setZx("bFecha", vm.compileBlock("{|x| IIF(VALTYPE(x) == 'C', STOD(x), x)}"));
    EXPECT_EQ(shown("FCHFINMES('20240410')"), "D:20240430");
    EXPECT_EQ(shown("MESES('20240131', '20240430')"), "N:3");
}

TEST_F(CalendarTest, WholeMonthsAndLengthOfService) {
    const Case cases[] = {
        {"MESES(STOD('20240131'), STOD('20240430'))", "N:3"},  // every month end counts
        {"MESES(STOD('20240430'), STOD('20240131'))", "N:3"},  // either order
        {"MESES(STOD('20230130'), STOD('20230228'))", "N:1"},  // no 30th in February: the 28th
        {"MESES(STOD('20240129'), STOD('20240229'))", "N:1"},  // the 28th counted, not the 29th again
        {"MESES(STOD('20240131'), STOD('20240229'))", "N:1"},
        {"MESES(STOD('20240115'), STOD('20240214'))", "N:0"},
        {"MESES(STOD('20240115'), STOD('20240215'))", "N:1"},
        {"MESES(STOD('20231215'), STOD('20250115'))", "N:13"},
        {"MESES(STOD('20240115'), STOD('20240115'))", "N:0"},
        {"MESES(STOD(''), STOD('20240115'))", "N:0"},
        {"ANTIGUEDAD(STOD('20200315'), STOD('20230510'))", "C:03a,01m,25d"},
        {"ANTIGUEDAD(STOD('20200310'), STOD('20230515'))", "C:03a,02m,05d"},
        {"ANTIGUEDAD(STOD('20230215'))", "C:01a,01m,00d"},  // to the working date
    };
    expectCases(cases);
}

TEST_F(CalendarTest, NamesAndDateTexts) {
    const Case cases[] = {
        {"CSEMANA(STOD('20240101'))", "C:Lunes"},
        {"CSEMANA(4, .T., .F.)", "C:MIERCOLES"},
        {"CSEMANA(7)", "C:Sábado"},
        {"CSEMANA(0)", "C:"},
        {"CSEMANA(0, .F., .F.)", "C:         "},
        {"CSEMANA()", "C:Viernes"},  // the working date
        {"CMES(STOD('20240315'))", "C:Marzo     "},
        {"CMES(12, .T.)", "C:DICIEMBRE "},
        {"CMES(0)", "C:          "},
        {"CMES('3')", "C:Marzo     "},
        {"CMES('05/09/2024')", "C:Septiembre"},  // a date text, not month 5
        {"CMES('  ')", "C:  "},
        {"CFECHA(STOD('20240101'))", "C:Lunes 01 / Enero / 2024"},
        {"SAYDATE(STOD('20240106'))", "C:Sábado 06  de Enero 2024"},
        {"SAYDATE(5)", "C:"},
        {"F8(STOD('20240101'))", "C:01Ene2024"},
        {"F82(STOD('20241231'))", "C:31Dic24"},
        {"F8(STOD(''))", "C:00/00/00"},
        {"F6(STOD('20240305'))", "C:050324"},
        {"F6(STOD('20240305'), .T.)", "C:05/03/24"},
    };
    expectCases(cases);
}

TEST_F(CalendarTest, Anniversaries) {
    const Case cases[] = {
        {"FCHANUAL(STOD('19800715'), STOD('20240101'))", "D:20240715"},
        {"FCHANUAL(STOD('20200229'), STOD('20240610'))", "D:20240228"},  // another year: the 28th
        {"FCHANUAL(STOD('20200229'), STOD('20201001'))", "D:20200229"},
        {"FCHANUAL(STOD('19800715'))", "D:20240715"},                    // in the working date's year
        {"FCHEJER(STOD('20200315'), STOD('20230510'), 2024)", "D:20210315"},
        {"FCHEJER(STOD('20200229'), STOD('20200510'), 2023)", "D:20230228"},
    };
    expectCases(cases);
}

TEST_F(CalendarTest, EasterAndTheFeasts) {
    const Case cases[] = {
        {"PASCUA(2024)", "D:20240331"},
        {"PASCUA(24)", "D:20240331"},
        {"PASCUA('2024')", "D:20240331"},
        {"PASCUA(STOD('20241105'))", "D:20240331"},
        {"PASCUA(2025)", "D:20250420"},
        {"PASCUA(1584)", "D:15840401"},
        {"CARNAVAL(2024)", "D:20240212"},
        {"SEMANASANTA(2024)", "D:20240328"},
        {"CARNAVAL()", "D:20240212"},  // the working date's year
        {"SEMANASANTA(2025)", "D:20250417"},
    };
    expectCases(cases);
    EXPECT_EQ(boxCount(), 0u);

    EXPECT_EQ(shown("PASCUA(2024, .T.)"),
              "{{C:Año nuevo,D:20240101,L:.T.},{C:Domingo de carnaval,D:20240211,L:.F.},"
              "{C:Miercoles de Ceniza,D:20240214,L:.F.},{C:1er Domingo de Cuaresma,D:20240218,L:.T.},"
              "{C:La Pasión,D:20240317,L:.T.},{C:Domingo de Ramos,D:20240324,L:.T.},"
              "{C:Jueves Santo,D:20240328,L:.F.},{C:Viernes Santo,D:20240329,L:.T.},"
              "{C:Domingo de Pascua,D:20240331,L:.T.},{C:Ascensión,D:20240509,L:.F.},"
              "{C:Pentecostes,D:20240519,L:.T.},{C:Santa Trinidad,D:20240526,L:.T.},"
              "{C:Corpus Christi,D:20240530,L:.T.},{C:Sagrado corazón,D:20240607,L:.F.},"
              "{C:Natividad del Señor,D:20241225,L:.T.}}");
}

TEST_F(CalendarTest, AYearOutsideTheCalendarIsRefused) {
    struct Refused {
        const char* expression;
        const char* answer;
        const char* title;
    };
    const Refused cases[] = {
        {"PASCUA(1500)", "D:        ", "Calculo Pascua"},
        {"PASCUA(1583, .T.)", "{}", "Calculo Pascua"},
        {"PASCUA(.T.)", "D:        ", "Cálculo Pascua"},
        {"PASCUA({2024})", "D:        ", "Cálculo Pascua"},
        {"PASCUA(12000)", "D:        ", "Cálculo Pascua"},
        {"CARNAVAL(1500)", "D:        ", "Calculo Pascua"},
    };
    for (const Refused& c : cases) {
        const std::size_t before = boxCount();
        EXPECT_EQ(shown(c.expression), c.answer) << c.expression;
        ASSERT_EQ(boxCount(), before + 1) << c.expression;
        EXPECT_EQ(platform::cp1252ToUtf8(box(before).title), c.title) << c.expression;
        EXPECT_TRUE(box(before).text.starts_with("El año suministrado para el cálculo es incorrecto."_w));
    }
}

// Easter by Gauss's rule with Lichtenberg's corrections, the day counted
// from 1 March.
std::int32_t gaussEaster(int year) {
    const int k = year / 100;
    const int m = 15 + (3 * k + 3) / 4 - (8 * k + 13) / 25;
    const int s = 2 - (3 * k + 3) / 4;
    const int a = year % 19;
    const int d = (19 * a + m) % 30;
    const int r = (d + a / 11) / 29;
    const int og = 21 + d - r;
    const int sz = 7 - (year + year / 4 + s) % 7;
    const int oe = 7 - (og - sz) % 7;
    return xbase::julianFromYmd(year, 3, 1) + (og + oe) - 1;
}

TEST(EasterSunday, AgreesWithGaussFrom1900To2100) {
    for (int year = 1900; year <= 2100; ++year) {
        const std::int32_t easter = easterSunday(year);
        EXPECT_EQ(easter, gaussEaster(year)) << year;
        EXPECT_EQ(xbase::dayOfWeek(easter), 1) << year;
    }
    // Dates that the tables give.
    EXPECT_EQ(easterSunday(1943), xbase::julianFromYmd(1943, 4, 25));
    EXPECT_EQ(easterSunday(2285), xbase::julianFromYmd(2285, 3, 22));
}

TEST_F(CalendarTest, TwelveHourTimes) {
    const Case cases[] = {
        {"HORA_AP('12:30:00')", "C:12:30A"},
        {"HORA_AP('00:10:00')", "C:00:10A"},
        {"HORA_AP('13:05:00')", "C:01:05P"},
        {"HORA_AP('23:59:59')", "C:11:59P"},
        {"HORA_AP('09:15')", "C:09:15A"},
        {"HORA_AP('24:00:00')", "E:1/4020/HORA_AP"},
        {"HORA_AP('ab:cd')", "E:1/4020/HORA_AP"},
        {"HORA_AP(1200)", "E:1/4020/HORA_AP"},
        {"LEN(HORA_AP()) == 6 .AND. RIGHT(HORA_AP(), 1) $ 'AP'", "L:.T."},
    };
    expectCases(cases);
}

TEST_F(CalendarTest, TypedTwelveHourTimesAreChecked) {
    struct Typed {
        const char* expression;
        const char* answer;
        const char* shown;  // the box's text up to the call stack (the box trims it); "" for none
    };
    const Typed cases[] = {
        {"VALHORA_AP('10:30:A')", "L:.T.", ""},
        {"VALHORA_AP('12:60:p')", "L:.T.", ""},  // minute 60 passes
        {"VALHORA_AP('')", "L:.T.", ""},
        {"VALHORA_AP('   ')", "L:.T.", ""},
        {"VALHORA_AP('10:61:P')", "L:.F.", "Minuto [61] Inválido, Indique: 00 hasta 60"},
        {"VALHORA_AP('', .F.)", "L:.F.",
         "Hora [] Inválida, Indique: 00 hasta 12\r\nMinuto [] Inválido, Indique: 00 hasta 60\r\n"
         "Horario Debe ser: [A] o [P]"},
        {"VALHORA_AP('13:05:X')", "L:.F.",
         "Hora [13] Inválida, Indique: 00 hasta 12\r\nHorario Debe ser: [A] o [P]"},
        {"VALHORA_AP('7:05:A')", "L:.F.", "Hora [7] Inválida, Indique: 00 hasta 12"},
    };
    for (const Typed& c : cases) {
        const std::size_t before = boxCount();
        EXPECT_EQ(shown(c.expression), c.answer) << c.expression;
        if (*c.shown == '\0') {
            EXPECT_EQ(boxCount(), before) << c.expression;
            continue;
        }
        ASSERT_EQ(boxCount(), before + 1) << c.expression;
        EXPECT_EQ(platform::cp1252ToUtf8(box(before).title), "Hora Inválida");
        const std::string text = platform::cp1252ToUtf8(box(before).text);
        EXPECT_EQ(text.substr(0, text.find("\r\n   Called from")), c.shown) << c.expression;
    }
}

TEST(TwelveHourTimeFaults, OneMessagePerFault) {
    using V = std::vector<std::string>;
    EXPECT_EQ(twelveHourTimeFaults("11:59:p"), V{});
    EXPECT_EQ(twelveHourTimeFaults("99:aa:B"),
              (V{std::string("Hora [99] Inválida, Indique: 00 hasta 12"_w),
                 std::string("Minuto [aa] Inválido, Indique: 00 hasta 60"_w), "Horario Debe ser: [A] o [P] "}));
}

TEST_F(CalendarTest, WorkingDaysComeFromTheScript) {
    std::vector<std::string> calls;
    ScopedHookRunner hooks([&](xbase::Vm& v, std::string_view program, std::span<const Value> args) {
        HookResult r;
        if (program != "ZXDIARIO_HABIL") return r;
        std::string call;
        for (const Value& arg : args) call += test_support::show(arg) + " ";
        calls.push_back(call);
        r.found = true;
        r.value = args[0].julian() == 0 ? Value("x") : Value::integer(21);
        (void)v;
        return r;
    });
    EXPECT_EQ(shown("ZXDIARIO_HABIL(STOD('20240301'), STOD('20240331'), 'A', 2)"), "N:21");
    EXPECT_EQ(shown("ZXDIARIO_NOHABIL()"), "N:10");  // the working date's month: 31 days
    EXPECT_EQ(shown("ZXDIARIO_NOHABIL(STOD('20240401'), STOD('20240430'))"), "N:9");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "D:20240301 D:20240331 C:A N:2 ");
    EXPECT_EQ(calls[1], "D:20240301 D:20240331 U U ");
    EXPECT_EQ(boxCount(), 0u);

    // A script that gives no number: said, and no days.
    EXPECT_EQ(shown("ZXDIARIO_NOHABIL(STOD(''), STOD('20240430'))"), "N:0");
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(platform::cp1252ToUtf8(box(0).title), "Días hábiles");
}

TEST_F(CalendarTest, WithoutTheWorkingDaysScriptTheUserIsTold) {
    EXPECT_EQ(shown("ZXDIARIO_HABIL(STOD('20240301'), STOD('20240331'))"), "N:0");
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_TRUE(box(0).text.starts_with("No se encontró el programa ZXDIARIO_HABIL."_w));
}

TEST_F(CalendarTest, TheServersDateAndTime) {
    int serverCalls = 0;
    int timeCalls = 0;
    Value serverDate = Value::date(xbase::julianFromYmd(2024, 1, 2));
    ScopedHookRunner hooks([&](xbase::Vm& v, std::string_view program, std::span<const Value>) {
        HookResult r;
        if (program == "ZXFECHASRV") {
            ++serverCalls;
            kit::ZxSettings(v).set("cFechaDb", Value("2024-01-02"));
            kit::ZxSettings(v).set("cTimeDb", Value("08:30:00"));
            r.found = true;
            r.value = serverDate;
        } else if (program == "ZXTIMESRV") {
            ++timeCalls;
            r.found = true;
            r.value = Value("08:30:00");
        }
        return r;
    });
    setZx("lDateSrv", Value(false));
    EXPECT_EQ(shown("ZXFECHA()"), "D:20240315");  // the working date
    EXPECT_EQ(serverCalls, 0);
    EXPECT_EQ(shown("ZXFECHA(.T.)"), "D:20240102");
    EXPECT_EQ(shown("LEN(ZXHORA())"), "N:8");  // the machine's time
    EXPECT_EQ(timeCalls, 0);
    setZx("lDateSrv", Value(true));
    EXPECT_EQ(shown("ZXFECHA()"), "D:20240102");
    EXPECT_EQ(shown("ZXHORA()"), "C:08:30:00");
    EXPECT_EQ(timeCalls, 1);
    EXPECT_EQ(shown("ZXFECHABD()"), "C:2024-01-02");
    EXPECT_EQ(shown("ZXHORABD()"), "C:08:30:00");
    serverDate = Value();
    EXPECT_EQ(shown("ZXFECHA()"), "D:" + xbase::dateToDtos(xbase::today()));  // no date: the machine's
}

TEST_F(CalendarTest, TimeMarks) {
    setZx("nTimeOn", Value::integer(0));
    setZx("cTimeOn", Value("07:00:00"));
    EXPECT_EQ(shown("ZXGETTIME() >= 0"), "L:.T.");
    EXPECT_EQ(shown("oZx:cTimeOff"), "C:07:00:00");
    EXPECT_EQ(shown("LEN(oZx:cTimeOn)"), "N:8");
    EXPECT_EQ(shown("oZx:nTimeOff >= 0 .AND. oZx:nTimeOn >= 0"), "L:.T.");
    EXPECT_EQ(shown("ZXGETTIME(.T.) < 60"), "L:.T.");  // no frame: nothing to title
}

}  // namespace
}  // namespace zx::common::testing
