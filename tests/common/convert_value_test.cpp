/*
 * Runs script expressions through the conversion functions and compares a printed form of each
 * result, in which a leading letter gives the type (N number, C text, L logical, D date) and a
 * bare U stands for NIL. Most tests are a table of expression and expected text handed to
 * expectCases. A row can lean on a variable made by the row before it, so the order of the rows
 * matters. Tests that need a class, a settings object or a prompter set it up before the first
 * expression that uses it.
 */
#include <gtest/gtest.h>

#include "kit/scripted_prompter.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using namespace zx::platform::literals;
using testing::Case;
using testing::CommonTest;
using xbase::Value;

class ConvertTest : public CommonTest {};

// When both marks appear, the later one is the decimal mark: in '1.234.567,8' the comma comes
// last, so the points are dropped and 1234567.8 is left. Text without a number, empty text and NIL
// all give 0, so a caller cannot tell them from a real zero. The row comparing with -1000 checks
// the value itself and not just its printed form.
TEST_F(ConvertTest, TextsToNumbers) {
    const Case cases[] = {
        {"CTOO('1.234,56', 'N')", "N:1234.56"},
        {"CTOO('1234,56', 'N')", "N:1234.56"},
        {"CTOO('1,234.56', 'N')", "N:1234.56"},
        {"CTOO('1234.56', 'N')", "N:1234.56"},
        {"CTOO(' 12,5 ', 'N')", "N:12.5"},
        {"CTOO('-1.000,00', 'N')", "N:-1000.00"},
        {"CTOO('-1.000,00', 'N') == -1000", "L:.T."},
        {"CTOO('1.234.567,8', 'N')", "N:1234567.8"},
        {"CTOO('12-', 'N')", "N:-12"},        // a minus anywhere
        {"CTOO('abc', 'N')", "N:0"},
        {"CTOO('', 'N')", "N:0"},
        {"CTOO(NIL, 'N')", "N:0"},
        {"CTOO(7, 'N')", "N:7"},
    };
    expectCases(cases);
}

// A target type is a request, not a promise: 'X' asked for as a logical stays text, and .T. asked
// for as a number stays a logical. NIL gives the text NIL, but stays NIL when a logical is asked
// for. The two aSelf rows belong together in this order, as the second uses the list the first one
// made.
TEST_F(ConvertTest, ValuesToTextLogicalsAndDates) {
    const Case cases[] = {
        {"CTOO('')", "C: "},                   // an empty text becomes one blank
        {"CTOO('', 'C')", "C: "},
        {"CTOO('  ab  ', 'C')", "C:ab"},
        {"CTOO(NIL)", "C:NIL"},
        {"CTOO(NIL, 'L')", "U"},
        {"CTOO(.T.)", "C:.T."},
        {"CTOO(.F., 'C')", "C:.F."},
        {"CTOO(1234, 'C')", "C:1234"},
        {"CTOO(12.50, 'C')", "C:12.50"},
        {"CTOO(10 / 4, 'C')", "C:2.50"},
        {"CTOO(5.00, 'C')", "C:5"},            // a whole number shows no decimals
        {"CTOO(CTOD('15/03/2024'), 'C')", "C:15/03/2024"},
        {"LEN(CTOO({1, 'a'}, 'C'))", "N:6"},   // "1 a " + CR LF
        {"CTOO({1, 'a'}, 'C') == '1 a ' + CHR(13) + CHR(10)", "L:.T."},
        // a list holding itself shows the repeat instead of recursing for ever
        {"(aSelf := {1}, AAdd(aSelf, aSelf), CTOO(aSelf, 'C') == '1 { ... } ' + CHR(13) + CHR(10))", "L:.T."},
        {"(aSelf[2] := NIL, Len(aSelf))", "N:2"},  // the cycle broken again
        {"CTOO(1, 'L')", "L:.T."},
        {"CTOO(2, 'L')", "L:.F."},
        {"CTOO('T', 'L')", "L:.T."},
        {"CTOO(' SI ', 'L')", "L:.T."},
        {"CTOO('S', 'L')", "L:.T."},
        {"CTOO('Y', 'L')", "L:.T."},
        {"CTOO('.T.', 'L')", "L:.T."},
        {"CTOO('N', 'L')", "L:.F."},
        {"CTOO('NO', 'L')", "L:.F."},
        {"CTOO('F', 'L')", "L:.F."},
        {"CTOO('.F.', 'L')", "L:.F."},
        {"CTOO('X', 'L')", "C:X"},             // unknown: the text unchanged
        {"CTOO('15/03/2024', 'D')", "D:20240315"},
        {"CTOO('15/03/2024', 'F')", "D:20240315"},
        {"CTOO('', 'D')", "D:        "},
        {"CTOO(.T., 'N')", "L:.T."},           // nothing to convert: unchanged
    };
    expectCases(cases);
}

// The block ignores its argument and returns 1 January 2000, so a result of 20000101 for the text
// 15/03/2024 can come from nowhere but the block.
TEST_F(ConvertTest, DatesGoThroughTheSettingsBlock) {
    vm.registry().defineClass("TSettingsProbe").data("bFecha");
    // The object must be in oZx before the next line can set its bFecha, the one field the class
    // declares.
    vm.evalMacro("oZx := TSettingsProbe()");
    vm.evalMacro("oZx:bFecha := {|c| STOD('20000101')}");
    EXPECT_EQ(eval("CTOO('15/03/2024', 'D')"), "D:20000101");
}

