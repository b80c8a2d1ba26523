// Directives: #define, #undef, #ifdef/#ifndef/#else/#endif, #include, the
// state kept between lines and programs, and the errors of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "xbase/pp/preprocessor.h"

namespace zx::xbase::pp {
namespace {

namespace fs = std::filesystem;
using namespace zx::platform::literals;

const fs::path kData = ZX_TEST_DATA_DIR;

PreprocessorOptions bareOptions() {
    PreprocessorOptions options;
    options.standardRules = false;
    options.includeFolders = {kData / "inc1", kData / "inc2"};
    options.baseFolder = kData;
    return options;
}

// Feeds lines and answers the outputs that are not empty.
std::vector<std::string> run(Preprocessor& pp, const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    int n = 0;
    for (const auto& line : lines) {
        std::string text = pp.processLine(line, "prog.prg", ++n);
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

TEST(Define, ReplacesNamesWithCase) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#define LIMITE 10", "#define VACIO", "n := LIMITE + limite", "x := VACIO 5",
                       "c := \"LIMITE\""}),
              (std::vector<std::string>{"n := 10 + limite", "x := 5", "c := \"LIMITE\""}));
}

TEST(Define, WithParameters) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#define CUAD(x) ((x)*(x))", "#define MAYOR(a, b) IIF((a) > (b), (a), (b))",
                       "#define NADA() 0",
                       "n := CUAD(n + 1) + MAYOR(f(1, 2), {3, 4}[1]) + NADA()",
                       "m := MAYOR(1) + CUAD + CUAD (2)"}),
              (std::vector<std::string>{
                  "n := ((n + 1)*(n + 1)) + IIF((f(1, 2)) > ({3, 4}[1]), (f(1, 2)), ({3, 4}[1])) + 0",
                  // a wrong number of arguments, or no "(", leaves the name alone
                  "m := MAYOR(1) + CUAD + ((2)*(2))"}));
}

TEST(Define, ChainsAndUndefines) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#define A B + 1", "#define B 2", "x := A", "#undef B", "y := A", "#undef A", "z := A"}),
              (std::vector<std::string>{"x := 2 + 1", "y := B + 1", "z := A"}));
    EXPECT_FALSE(pp.isDefined("A"));
}

TEST(Define, DropsCommentsOfTheDirective) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#define A 1 // uno", "#define B \"x//y\" /* dos */", "x := A + B"}),
              (std::vector<std::string>{"x := 1 + \"x//y\""}));
}

TEST(Conditionals, AcrossLines) {
    Preprocessor pp(bareOptions());
    pp.define("__FIVESCRIPT__");
    EXPECT_EQ(run(pp, {"#ifdef __FIVESCRIPT__", "a := 1", "#ifndef NADA", "b := 1", "#else", "b := 2", "#endif",
                       "#ifdef NADA", "c := 1", "#define OCULTO 1", "#foo ignored inside a false branch",
                       "#ifdef __FIVESCRIPT__", "d := 1", "#else", "d := 2", "#endif", "#else", "c := 2", "#endif",
                       "#IFDEF OCULTO", "e := 1", "#ENDIF", "# ifndef OCULTO", "f := 1", "#endi"}),
              (std::vector<std::string>{"a := 1", "b := 1", "c := 2", "f := 1"}));
    EXPECT_EQ(pp.conditionalDepth(), 1);  // the first #ifdef is still open
    EXPECT_FALSE(pp.isDefined("OCULTO"));
}

TEST(Conditionals, DirectivesAbbreviatedToFourLetters) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#defi UNO 1", "#xcom HOLA! => Hola()", "#ifde UNO", "x := UNO", "HOLA!", "#endi"}),
              (std::vector<std::string>{"x := 1", "Hola()"}));
}

