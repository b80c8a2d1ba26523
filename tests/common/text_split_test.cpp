#include <gtest/gtest.h>

#include "common/text_split.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using testing::Case;
using testing::CommonTest;

std::string joined(std::string_view text, std::string_view separator) {
    std::string out;
    for (std::string_view f : vectorFields(text, separator)) out += "<" + std::string(f) + ">";
    return out;
}

TEST(VectorFields, PlainAndBracketSeparators) {
    struct Row {
        const char* text;
        const char* separator;
        const char* fields;
    } rows[] = {
        {"a,b,c", ",", "<a><b><c>"},
        {"a,,b", ",", "<a><><b>"},           // an empty field in the middle stays
        {"a,b,", ",", "<a><b>"},             // a trailing separator gives no last field
        {",a", ",", "<><a>"},
        {"", ",", ""},                       // an empty text: no field
        {"abc", ",", "<abc>"},
        {"a, b", ", ", "<a>< b>"},           // one character of a longer separator is skipped
        {"a;b;c", ";", "<a><b><c>"},
        {"a,b],[c", ",", "<a,b><c>"},        // the bracket group keeps the commas before it
        {"a,[b],[c]", ",", "<a,[b><c]>"},    // found first, wherever it stands
        {"a],[b,c", ",", "<a><b><c>"},       // once no group is left, commas cut
        {"x],[y],[z", ",", "<x><y><z>"},
        {"1],[Uno, dos],[One, two", ",", "<1><Uno, dos><One>< two>"},
        {"a|b", "", "<a|b>"},                // an empty separator never matches
    };
    for (const Row& r : rows) EXPECT_EQ(joined(r.text, r.separator), r.fields) << r.text;
}

class SplitFunctionsTest : public CommonTest {};

TEST_F(SplitFunctionsTest, VectorAndStrToArray) {
    const Case cases[] = {
        {"_VECTOR('a,,b')", "{C:a,C:,C:b}"},
        {"_VECTOR('a,b,')", "{C:a,C:b}"},
        {"_VECTOR('')", "{}"},
        {"_VECTOR('a;b', ';')", "{C:a,C:b}"},
        {"_VECTOR('a, b', ', ')", "{C:a,C: b}"},
        {"_VECTOR('a,b', NIL)", "{C:a,C:b}"},
        {"_VECTOR({1, 2})", "{N:1,N:2}"},       // a list comes back unchanged
        {"_VECTOR(12)", "E:1/4010/_VECTOR"},    // anything else is a clear error
        {"STRTOARRAY('a,b')", "{C:a,C:b}"},
        {"STRTOARRAY('a' + CHR(13) + CHR(10) + 'b,c' + CHR(13) + CHR(10), CHR(13) + CHR(10))", "{C:a,C:b,C:c}"},
        {"STRTOARRAY('a|b', '|')", "{C:a,C:b}"},
    };
    expectCases(cases);
}

}  // namespace
}  // namespace zx::common
