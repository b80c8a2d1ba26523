#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

// The same expression under SET EXACT OFF and ON.
TEST(Comparison, ExactOffAndOn) {
    struct Case {
        const char* expr;
        const char* off;
        const char* on;
    };
    const Case cases[] = {
        {R"("abc" = "ab")", ".T.", ".F."},    // OFF: the right side is a prefix
        {R"("ab" = "abc")", ".F.", ".F."},
        {R"("abc" = "")", ".T.", ".F."},      // OFF: an empty right side matches all
        {R"("" = "abc")", ".F.", ".F."},
        {R"("" = "")", ".T.", ".T."},
        {R"("abc" = "abc  ")", ".F.", ".T."}, // ON: trailing blanks do not count
        {R"("abc  " = "abc")", ".T.", ".T."},
        {R"("abc" == "abc  ")", ".F.", ".F."},// == is always exact, byte for byte
        {R"("abc" == "abc")", ".T.", ".T."},
        {R"("abc" == "ab")", ".F.", ".F."},
        {R"("abc" != "ab")", ".F.", ".T."},
        {R"("abc" <> "ab")", ".F.", ".T."},
        {R"("abc" # "ab")", ".F.", ".T."},
        {R"("abc" >= "ab")", ".T.", ".T."},
        {R"("abc" > "ab")", ".F.", ".T."},
        {R"("ab" < "abc")", ".T.", ".T."},
        {R"("abc" <= "ab")", ".T.", ".F."},
        {R"("abc" < "abd")", ".T.", ".T."},
        {R"("B" > "a")", ".F.", ".F."},       // byte order: upper case first
        {R"("á" > "z")", ".T.", ".T."},       // Windows-1252 byte order
        {R"("ab " < "ab")", ".F.", ".F."},
        {"1 = 1.0", ".T.", ".T."},
        {"2 > 10", ".F.", ".F."},
        {"NIL == NIL", ".T.", ".T."},
        {"NIL = NIL", ".T.", ".T."},
        {"1 == NIL", ".F.", ".F."},
        {R"("a" = NIL)", ".F.", ".F."},
        {R"(NIL != "a")", ".T.", ".T."},
        {".T. > .F.", ".T.", ".T."},
        {".F. = .F.", ".T.", ".T."},
        {R"("a" $ "cat")", ".T.", ".T."},
        {R"("" $ "abc")", ".F.", ".F."},
        {R"("A" $ "cat")", ".F.", ".F."},
        {R"("at" $ {"cat", "at"})", ".T.", ".T."},
        {R"("a" $ {"a" => 1})", ".T.", ".T."},
        {"{1,2} == {1,2}", ".F.", ".F."},     // different arrays
        {"(a1 := {1}, a1 == a1)", ".T.", ".T."},
    };
    for (const Case& c : cases) {
        Vm vm;
        EXPECT_EQ(testing::show(vm, c.expr), std::string("L\t") + c.off) << c.expr << " (EXACT OFF)";
        vm.settings().set(setid::Exact, Value(true));
        EXPECT_EQ(testing::show(vm, c.expr), std::string("L\t") + c.on) << c.expr << " (EXACT ON)";
    }
}

TEST(Comparison, MismatchedTypesRaiseArgumentErrors) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {R"("a" = 1)", "E\t1|1071|Argumento erróneo|="},
        {R"("a" == 1)", "E\t1|1070|Argumento erróneo|=="},
        {R"("a" != 1)", "E\t1|1072|Argumento erróneo|<>"},
        {R"(1 < "a")", "E\t1|1073|Argumento erróneo|<"},
        {"NIL < 1", "E\t1|1073|Argumento erróneo|<"},
        {"{} <= {}", "E\t1|1074|Argumento erróneo|<="},
        {".T. > 1", "E\t1|1075|Argumento erróneo|>"},
        {"1 >= .T.", "E\t1|1076|Argumento erróneo|>="},
        {"1 $ 2", "E\t1|1109|Argumento erróneo|$"},
    };
    for (const Case& c : cases) {
        Vm vm;
        EXPECT_EQ(testing::show(vm, c.expr), c.shown) << c.expr;
    }
}

TEST(Comparison, HelpersForTheLibrary) {
    EXPECT_EQ(compareText("abc", "ab", false), 0);
    EXPECT_LT(compareText("ab", "abc", false), 0);
    EXPECT_EQ(compareText("ab  ", "ab", true), 0);
    EXPECT_GT(compareText("abc", "ab", true), 0);
    EXPECT_LT(compareForSort(Value("ab"), Value("abc")), 0);
    EXPECT_LT(compareForSort(Value(2), Value(10)), 0);
    EXPECT_GT(compareForSort(Value(2), Value("a")), 0);  // different types by type letter: C before N
    EXPECT_TRUE(valuesEqual(Value("abc"), Value("ab"), false, false));
    EXPECT_FALSE(valuesEqual(Value("abc"), Value("ab"), true, false));
    EXPECT_FALSE(valuesEqual(Value(1), Value("1"), false, false));
}

}  // namespace
}  // namespace zx::xbase