TEST(Conditionals, NewProgramForgetsOpenBranchesButKeepsRules) {
    Preprocessor pp(bareOptions());
    run(pp, {"#define KEEP 1", "#xcommand HOLA => Hola()", "#ifdef NADA", "/* open comment"});
    EXPECT_EQ(pp.processLine("x := KEEP"), "");  // still inside the false branch
    pp.beginProgram();
    EXPECT_EQ(pp.conditionalDepth(), 0);
    EXPECT_EQ(run(pp, {"x := KEEP", "HOLA"}), (std::vector<std::string>{"x := 1", "Hola()"}));
}

TEST(Conditionals, EndProgramReportsAnOpenIfdef) {
    Preprocessor pp(bareOptions());
    run(pp, {"#ifdef NADA"});
    try {
        pp.endProgram("prog.prg", 9);
        FAIL() << "no error";
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.message(), "Falta #endif");
        EXPECT_EQ(e.line(), 9);
    }
    EXPECT_EQ(pp.conditionalDepth(), 0);
    EXPECT_NO_THROW(pp.endProgram());
}

TEST(Include, SearchesTheFoldersInOrderWithoutCase) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#include \"comunes.ch\"", "c := ORIGEN", "SALUDA \"Ana\""}),
              (std::vector<std::string>{"c := \"inc1\"", "MsgInfo( \"Hola \" + \"Ana\" )"}));
    PreprocessorOptions reversed = bareOptions();
    reversed.includeFolders = {kData / "inc2", kData / "inc1"};
    Preprocessor other(reversed);
    EXPECT_EQ(run(other, {"#INCLUDE 'COMUNES.CH'", "c := ORIGEN"}), (std::vector<std::string>{"c := \"inc2\""}));
}

TEST(Include, ANameWithAFolderIsTakenAsWritten) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#include \"SUB\\rutas.ch\"", "c := RUTA"}), (std::vector<std::string>{"c := \"sub\""}));
    EXPECT_THROW(pp.processLine("#include \"inc9\\comunes.ch\""), PreprocessError);
}

TEST(Include, NestedHeadersAndTheirRules) {
    Preprocessor pp(bareOptions());
    pp.define("__FIVESCRIPT__");
    EXPECT_EQ(run(pp, {"#include \"anida.ch\"", "#include \"reglas.ch\"", "n := ANIDA", "LARGO 1, 2"}),
              (std::vector<std::string>{"n := 2 + 1", "Largo( 1, 2 )"}));
    EXPECT_TRUE(pp.isDefined("CON_SCRIPT"));
    EXPECT_FALSE(pp.isDefined("SIN_SCRIPT"));
    EXPECT_FALSE(pp.isDefined("NO_CUENTA"));  // inside a comment
}

TEST(Include, TheSameRulesTwiceCountOnce) {
    Preprocessor pp(bareOptions());
    run(pp, {"#include \"reglas.ch\""});
    const auto rules = pp.ruleCount();
    run(pp, {"#include \"reglas.ch\"", "#xcommand LARGO <a>   [, <b>] => Largo( <a>[, <b>] )"});
    EXPECT_EQ(pp.ruleCount(), rules);
}

TEST(Include, BuiltInHeadersNeedNoFolder) {
    PreprocessorOptions options = bareOptions();
    options.includeFolders.clear();
    Preprocessor pp(options);
    EXPECT_EQ(run(pp, {"#include <set.ch>", "#include \"Std.ch\"", "n := _SET_DELETED", "GO TOP"}),
              (std::vector<std::string>{"n := 11", "dbGoTop()"}));
}

