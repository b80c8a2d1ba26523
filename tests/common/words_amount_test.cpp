#include <gtest/gtest.h>

#include "common/words_amount.h"
#include "text_test_support.h"

namespace zx::common {
namespace {

using testing::CommonTest;

class WordsTest : public CommonTest {};

TEST_F(WordsTest, AmountsInWords) {
    struct Row {
        const char* amount;
        const char* words;  // ENLETRAS(amount, 0, .F.)
    } rows[] = {
        {"0", ""},
        {"1", "UNO"},
        {"15", "QUINCE"},
        {"20", "VEINTE"},
        {"21", "VEINTIUNO"},
        {"45", "CUARENTA Y CINCO"},
        {"100", "CIEN "},
        {"101", "CIENTO UNO"},
        {"999", "NOVECIENTOS NOVENTA Y NUEVE"},
        {"1000", "UN MIL "},
        {"1521.30", "UN MIL QUINIENTOS VEINTIUNO"},
        {"21000", "VEINTIUN MIL "},
        {"31001", "TREINTA Y UN MIL UNO"},
        {"100000", "CIEN  MIL "},
        {"121000", "CIENTO VEINTIUN MIL "},
        {"1000000", "UN MILLON "},
        {"1001000", "UN MILLON UN MIL "},
        {"2000001", "DOS MILLONES UNO"},
        {"21000000", "VEINTIUN MILLONES "},
        {"121500000", "CIENTO VEINTIUN MILLONES QUINIENTOS  MIL "},
        {"-21", "VEINTIUNO"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(eval(std::string("ENLETRAS(") + r.amount + ", 0, .F.)"), std::string("C:") + r.words) << r.amount;
}

TEST_F(WordsTest, CentsAndWidth) {
    const std::string cheque = "UN MIL QUINIENTOS VEINTIUNO CON 30/100";
    EXPECT_EQ(eval("ENLETRAS(1521.30)"), "C:" + cheque + std::string(90 - cheque.size(), ' '));
    EXPECT_EQ(eval("NTOSTR(1521.30)"), "C:" + cheque + std::string(90 - cheque.size(), ' '));
    EXPECT_EQ(eval("ENLETRAS(21000, 10)"), "C:VEINTIUN MIL  CON 00/100");  // longer than the width: not cut
    EXPECT_EQ(eval("ENLETRAS(0.999, 0)"), "C:UNO CON 00/100");           // cents rounded into the units
    EXPECT_EQ(eval("ENLETRAS(12.05, 0)"), "C:DOCE CON 05/100");
    EXPECT_EQ(eval("ENLETRAS('12')"), "E:1/4015/ENLETRAS");
    EXPECT_EQ(eval("ENLETRAS(10 ^ 16)"), "E:1/4015/ENLETRAS");
}

TEST(NumberWords, LargeAmounts) {
    EXPECT_EQ(numberWords(999999999999ULL),
              "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
              "NOVECIENTOS NOVENTA Y NUEVE");
    EXPECT_EQ(numberWords(1001000000ULL), "UN MIL UN MILLONES ");
}

}  // namespace
}  // namespace zx::common
