// The rules of the menus that need no database: hot keys of the captions,
// the allowed hours against a set clock, and the rights predicates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "platform/codec.h"
#include "shell/allowed_hours.h"
#include "shell/menu_reader.h"
#include "shell_test_support.h"
#include "xbase/memvars.h"

namespace zx::shell {
namespace {

using namespace platform::literals;
using testing::Case;
using testing::ShellTest;
using xbase::Value;

// Checks the menu rules that can be decided from captions, a clock and the settings object alone.
// The first tests call the caption and time functions directly; the others go through
// MenuRulesTest, which publishes oZx, answers the prompts from a script and records the hooks.
// Each of those tests first assigns the map or timetable it needs to oZx and then evaluates the
// xBase functions that read it. Order matters inside some case lists, because the SETTAB calls
// change rows that later cases read.
TEST(MenuHotKeys, FirstFreeLetterOfEachCaptionBecomesItsHotKey) {
    struct HotKeyCase {
        const char* what;
        std::vector<std::string> captions;
        std::vector<std::string> expected;
    };
    // Traced for "alta", "Alta", "ALTA": the first takes A, the second finds A taken and takes L,
    // the third finds both taken and takes T. The letters before the mark are put in lower case
    // and the marked one in upper case, which gives "al&TA"; the rest keeps its case.
    const HotKeyCase cases[] = {
        {"a shared first letter moves to the next free one", {"Ventas", "Vendedores"}, {"&Ventas", "v&Endedores"}},
        {"a caption holding & stays and records nothing",
         {"&Ventas", "Vendedores", "  Compras "},
         {"&Ventas", "&Vendedores", "&Compras"}},
        {"the blank counts as taken", {"A B", "A B", "AB"}, {"&A B", "a &B", "AB"}},
        {"case is not a different letter", {"alta", "Alta", "ALTA"}, {"&alta", "a&Lta", "al&TA"}},
        {"every letter used: the caption stays without a hot key", {"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
        {"accented letters are letters", {"Ñandú"_w.data(), "ñu"_w.data()}, {"&Ñandú"_w.data(), "ñ&U"_w.data()}},
    };
    for (const auto& c : cases) EXPECT_EQ(captionsWithHotKeys(c.captions), c.expected) << c.what;
}

TEST(MenuHotKeys, TwelveHourTime) {
    // Hours 0 to 12 keep their number and get A, so half past noon is "12:30A"; from 13 on, 12 is
    // subtracted and the mark is P. The hour checks below depend on this split.
    EXPECT_EQ(twelveHourTime(0, 5), "00:05A");
    EXPECT_EQ(twelveHourTime(12, 30), "12:30A");
    EXPECT_EQ(twelveHourTime(13, 5), "01:05P");
    EXPECT_EQ(twelveHourTime(23, 59), "11:59P");
}

class MenuRulesTest : public ShellTest {
protected:
    MenuRulesTest() {
        // The macros find the settings through the public OZX, so it has to exist before the next
        // line assigns to it.
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        vm.evalMacro("oZx:cZxSys := 'Zentrix'");
        prompts = std::make_shared<kit::ScriptedPrompter>();
        scope = std::make_unique<kit::ScopedPrompter>(prompts);
    }
    void at(int weekday, int hour, int minute) {
        // The clock captures its three numbers by value because it is called after at has
        // returned. Weekdays count from Sunday as 1: the test that sets 4 expects MIÉRCOLES.
        setShellClock(vm, [=] { return ClockReading{weekday, hour, minute}; });
    }
    std::string boxes() const { return platform::cp1252ToUtf8(prompts->transcriptText()); }

    std::shared_ptr<kit::ScriptedPrompter> prompts;
    std::unique_ptr<kit::ScopedPrompter> scope;
    std::vector<std::string> hooks;
    common::ScopedHookRunner runner{[this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        // An empty text still adds the colon, while a missing or non-text argument adds nothing,
        // so "AUDITARMNU:" means that an empty code was really passed.
        hooks.push_back(std::string(program) +
                        (args.empty() || !args[0].isText() ? "" : ":" + std::string(args[0].text())));
        return common::HookResult{true, Value(true)};
    }};
};

TEST_F(MenuRulesTest, AllowedHoursIncludeTheirLimitsAndUseTheHalfOfTheDay) {
    // Two ranges, morning then afternoon on the twelve-hour clock, and last whether the day is
    // allowed at all.
    vm.evalMacro("oZx:aHorario := {'08:00', '12:30', '01:00', '05:30', .T.}");
    struct HourCase {
        int hour, minute;
        bool allowed;
    };
    // 17:31 becomes 05:31 P and is one minute past the afternoon limit; 0:30 becomes 00:30 A and
    // falls before 08:00. 12:59 is still A, so it is measured against 12:30 and not against the
    // afternoon start of 01:00.
    const HourCase cases[] = {
        {8, 0, true},    {7, 59, false}, {12, 30, true},  // the morning range, limits included
        {12, 31, false},                                  // 12:31 is still morning ("A")
        {13, 5, true},                                    // 13:05 compares as 01:05 in the afternoon range
        {12, 59, false}, {17, 30, true}, {17, 31, false}, {0, 30, false},
    };
    for (const auto& c : cases) {
        at(3, c.hour, c.minute);
        EXPECT_EQ(vm.evalMacro("REV_HORA(.F.)").logical(), c.allowed) << c.hour << ":" << c.minute;
        // The answer is also left in oZx:lHorario, and it has to follow each call in both
        // directions.
        EXPECT_EQ(vm.evalMacro("oZx:lHorario").logical(), c.allowed) << c.hour << ":" << c.minute;
    }
    // With .F. as first argument a refusal stays silent, so none of the refused cases may have
    // opened a box.
    EXPECT_TRUE(prompts->transcript().empty()) << boxes();
}

TEST_F(MenuRulesTest, RefusedHoursAndDaysAreShownWhenAsked) {
    vm.evalMacro("oZx:aHorario := {'08:00', '12:30', '01:00', '05:30', .T.}");
    // 18:15 is shown as 06:15, and the box names the afternoon range because the time carries P.
    at(3, 18, 15);
    EXPECT_FALSE(vm.evalMacro("REV_HORA(.T.)").logical());
    EXPECT_NE(boxes().find("Horario No Permitido 06:15"), std::string::npos) << boxes();
    EXPECT_NE(boxes().find("Horario Permitido : Desde :01:00pm. Hasta: 05:30pm\r\n"
                           "Todas las Opciones están Bloquadas, Excepto: Salir"),
              std::string::npos)
        << boxes();

    // Without this the searches below could match text left by the first refusal.
    prompts->clear();
    // A day switched off wins over the hours: 10:00 lies within the morning range and is still
    // refused.
    vm.evalMacro("oZx:aHorario[5] := .F.");
    at(4, 10, 0);
    EXPECT_FALSE(vm.evalMacro("REV_HORA(.T.)").logical());
    EXPECT_FALSE(vm.evalMacro("oZx:lHorario").logical());
    EXPECT_NE(boxes().find("MIÉRCOLES no Permitido el Uso del Sistema : Zentrix"), std::string::npos) << boxes();
}

TEST_F(MenuRulesTest, NoHoursMeansNoLimitAndTheUseOfAnEntryIsRecorded) {
    vm.evalMacro("oZx:aHorario := {}");
    at(1, 3, 0);
    EXPECT_TRUE(vm.evalMacro("REV_HORA(.T., '01F010')").logical());
    EXPECT_TRUE(vm.evalMacro("REV_HORA(.F.)").logical());
    // The check without an entry code is recorded too, with the empty code.
    EXPECT_EQ(hooks, (std::vector<std::string>{"AUDITARMNU:01F010", "AUDITARMNU:"}));
}

TEST_F(MenuRulesTest, ColumnLevelsComeFromTheTablesLevelScript) {
    std::vector<std::string> asked;
    // This runner takes over from the fixture's for the length of the test. An empty HookResult
    // stands for a table without a level script, which must give an empty level and no error.
    common::ScopedHookRunner levels{[&](xbase::Vm& vm, std::string_view program, std::span<const Value> args) {
        asked.push_back(std::string(program) + ":" + std::string(args[0].text()));
        if (std::string(args[0].text()) != "CLIENTES") return common::HookResult{};
        return common::HookResult{true, vm.evalMacro("{{'CLI_NOMBRE', '3'}, {'cli_saldo ', '9'}}")};
    }};
    struct LevelCase {
        const char* table;
        const char* column;
        const char* level;
    };
    const LevelCase cases[] = {
        {"CLIENTES", "CLI_NOMBRE", "3"},
        {"CLIENTES", "Cli_Saldo", "9"},  // names compared trimmed, in upper case
        {"CLIENTES", "CLI_NIF", ""},     // a column not listed
        {"ARTICULOS", "ART_NOMBRE", ""},  // no level script for the table
    };
    for (const auto& c : cases)
        EXPECT_EQ(vm.evalMacro(std::string("LEVELFIELD('") + c.table + "', '" + c.column + "')").text(), c.level)
            << c.table << " " << c.column;
    EXPECT_EQ(asked.front(), "ZXGETLEVELTABLE:CLIENTES");
    EXPECT_TRUE(vm.evalMacro("oZx:aLevel").isArray());
}

TEST_F(MenuRulesTest, TableRightsComeFromTheTablesRow) {
    vm.evalMacro(
        "oZx:aMapaTab := {{'CLIENTES', .T., .T., .F., .T., .T., .T., .T., .T.},"
        " {'ARTICULOS', .T., 'S', NIL, .T.}}");
    // The menu map lists what is refused, not what is granted: 01F020 is in it and gets .F.,
    // 01F010 is absent and gets .T.
    vm.evalMacro("oZx:aMapaMnu := {'01F020'}");
    // The cases run in order on one map. ISTABMOD reads element 4, which is .F. until SETTABMOD
    // stores .T.; SETTABINC without a value stores .F. A number as last argument picks the element
    // instead of the function's own, so ISTABINC with 4 reads the same .F. as ISTABMOD.
    const Case cases[] = {
        {"ISTABINC('clientes ')", "L:.T."},   {"ISTABMOD('CLIENTES')", "L:.F."},  // the row's true and false
        {"ISTABINC('CLIENTES', 4)", "L:.F."}, {"ISTABMNU('CLIENTES')", "L:.T."},
        {"ISTABMOD('PROVEEDORES')", "L:.T."},  // a table without a row is not restricted
        {"ISTABELI('proveedores')", "L:.T."},
        {"ISTABCON('ARTICULOS')", "L:.F."},    // a right that is not a logical
        {"ISTABPRN('ARTICULOS')", "L:.F."},    // a row too short
        {"ISTABCON(NIL)", "L:.F."},           {"SETTABMOD('CLIENTES', .T.)", "L:.T."},
        {"ISTABMOD('CLIENTES')", "L:.T."},    {"SETTABINC('CLIENTES')", "L:.F."},
        {"ISTABINC('CLIENTES')", "L:.F."},    {"SETTABINC('CLIENTES', .T., 9)", "L:.T."},
        {"SETTABELI('NUEVA', .F.)", "L:.F."},  // no row: nothing is added
        {"ISTABELI('NUEVA')", "L:.T."},       {"ISMAPAMNU('01F010')", "L:.T."},
        {"ISMAPAMNU('01F020')", "L:.F."},
    };
    expectCases(cases);
}

TEST_F(MenuRulesTest, WithoutARightsMapEveryTableIsAllowed) {
    // A map that is NIL and one that is empty must behave alike. SETTABMOD still returns the .F.
    // it was given, though there is no row to keep it.
    for (const char* map : {"NIL", "{}"}) {
        SCOPED_TRACE(map);
        vm.evalMacro(std::string("oZx:aMapaTab := ") + map);
        const Case cases[] = {
            {"ISTABINC('CLIENTES')", "L:.T."}, {"ISTABCON('CLIENTES')", "L:.T."}, {"ISTABMOD('CLIENTES')", "L:.T."},
            {"ISTABELI('CLIENTES')", "L:.T."}, {"ISTABPRN('CLIENTES')", "L:.T."}, {"ISTABMNU('ARTICULOS')", "L:.T."},
            {"SETTABMOD('CLIENTES', .F.)", "L:.F."},  // nothing to set: the table stays allowed
            {"ISTABMOD('CLIENTES')", "L:.T."},
        };
        expectCases(cases);
    }
}

TEST_F(MenuRulesTest, ColumnRights) {
    vm.evalMacro(
        "oZx:aMapaCampos := {{'CLIENTES', 'CLI_SALDO', .T., .F., .F.},"
        " {'CLIENTES', 'CLI_NOMBRE', .F., .F., .T.}, {'CLIENTES', 'CLI_RFC', .F., .F., 'X'}}");
    // The flags are denials, so .T. in the map gives .F. here. Kind 1 reads element 3 and kind 3
    // reads element 5: CLI_SALDO holds .T. and .F. there, so 1 is refused and 3 is allowed, and
    // CLI_NOMBRE is the reverse.
    const Case cases[] = {
        {"ACCESSFIELD32('CLIENTES', 'CLI_SALDO', 1)", "L:.F."},  // element 3 denies
        {"ACCESSFIELD32('clientes', 'cli_saldo', 3)", "L:.T."},
        {"ACCESSFIELD32('CLIENTES', 'CLI_NOMBRE', 3)", "L:.F."},  // element 5 denies
        {"ACCESSFIELD32('CLIENTES', 'CLI_NOMBRE', 1)", "L:.T."},
        {"ACCESSFIELD32('CLIENTES', 'CLI_RFC', 3)", "L:.F."},   // not a logical: refused
        {"ACCESSFIELD32('CLIENTES', 'CLI_OTRA', 3)", "L:.T."},  // not listed
        {"ACCESSFIELD32('CLIENTES', 'CLI_SALDO', 0)", "L:.F."},
        {"ACCESSFIELD32('CLIENTES', 'CLI_SALDO', 2)", "L:.F."},
        {"ACCESSFIELD32('CLIENTES', 'CLI_SALDO', 4)", "L:.T."},
        {"ACCESSFIELD32('CLIENTES', 7, 1)", "L:.F."},
        {"ACCESSFIELD()", "L:.T."},
    };
    expectCases(cases);
}

}  // namespace
}  // namespace zx::shell
