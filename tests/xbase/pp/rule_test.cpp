// #command / #translate rules: every match marker, every result marker,
// optional clauses, repeating groups, keyword comparison and re-scanning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbase/pp/preprocessor.h"
#include "xbase/pp/rule.h"

namespace zx::xbase::pp {
namespace {

Preprocessor bare() {
    PreprocessorOptions options;
    options.standardRules = false;
    return Preprocessor(std::move(options));
}

struct RuleCase {
    const char* name;
    std::vector<const char*> directives;
    const char* input;
    const char* expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, ExpandsAsExpected) {
    const RuleCase& c = GetParam();
    Preprocessor pp = bare();
    int line = 0;
    for (const char* d : c.directives) EXPECT_EQ(pp.processLine(d, "t.prg", ++line), "") << d;
    EXPECT_EQ(pp.processLine(c.input, "t.prg", ++line), c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    MatchMarkers, RuleTable,
    ::testing::Values(
        RuleCase{"RegularTakesAWholeExpression", {"#xcommand SHOW <x> => ShowIt( <x> )"},
                 "SHOW a + f(1, 2)[3]:nVal * -b", "ShowIt( a + f(1, 2)[3]:nVal * -b )"},
        RuleCase{"RegularStopsAtTheNextKeyword", {"#xcommand PUT <x> INTO <y> => <y> := <x>"},
                 "PUT a + 1 INTO b", "b := a + 1"},
        RuleCase{"RegularStopsAtAComma", {"#xcommand PAIR <a>, <b> => P( <b>, <a> )"}, "PAIR f(1,2), {3,4}",
                 "P( {3,4}, f(1,2) )"},
        RuleCase{"RegularTakesAliasesAndSends", {"#xcommand SHOW <x> => ShowIt( <x> )"},
                 "SHOW cli->nombre + o:Nombre() + (cli)->(RecNo())", "ShowIt( cli->nombre + o:Nombre() + (cli)->(RecNo()) )"},
        RuleCase{"RegularTakesBlocksAndArrays", {"#xcommand SHOW <x> => ShowIt( <x> )"},
                 "SHOW {|a| a + 1}:Eval( {1, 2} )", "ShowIt( {|a| a + 1}:Eval( {1, 2} ) )"},
        RuleCase{"ListTakesEveryElement", {"#xcommand LIST <x,...> => L( <x> )"}, "LIST a, b + 1, f(c, d)",
                 "L( a, b + 1, f(c, d) )"},
        RuleCase{"RestrictedTakesOneOfItsWords", {"#xcommand SWITCH <x: ON, OFF> => S( <\"x\"> )"}, "SWITCH off",
                 "S( \"off\" )"},
        RuleCase{"RestrictedTakesAMacro", {"#xcommand SWITCH <x: ON, OFF, &> => S( <(x)> )"}, "SWITCH &cValor",
                 "S( cValor )"},
        RuleCase{"RestrictedWordsOfSeveralTokens", {"#xcommand MOVE <d: TO TOP, TO END> => M( #<d> )"},
                 "MOVE TO END", "M( \"TO END\" )"},
        RuleCase{"WildTakesTheRest", {"#xcommand NOTE <*x*> => N( #<x> )"}, "NOTE algo, (raro) ; sin \"fin\"",
                 "N( \"algo, (raro)\" ) ; sin \"fin\""},
        RuleCase{"WildMayTakeNothing", {"#xcommand NOTE <*x*> => N( #<x> )"}, "NOTE", "N( \"\" )"},
        RuleCase{"ExtendedTakesANameWithPath", {"#xcommand OPEN <(f)> => O( <(f)> )"}, "OPEN c:\\datos\\Cli.dbf",
                 "O( \"c:\\datos\\Cli.dbf\" )"},
        RuleCase{"ExtendedTakesAnExpressionInBrackets", {"#xcommand OPEN <(f)> => O( <(f)> )"},
                 "OPEN (cRuta + \".dbf\")", "O( (cRuta + \".dbf\") )"},
        RuleCase{"MinimalTakesOneName", {"#xcommand VAR <!v!> [AS <t>] => V( <v>, <\"t\"> )"}, "VAR nTotal AS N",
                 "V( nTotal, \"N\" )"}));

INSTANTIATE_TEST_SUITE_P(
    ResultMarkers, RuleTable,
    ::testing::Values(
        RuleCase{"DumbStringifyOfAList", {"#xcommand D <x,...> => F( #<x> )"}, "D a, b", "F( \"a, b\" )"},
        RuleCase{"DumbStringifyOfNothing", {"#xcommand D [<x>] => F( #<x> )"}, "D", "F( \"\" )"},
        RuleCase{"NormalStringifyEachElement", {"#xcommand N <x,...> => F( <\"x\"> )"}, "N a, b+1, \"q\"",
                 "F( \"a\", \"b+1\", '\"q\"' )"},
        RuleCase{"NormalStringifyOfNothing", {"#xcommand N [<x>] => F( <\"x\"> )"}, "N", "F()"},
        RuleCase{"SmartStringifyOfAName", {"#xcommand S <(x)> => F( <(x)> )"}, "S cli.dbf", "F( \"cli.dbf\" )"},
        RuleCase{"SmartStringifyKeepsBrackets", {"#xcommand S <(x)> => F( <(x)> )"}, "S (cVar)", "F( (cVar) )"},
        RuleCase{"SmartStringifyOfAMacro", {"#xcommand S <(x)> => F( <(x)> )"}, "S &cVar", "F( cVar )"},
        RuleCase{"SmartStringifyOfAMacroWithText", {"#xcommand S <(x)> => F( <(x)> )"}, "S &cDir.datos",
                 "F( cDir + \"datos\" )"},
        RuleCase{"SmartStringifyKeepsALiteral", {"#xcommand S <(x)> => F( <(x)> )"}, "S \"cli\"", "F( \"cli\" )"},
        RuleCase{"SmartStringifyOfAList", {"#xcommand S <x,...> => F( <(x)> )"}, "S a, (b), &c", "F( \"a\", (b), c )"},
        RuleCase{"BlockifyEachElement", {"#xcommand B <x,...> => F( <{x}> )"}, "B a + 1, b", "F( {|| a + 1 }, {|| b } )"},
        RuleCase{"LogifyMatched", {"#xcommand L [<x: YES>] => F( <.x.> )"}, "L YES", "F( .T. )"},
        RuleCase{"LogifyNotMatched", {"#xcommand L [<x: YES>] => F( <.x.> )"}, "L", "F( .F. )"},
        RuleCase{"QuotesAvoidTheTextsOwnQuotes", {"#xcommand D <*x*> => F( #<x> )"}, "D \"a\" + 'b' + [c]",
                 "F( (\"\" + '\"' + \"a\" + '\"' + \" + 'b' + [c]\") )"},
        RuleCase{"RegularOfNothingWritesNothing", {"#xcommand R [<x>] => F( 1, <x> )"}, "R", "F( 1, )"}));

INSTANTIATE_TEST_SUITE_P(
    OptionalClauses, RuleTable,
    ::testing::Values(
        RuleCase{"ClausesInAnyOrder", {"#xcommand OPT [A <a>] [B <b>] [C] => F( <a>, <b> )"}, "OPT B 2 A 1",
                 "F( 1, 2 )"},
        RuleCase{"ClausesLeftOut", {"#xcommand OPT [A <a>] [B <b>] [C] => F( <a>, <b> )"}, "OPT C", "F( , )"},
        RuleCase{"NestedClauses", {"#xcommand N <x> [, <y> [, <z>]] => F( <x>[, <y>[, <z>]] )"}, "N 1, 2",
                 "F( 1, 2 )"},
        RuleCase{"NestedClausesAllThere", {"#xcommand N <x> [, <y> [, <z>]] => F( <x>[, <y>[, <z>]] )"},
                 "N 1, 2, 3", "F( 1, 2, 3 )"},
        RuleCase{"RepeatingGroup", {"#xcommand REP <f1> WITH <x1> [, <fN> WITH <xN>] => <f1> := <x1>[; <fN> := <xN>]"},
                 "REP a WITH 1, b WITH 2, c WITH f(3, 4)", "a := 1; b := 2; c := f(3, 4)"},
        RuleCase{"RepeatingGroupWithASingleValue", {"#xcommand ST <v> TO <a> [, <b>] => <a> := [<b> := ] <v>"},
                 "ST 0 TO x, y, z", "x := y := z := 0"},
        RuleCase{"GroupWithNothingMatchedIsLeftOut",
                 {"#xcommand G <x> [FOR <f>] [<d: DESC>] => [C( <\"f\">, <.d.> ) ;] Gen( <x> )"}, "G k", "Gen( k )"},
        RuleCase{"GroupWrittenWhenAnyMarkerMatched",
                 {"#xcommand G <x> [FOR <f>] [<d: DESC>] => [C( <\"f\">, <.d.> ) ;] Gen( <x> )"}, "G k DESC",
                 "C( , .T. ) ; Gen( k )"},
        RuleCase{"OptionalKeywordNotTakenAsExpression",
                 {"#xcommand SK [<n>] [ALIAS <a>] => S( <n>, <a> )"}, "SK ALIAS cli", "S( , cli )"}));

INSTANTIATE_TEST_SUITE_P(
    KeywordsAndRescan, RuleTable,
    ::testing::Values(
        RuleCase{"CommandKeywordsWithoutCase", {"#command APPEND BLANK => dbAppend()"}, "append Blank", "dbAppend()"},
        RuleCase{"CommandKeywordsAbbreviatedToFour", {"#command APPEND BLANK => dbAppend()"}, "APPE BLAN",
                 "dbAppend()"},
        RuleCase{"ThreeLettersAreNoAbbreviation", {"#command APPEND BLANK => dbAppend()"}, "APP BLANK",
                 "APP BLANK"},
        RuleCase{"XCommandNeedsWholeWords", {"#xcommand APPEND BLANK => dbAppend()"}, "APPE BLAN", "APPE BLAN"},
        RuleCase{"TranslateAnywhereInTheLine", {"#xtranslate DOBLE( <x> ) => ( (<x>) * 2 )"},
                 "n := DOBLE( 3 ) + 1", "n := ( (3) * 2 ) + 1"},
        RuleCase{"TranslateAbbreviated", {"#translate CUADRADO( <x> ) => ( <x> ^ 2 )"}, "n := cuad( 3 )",
                 "n := ( 3 ^ 2 )"},
        RuleCase{"NestedTranslations", {"#xtranslate DOBLE( <x> ) => ( (<x>) * 2 )"},
                 "n := DOBLE( DOBLE( 1 ) )", "n := ( (( (1) * 2 )) * 2 )"},
        RuleCase{"CommandResultIsScannedAgain",
                 {"#xcommand CLEAN => WIPE ALL", "#xcommand WIPE ALL => Wipe( .T. )"}, "CLEAN", "Wipe( .T. )"},
        RuleCase{"CommandUsingATranslation",
                 {"#xtranslate ~<x> => Tilde( <x> )", "#xcommand SHOW <x> => ShowIt( <x> )"}, "SHOW ~a",
                 "ShowIt( Tilde( a ) )"},
        RuleCase{"DefinesInsideResults", {"#define LIMIT 99", "#xcommand CAP <x> => Min( <x>, LIMIT )"}, "CAP n",
                 "Min( n, 99 )"},
        RuleCase{"LaterRulesWin", {"#xcommand GO <x> => First( <x> )", "#xcommand GO <x> => Second( <x> )"},
                 "GO 1", "Second( 1 )"},
        RuleCase{"EachStatementOfALine", {"#xcommand GO <x> => dbGoto( <x> )"}, "GO 1 ; x := 2; GO 3",
                 "dbGoto( 1 ) ; x := 2; dbGoto( 3 )"},
        RuleCase{"EscapedCharactersAreLiterals", {"#xcommand LESS <x> \\< <y> => Lt( <x>, <y> )"}, "LESS a + 1 < b",
                 "Lt( a + 1, b )"},
        RuleCase{"ACommandWordUsedAsAVariable", {"#xcommand CLOSE [<a>] => Close( <a> )"}, "close := .T.",
                 "close := .T."},
        RuleCase{"ACommandWordCalledAsAFunction", {"#xcommand CLOSE ALL => CloseAll()"}, "Close( 1 )",
                 "Close( 1 )"}));

TEST(RuleParser, ReadsMarkersAndClauses) {
    const Rule rule = parseRule("USE <(db)> [ALIAS <a>] [<new: NEW>] => Use( <(db)>, <(a)>, <.new.> )",
                                RuleKind::Command, false);
    ASSERT_EQ(rule.slotNames, (std::vector<std::string>{"db", "a", "new"}));
    ASSERT_EQ(rule.pattern.size(), 4u);
    EXPECT_EQ(rule.pattern[0].type, MatchItem::Type::Literal);
    EXPECT_EQ(rule.pattern[1].marker, MatchMarker::Extended);
    EXPECT_EQ(rule.pattern[2].type, MatchItem::Type::Optional);
    EXPECT_EQ(rule.pattern[3].children[0].marker, MatchMarker::Restricted);
    // <db> may be followed by either clause's first word.
    std::vector<std::string> follow;
    for (const Token& t : rule.pattern[1].follow) follow.push_back(t.text);
    EXPECT_EQ(follow, (std::vector<std::string>{"ALIAS", "NEW"}));
}

TEST(RuleParser, KeywordComparison) {
    EXPECT_TRUE(keywordMatches("repl", "REPLACE", false));
    EXPECT_TRUE(keywordMatches("REPLACE", "replace", true));
    EXPECT_FALSE(keywordMatches("rep", "REPLACE", false));
    EXPECT_FALSE(keywordMatches("repl", "REPLACE", true));
    EXPECT_FALSE(keywordMatches("REPLACES", "REPLACE", false));
    EXPECT_TRUE(keywordMatches("go", "GO", false));
}

}  // namespace
}  // namespace zx::xbase::pp