struct ErrorCase {
    const char* name;
    std::vector<const char*> lines;  // the last one fails
    const char* message;
    const char* file;
    int line;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, GiveAClearText) {
    const ErrorCase& c = GetParam();
    PreprocessorOptions options = bareOptions();
    options.standardRules = true;
    Preprocessor pp(options);
    int n = 0;
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) pp.processLine(c.lines[i], "prog.prg", ++n);
    try {
        pp.processLine(c.lines.back(), "prog.prg", ++n);
        FAIL() << "no error for " << c.lines.back();
    } catch (const PreprocessError& e) {
        std::string expected = c.message;
        if (const auto at = expected.find("{data}"); at != std::string::npos)
            expected.replace(at, 6, kData.string());
        EXPECT_EQ(e.message(), expected);
        EXPECT_EQ(e.file(), c.file == std::string("prog.prg") ? c.file : (kData / c.file).string());
        EXPECT_EQ(e.line(), c.line);
    }
    // Nothing is lost: the rules and defines stay usable.
    EXPECT_EQ(pp.processLine("GO TOP"), "dbGoTop()");
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, Errors,
    ::testing::Values(
        ErrorCase{"UnknownDirective", {"#pragma algo"}, "Directiva del preprocesador desconocida: #pragma",
                  "prog.prg", 1},
        ErrorCase{"EmptyDirective", {"x := 1", "#"}, "Directiva del preprocesador desconocida: #", "prog.prg", 2},
        ErrorCase{"EndifWithoutIfdef", {"#endif"}, "#endif sin #ifdef", "prog.prg", 1},
        ErrorCase{"ElseWithoutIfdef", {"#else"}, "#else sin #ifdef", "prog.prg", 1},
        ErrorCase{"ElseTwice", {"#ifdef A", "#else", "#else"}, "#else repetido", "prog.prg", 3},
        ErrorCase{"IfdefWithoutName", {"#ifdef"}, "Falta el nombre en #ifdef", "prog.prg", 1},
        ErrorCase{"DefineWithoutName", {"#define 1 2"}, "Falta el nombre en #define", "prog.prg", 1},
        ErrorCase{"BadParameter", {"#define F(a, 1) a"}, "Parámetro no válido en #define F: '1'"_w.data(), "prog.prg", 1},
        ErrorCase{"MissingInclude", {"", "#include \"noexiste.ch\""}, "Can't open #include file: 'noexiste.ch'",
                  "prog.prg", 2},
        ErrorCase{"MissingIncludeWithFolder", {"#include \"datos\\noexiste.ch\""},
                  "Can't open #include file: 'datos\\noexiste.ch'", "prog.prg", 1},
        ErrorCase{"IncludeWithoutName", {"#include"}, "Falta el nombre del archivo en #include", "prog.prg", 1},
        ErrorCase{"BadDirectiveInAHeader", {"#include \"malo.ch\""}, "Directiva del preprocesador desconocida: #defino",
                  "inc1/malo.ch", 3},
        ErrorCase{"OpenIfdefInAHeader", {"#include \"abierto.ch\""}, "Falta #endif en '{data}/inc1/abierto.ch'",
                  "inc1/abierto.ch", 2},
        ErrorCase{"EndlessInclude", {"#include \"sinfin.ch\""}, "Demasiados #include anidados: 'sinfin.ch'",
                  "inc1/sinfin.ch", 1},
        ErrorCase{"RuleWithoutArrow", {"#command HAZ <x>"}, "Falta '=>' en la regla: HAZ <x> (#command)", "prog.prg", 1},
        ErrorCase{"RuleWithOpenClause", {"#xcommand HAZ [<x> => Haz()"}, "Falta ']' en la regla (#xcommand)",
                  "prog.prg", 1},
        ErrorCase{"RuleWithStrayBracket", {"#xtranslate HAZ <x>] => Haz()"}, "']' sin '[' en la regla (#xtranslate)",
                  "prog.prg", 1},
        ErrorCase{"RuleWithUnknownResultMarker", {"#xcommand HAZ <x> => Haz( <y> )"},
                  "Marcador de resultado desconocido <y> en la regla (#xcommand)", "prog.prg", 1},
        ErrorCase{"RuleWithRepeatedMarker", {"#xcommand HAZ <x> <x> => Haz()"},
                  "Marcador repetido <x> en la regla (#xcommand)", "prog.prg", 1},
        ErrorCase{"RuleWithoutPattern", {"#xcommand => Haz()"}, "Regla sin patrón: => Haz() (#xcommand)"_w.data(), "prog.prg",
                  1},
        ErrorCase{"CommandThatFitsNoForm", {"USE clientes ALIAS"},
                  "Sintaxis incorrecta en el comando USE: USE clientes ALIAS", "prog.prg", 1},
        ErrorCase{"CommandWithoutItsArgument", {"x := 1", "SEEK"}, "Sintaxis incorrecta en el comando SEEK: SEEK",
                  "prog.prg", 2},
        ErrorCase{"OwnRuleThatNeverMatches", {"#xcommand HAZ <x> AHORA => Haz( <x> )", "HAZ 1"},
                  "Sintaxis incorrecta en el comando HAZ: HAZ 1", "prog.prg", 2},
        ErrorCase{"EndlessCommands", {"#xcommand PING => PONG", "#xcommand PONG => PING", "PING"},
                  "Las reglas del preprocesador se expanden sin fin (#command PING => PONG)", "prog.prg", 3},
        ErrorCase{"EndlessTranslations", {"#xtranslate A(<x>) => B(<x>)", "#xtranslate B(<x>) => A(<x>)", "n := A(1)"},
                  "Las reglas del preprocesador se expanden sin fin (#translate A(<x>) => B(<x>))", "prog.prg", 3},
        ErrorCase{"EndlessDefines", {"#define MAS MENOS + 1", "#define MENOS MAS - 1", "n := MAS"},
                  "Las reglas del preprocesador se expanden sin fin (#define MAS)", "prog.prg", 3},
        ErrorCase{"ErrorDirective", {"#ifndef __ZENTRIX__", "#error falta __ZENTRIX__"}, "#error falta __ZENTRIX__",
                  "prog.prg", 2}));