// An object shows its cClassName when it has one, and otherwise its class name in upper case. Two
// results differ from CTOO and are easy to mix up: NIL gives an empty text here, and CTOLOG leaves
// the text 'S' as it is.
TEST_F(ConvertTest, DisplayTexts) {
    vm.registry().defineClass("TNamed").data("cClassName", Value("Cliente"));
    vm.registry().defineClass("TPlain");
    const Case cases[] = {
        {"TOTXT('abc')", "C:abc"},
        {"TOTXT(12.5)", "C:12.5"},
        {"TOTXT(3)", "C:3"},
        {"TOTXT(.T.)", "C:.T."},
        {"TOTXT(CTOD('01/02/2024'))", "C:01/02/2024"},
        {"TOTXT({|| 1})", "C:{|| ... }"},
        {"TOTXT({1})", "C:{ ... }"},
        {"TOTXT({=>})", "C:{=>}"},
        {"TOTXT(TNamed())", "C:Cliente"},
        {"TOTXT(TPlain())", "C:TPLAIN"},
        {"TOTXT(NIL)", "C:"},
        {"_C(5)", "C:5"},
        {"CCHR2DATA(' x ')", "C:x"},
        {"CTOLOG(1)", "L:.T."},
        {"CTOLOG(0)", "L:.F."},
        {"CTOLOG('S')", "C:S"},
    };
    expectCases(cases);
}

// Lengths count the blanks: ' 12 ' is four characters, so CTOZERO gives 0012, and CTOEMPTY turns
// 'abc' into three blanks. FILLZERO trims first, then pads on the left, and keeps the leftmost
// characters when the text is too long. ISALLALPHA is true for an empty text, so callers that need
// a letter must test for emptiness themselves.
TEST_F(ConvertTest, EmptiesZerosAndPoints) {
    const Case cases[] = {
        {"CTOEMPTY('abc')", "C:   "},
        {"CTOEMPTY('abc', 'C', 5)", "C:     "},
        {"CTOEMPTY(12)", "N:0"},
        {"CTOEMPTY('x', 'N')", "N:0"},
        {"CTOEMPTY(DATE())", "D:        "},
        {"CTOEMPTY(.T.)", "L:.F."},
        {"CTOZERO(' 12 ')", "C:0012"},
        {"CTOZERO(' 12', 5)", "C:00012"},
        {"CTOZERO('12')", "C:12"},             // no blanks around: unchanged
        {"CTOZERO(' 1a ')", "C: 1a "},
        {"CTOZERO('   ')", "C:   "},
        {"COMATOPUNTO('1.234,5')", "N:1234.5"},
        {"COMATOPUNTO('1.234,5', .F.)", "C:1234.5"},
        {"COMATOPUNTO('12')", "N:12"},
        {"COMATOPUNTO('12a')", "N:0"},         // neither mark nor all digits
        {"FILLZERO(42, 5)", "C:00042"},
        {"FILLZERO(' 42 ', 4)", "C:0042"},
        {"FILLZERO('123456', 3)", "C:123"},    // cut to the length
        {"FILLZERO(7)", "C:7"},
        {"SIN_CEROS(' 000120 ')", "C:120"},
        {"SIN_CEROS('000')", "C:"},
        {"SINPUNTERO(' cli.nombre ')", "C:nombre"},
        {"SINPUNTERO('nombre')", "C:nombre"},
        {"ISALLALPHA('Año')", "L:.T."},
        {"ISALLALPHA('')", "L:.T."},
        {"ISALLALPHA('a1')", "L:.F."},
        {"ISALLALPHA('a b')", "L:.F."},
    };
    expectCases(cases);
}

// ISTYPE compares the types of five arguments, with omitted ones counting as NIL. That is why four
// numbers fail while a single NIL passes. ZXMIN passes over a NIL and returns the other value.
TEST_F(ConvertTest, InListTypesAndMinimum) {
    const Case cases[] = {
        {"INLIST('ABCDEF', 'XX', 'CD')", "L:.T."},
        {"INLIST('ABCDEF', 'XX', 'YY')", "L:.F."},
        {"INLIST('ABCDEF', 'XX', 5, 'CD')", "L:.F."},  // the walk stops at a non-text
        {"INLIST('ABCDEF')", "L:.F."},
        {"ISTYPE(1, 2, 3, 4, 5)", "L:.T."},
        {"ISTYPE(1, 2, 3, 4)", "L:.F."},               // the omitted fifth is NIL
        {"ISTYPE('a', 'b', 'c', 'd', 5)", "L:.F."},
        {"ISTYPE(NIL)", "L:.T."},
        {"ZXMIN(3, 2)", "N:2"},
        {"ZXMIN(NIL, 2)", "N:2"},
        {"ZXMIN(3, NIL)", "N:3"},
        {"ZXMIN('b', 'a')", "C:a"},
    };
    expectCases(cases);
}

TEST_F(ConvertTest, InListWithoutATextSaysSo) {
    auto prompter = std::make_shared<kit::ScriptedPrompter>();
    // The scripted prompter has to be in place before the call, so that the message lands in its
    // transcript.
    kit::ScopedPrompter scope(prompter);
    EXPECT_EQ(eval("INLIST(5, 'a')"), "L:.F.");
    // This is an ASSERT because the next line reads element 0, which does not exist if no message
    // was shown.
    ASSERT_EQ(prompter->transcript().size(), 1u);
    EXPECT_EQ(prompter->transcript()[0].prompt.text, "Los Parámetros deben ser tipo Caracter"_w);
}

}  // namespace
}  // namespace zx::common