TEST(Errors, HeaderFileNamesAreShownWithTheirPath) {
    // The table above compares the file of errors raised inside headers with
    // the header's path below the data folder.
    Preprocessor pp(bareOptions());
    try {
        pp.processLine("#include \"malo.ch\"", "prog.prg", 1);
        FAIL();
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.located(), (kData / "inc1/malo.ch").string() +
                                   "(3): Directiva del preprocesador desconocida: #defino");
    }
    EXPECT_TRUE(pp.isDefined("BIEN"));  // what came before the bad line stays
}

TEST(State, ResetGoesBackToTheStart) {
    PreprocessorOptions options = bareOptions();
    options.defines = {{"__FIVESCRIPT__", ""}};
    Preprocessor pp(options);
    run(pp, {"#define OTRO 1", "#xcommand HOLA => Hola()", "#ifdef NADA"});
    pp.reset();
    EXPECT_TRUE(pp.isDefined("__FIVESCRIPT__"));
    EXPECT_FALSE(pp.isDefined("OTRO"));
    EXPECT_EQ(pp.ruleCount(), 0u);
    EXPECT_EQ(pp.conditionalDepth(), 0);
    EXPECT_EQ(pp.processLine("HOLA"), "HOLA");
}

TEST(State, ARuleIsNotAppliedToWhatItWroteItself) {
    Preprocessor pp(bareOptions());
    EXPECT_EQ(run(pp, {"#xcommand SHOW <x> => Show( <x> )", "#xtranslate Pon( <x> ) => Pon( <x>, 0 )",
                       "#define CUENTA CUENTA + 1", "SHOW 1", "n := Pon( 2 )", "m := CUENTA"}),
              (std::vector<std::string>{"Show( 1 )", "n := Pon( 2, 0 )", "m := CUENTA + 1"}));
}

TEST(State, StdoutMessagesAreKept) {
    Preprocessor pp(bareOptions());
    run(pp, {"#stdout compilando", "#ifdef NADA", "#stdout oculto", "#endif"});
    EXPECT_EQ(pp.messages(), (std::vector<std::string>{"compilando"}));
}

}  // namespace
}  // namespace zx::xbase::pp
