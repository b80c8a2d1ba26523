/*
 * Drives GetEditor key by key and checks what it shows and what it holds. Each table row builds an
 * editor, focuses it, plays its keys and compares the buffer and the edited value, then, where the
 * row asks, the caret and the display left after the focus goes. Focus must come before the keys,
 * because an unfocused editor ignores them. The separate tests cover what a row cannot express,
 * such as refused dates, scrolling, range deletion and changes of value or picture.
 */
#include "kit/get_editor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "edit_values.h"
#include "kit/virtual_key.h"
#include "platform/codec.h"

namespace zx::kit {
namespace {

using test::C;
using test::D;
using test::describe;
using test::kNoDate;
using test::N;
using test::sameValue;
using xbase::Value;

// Plays keys as the window delivers them: "{L}" Left, "{R}" Right, "{H}"
// Home, "{E}" End, "{DEL}" Delete, "{INS}" Insert (KeyDown); "{BS}"
// Backspace, "{^Y}" Ctrl+Y, "{^U}" Ctrl+U and every other character
// (KeyChar). Written in UTF-8, typed as Windows-1252.
void play(GetEditor& get, const std::string& utf8) {
    // Converting first makes one byte one character: ñ is two bytes in UTF-8 and would otherwise
    // arrive as two keys.
    const std::string keys = platform::utf8ToCp1252(utf8);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') {
            // The cast keeps accented letters positive where char is signed: ñ is 0xF1, which
            // would widen to -15.
            get.keyChar(static_cast<unsigned char>(keys[i]));
            continue;
        }
        // Each brace needs its partner, and a literal { cannot be typed. In "{DEL}" at i = 0,
        // close is 4 and substr(1, 3) yields DEL.
        const auto close = keys.find('}', i);
        const std::string name = keys.substr(i + 1, close - i - 1);
        i = close;
        if (name == "L") get.keyDown(vk::kLeft);
        else if (name == "R") get.keyDown(vk::kRight);
        else if (name == "H") get.keyDown(vk::kHome);
        else if (name == "E") get.keyDown(vk::kEnd);
        else if (name == "DEL") get.keyDown(vk::kDelete);
        else if (name == "INS") get.keyDown(vk::kInsert);
        else if (name == "BS") get.keyChar(8);
        else if (name == "^Y") get.keyChar(25);
        else if (name == "^U") get.keyChar(21);
        else throw std::invalid_argument("unknown key " + name);
    }
}

// Rows are filled by position, so the field order is part of the table. The defaults let a row
// stop early; one that sets the format must also spell out pos and display.
struct GetCase {
    const char* name;
    Value value;
    const char* picture;
    const char* keys;
    const char* buffer;  // while focused
    Value expected;
    int pos = -1;                    // caret after the keys; -1: not checked
    const char* display = nullptr;   // after the focus leaves; null: not checked
    DateFormat format = {};
};

class GetTable : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetTable, TypingGivesBufferAndValue) {
    const GetCase& c = GetParam();
    GetEditor get(c.value, platform::utf8ToCp1252(c.picture), c.format);
    get.setFocus();
    play(get, c.keys);
    EXPECT_EQ(get.buffer(), platform::utf8ToCp1252(c.buffer)) << c.name;
    EXPECT_TRUE(sameValue(get.editedValue(), c.expected))
        << c.name << ": " << describe(get.editedValue()) << " instead of " << describe(c.expected);
    if (c.pos >= 0) {
        EXPECT_EQ(get.pos(), c.pos) << c.name;
    }
    // Tests the pointer, not the text: "" is a real expectation, used by the empty text row. This
    // block must stay last, since killFocus swaps the edit buffer for the display.
    if (c.display) {
        get.killFocus();
        EXPECT_EQ(get.buffer(), platform::utf8ToCp1252(c.display)) << c.name;
        EXPECT_TRUE(sameValue(get.value(), c.expected)) << c.name;
    }
}

// D takes year, month, day. A two-digit year is placed by the epoch: 24 becomes 2024 from 1950, as
// 1924 lies before it. In a number the integer digits close up against the decimal point once it
// is typed: 1234.5 in 999,999.99 gives "  1,234.5 ", while 12 alone stays at the left. With @R the
// literals stay out of the value: 123456 shows as 123-456 and is stored without the dash.
const GetCase kCases[] = {
    // Dates.
    {"date typed whole", kNoDate, "", "01022024", "01/02/2024", D(2024, 2, 1), 10, "01/02/2024"},
    {"date without century", kNoDate, "", "010224", "01/02/24", D(1924, 2, 1), 8, "01/02/24",
     DateFormat{"dd/mm/yyyy", false}},
    {"date without century from epoch 1950", kNoDate, "", "010224", "01/02/24", D(2024, 2, 1), 8, nullptr,
     DateFormat{"dd/mm/yyyy", false, 1950}},
    {"date typed over", D(2024, 2, 1), "", "15", "15/02/2024", D(2024, 2, 15), 3},
    {"date caret skips separators", D(2024, 2, 1), "", "{R}{R}{R}3", "01/03/2024", D(2024, 3, 1), 6},
    {"date only takes digits", kNoDate, "", "a1", "1 /  /    ", kNoDate, 1},
    {"date partly typed keeps the old value", kNoDate, "", "0102", "01/02/    ", kNoDate, 6},
    {"date of another layout", kNoDate, "", "20240201", "2024-02-01", D(2024, 2, 1), 10, nullptr,
     DateFormat{"yyyy-mm-dd"}},
    // Numbers.
    {"number with thousands and decimals", N(0), "999,999.99", "1234.5", "  1,234.5 ", N(1234.5), 9, "  1,234.50"},
    {"number filled to the last place", N(0), "999,999.99", "12345678", "123,456.78", N(123456.78), 10,
     "123,456.78"},
    {"number typed negative", N(0), "999,999.99", "-12.5", "    -12.5 ", N(-12.5), 9, "    -12.50"},
    {"number: first key replaces", N(1234.5), "999,999.99", "7", "7      .  ", N(7), 1, "      7.00"},
    {"number: first decimal key replaces", N(1234.5), "999,999.99", ".75", "       .75", N(0.75), 10,
     "      0.75"},
    {"number edited at its end", N(1234.5), "999,999.99", "{E}{BS}7", "  1,234.57", N(1234.57), 10},
    {"number typed over after a move", N(1234.5), "999,999.99", "{R}{R}9", "  9,234.50", N(9234.5), 4},
    {"number too big for the picture kept when left alone", N(1234567), "999,999.99", "{R}", "*******.**",
     N(1234567), 1, "***,***.**"},
    {"extra decimals kept when left alone", N(1.256, 10, 3), "9.99", "{R}{L}", "1.26", N(1.256, 10, 3), 0, "1.26"},
    {"number refuses letters", N(0, 5, 0), "", "a7", "7    ", N(7, 5, 0), 1, "    7"},
    {"number: plus drops the sign", N(-12.5), "999,999.99", "{R}+", "     12.50", N(12.5)},
    {"number: minus only before the digits", N(0), "999,999.99", "12-", "12     .  ", N(12), 2},
    {"number European", N(0), "@E 999,999.99", "1234,5", "  1.234,5 ", N(1234.5), 9, "  1.234,50"},
    {"number European takes the point too", N(0), "@E 999,999.99", "1234.5", "  1.234,5 ", N(1234.5)},
    {"number blank when zero", N(0, 6, 2), "@Z 999.99", "", "   .  ", N(0, 6, 2), 0, "      "},
    {"number blank when zero typed", N(0, 6, 2), "@Z 999.99", "5", "5  .  ", N(5, 6, 2), 1, "  5.00"},
    {"number edits plain, shows DB", N(0, 7, 2), "@X 9999.99", "-3.5", "  -3.5 ", N(-3.5, 7, 2), 6, "   3.50 DB"},
    {"number delete closes the integer part", N(1234.5), "999,999.99", "{R}{R}{DEL}", "  2,34 .50", N(234.5)},
    // Texts.
    {"upper case", C("          "), "@!", "abc ñ", "ABC Ñ     ", C("ABC Ñ     "), 5},
    {"@R template", C("      "), "@R 999-999", "123456", "123-456", C("123456"), 7, "123-456"},
    {"template literal stored without @R", C("       "), "999-999", "123456", "123-456", C("123-456"), 7},
    {"@R refuses letters in digit places", C("      "), "@R 999-999", "12a3", "123-   ", C("123   "), 4},
    {"backspace over a literal", C("123456"), "@R 999-999", "{H}{R}{R}{R}{BS}", "12 -456", C("12 456"), 2},
    {"backspace at the end", C("123456"), "@R 999-999", "{E}{BS}", "123-45 ", C("12345 "), 6},
    {"overstrike", C("ABC  "), "", "X", "XBC  ", C("XBC  "), 1},
    {"insert", C("ABC  "), "", "{INS}X", "XABC ", C("XABC "), 1},
    {"insert refused when the run is full", C("ABCDE"), "", "{INS}X", "ABCDE", C("ABCDE"), 0},
    {"insert stays inside its run", C("12 456"), "@R 999-999", "{INS}9", "912-456", C("912456"), 1},
    {"delete closes the run", C("ABCDE"), "", "{DEL}", "BCDE ", C("BCDE "), 0},
    {"Ctrl+Y clears to the end", C("ABCDE"), "", "{R}{R}{^Y}", "AB   ", C("AB   "), 2},
    {"Ctrl+U undoes", C("ABCDE"), "", "XY{^U}", "ABCDE", C("ABCDE"), 0},
    {"@K clears on the first key", C("HOLA      "), "@K", "X", "X         ", C("X         "), 1},
    {"@K not after a move", C("HOLA      "), "@K", "{R}X", "HXLA      ", C("HXLA      "), 2},
    {"without @K the first key overwrites", C("HOLA      "), "", "X", "XOLA      ", C("XOLA      "), 1},
    {"A and 9 places", C("    "), "AA99", "a1b2", "ab2 ", C("ab2 "), 3},
    {"N places", C("  "), "NN", "-a", "a ", C("a "), 1},
    {"! places", C("   "), "!!!", "abc", "ABC", C("ABC"), 3},
    {"# places", C("   "), "###", "-1 ", "-1 ", C("-1 "), 3},
    {"letters only", C("   "), "@A", "a1b", "ab ", C("ab "), 2},
    {"accented letters are letters", C("   "), "@A", "ñÁ1", "ñÁ ", C("ñÁ "), 2},
    {"End goes after the last character", C("AB   "), "", "{E}X", "ABX  ", C("ABX  "), 3},
    {"Home", C("ABC"), "", "{E}{H}Z", "ZBC", C("ZBC"), 1},
    {"Left at the start stays", C("AB"), "", "{L}{L}X", "XB", C("XB"), 1},
    {"typing past the end is refused", C("AB"), "", "XYZ", "XY", C("XY"), 2},
    {"empty text takes nothing", C(""), "", "ab", "", C(""), 0, ""},
    {"short template keeps the rest of the value", C("ABCDEF"), "XXX", "xy", "xyC", C("xyCDEF"), 2},
    // Logicals.
    {"logical yes", Value(false), "", "s", "T", Value(true), 1, "T"},
    {"logical with Y template", Value(true), "Y", "n", "N", Value(false), 1, "N"},
    {"logical refuses other keys", Value(false), "", "x", "F", Value(false), 0},
    {"memo stays a memo", Value::memo("abc"), "", "X", "Xbc", Value::memo("Xbc"), 1, "Xbc"},
};

// Each row runs as its own test, numbered by its place in the table; its name appears only in
// failure messages.
INSTANTIATE_TEST_SUITE_P(Typing, GetTable, ::testing::ValuesIn(kCases));

TEST(GetEditor, ImpossibleDatesAreBadAndNotAssigned) {
    // Ctrl+Y after 0102 wipes the year and leaves day and month alone, 31022024 is 31 February,
    // and 01132024 has month 13.
    for (const char* keys : {"0102{^Y}", "31022024", "01132024"}) {
        GetEditor get(D(2020, 5, 5), "");
        get.setFocus();
        play(get, keys);
        EXPECT_TRUE(get.badDate()) << keys;
        // A refused assign leaves the old value, from which killFocus then rebuilds the display;
        // the bad text is dropped.
        EXPECT_FALSE(get.assign()) << keys;
        EXPECT_TRUE(sameValue(get.value(), D(2020, 5, 5))) << keys;
        get.killFocus();
        EXPECT_EQ(get.buffer(), "05/05/2020") << keys;
    }
    GetEditor blank(D(2020, 5, 5), "");
    blank.setFocus();
    // Ctrl+Y at the first place empties the whole date, and that counts as a blank date rather
    // than a bad one, so it can be assigned.
    play(blank, "{^Y}");
    EXPECT_FALSE(blank.badDate());
    EXPECT_TRUE(blank.assign());
    EXPECT_TRUE(sameValue(blank.value(), kNoDate));
}

TEST(GetEditor, WithoutFocusTheDisplayShowsAndKeysAreIgnored) {
    // The parentheses of @( belong to the display only and take an eleventh position; the edit
    // buffer has the ten of the template.
    GetEditor get(N(-1234.5), "@( 999,999.99");
    EXPECT_FALSE(get.hasFocus());
    EXPECT_EQ(get.buffer(), "( 1,234.50)");
    EXPECT_FALSE(get.keyChar('7'));
    EXPECT_FALSE(get.keyDown(vk::kLeft));
    get.setFocus();
    EXPECT_EQ(get.buffer(), " -1,234.50");  // edited with a plain sign
    get.killFocus();
    EXPECT_EQ(get.buffer(), "( 1,234.50)");
}

TEST(GetEditor, ScrollWindowFollowsTheCaret) {
    GetEditor get(C("ABCDEFGHIJ"), "@S5");
    get.setFocus();
    EXPECT_EQ(get.visibleWidth(), 5);
    EXPECT_EQ(get.visibleText(), "ABCDE");
    play(get, "{E}");
    EXPECT_EQ(get.pos(), 10);
    // The offset stops at 10 - 5 = 5, where the last five characters fill the window, even though
    // the caret stands just past them.
    EXPECT_EQ(get.scrollOffset(), 5);
    EXPECT_EQ(get.visibleText(), "FGHIJ");
    play(get, "{H}");
    EXPECT_EQ(get.scrollOffset(), 0);
    for (int i = 0; i < 6; ++i) play(get, "{R}");
    // The window moves just enough to keep the caret in it: at position 6 the offset is 6 - 5 + 1
    // = 2, so G is the last character shown.
    EXPECT_EQ(get.scrollOffset(), 2);
    EXPECT_EQ(get.visibleText(), "CDEFG");
    GetEditor wide(C("AB"), "@S30");
    EXPECT_EQ(wide.visibleWidth(), 2);
}

TEST(GetEditor, ClicksSelectionsAndFlags) {
    GetEditor get(C("123456"), "@R 999-999");
    get.setFocus();
    EXPECT_FALSE(get.changed());
    get.setPos(3);  // on the literal: the next place
    EXPECT_EQ(get.pos(), 4);
    get.setPos(99);
    EXPECT_EQ(get.pos(), 7);
    // The end is exclusive and each run closes on its own: positions 1 to 4 go, and 56 moves left
    // without crossing the dash.
    get.deleteRange(1, 5);  // "23" and "4"
    EXPECT_EQ(get.buffer(), "1  -56 ");
    EXPECT_EQ(get.pos(), 1);
    EXPECT_TRUE(get.changed());
    // Returns how many characters were accepted: x is refused without stopping the rest, so 9 and
    // 8 fill the two blanks.
    EXPECT_EQ(get.typeText("9x8"), 2);
    EXPECT_EQ(get.buffer(), "198-56 ");

    play(get, "{E}");
    EXPECT_FALSE(get.typedOut());
    // End stops after the last character, at 6, which does not count as typed out; pressing Right
    // beyond the end does.
    play(get, "{R}{R}{R}");
    EXPECT_TRUE(get.typedOut());
    EXPECT_TRUE(get.keyDown(vk::kInsert));
    EXPECT_TRUE(get.insertMode());
    EXPECT_FALSE(get.keyDown(vk::kInsert, false, true));  // Shift+Insert pastes: not the engine's
    // False hands the key back: F2, Enter and Tab are for the caller to handle.
    EXPECT_FALSE(get.keyDown(vk::kF2));
    EXPECT_FALSE(get.keyChar(13));
    EXPECT_FALSE(get.keyChar(9));
}

TEST(GetEditor, SetValueWhileEditingAndPictureChanges) {
    GetEditor get(N(5, 6, 2), "999.99");
    get.setFocus();
    play(get, "{R}");
    // A new value during the edit redraws the buffer but keeps the caret where {R} put it, and
    // killFocus must not bring the old 5 back.
    get.setValue(N(12.25, 6, 2));
    EXPECT_EQ(get.buffer(), " 12.25");
    EXPECT_EQ(get.pos(), 1);
    get.killFocus();
    EXPECT_TRUE(sameValue(get.value(), N(12.25, 6, 2)));
    get.setPicture("@E 999.99");
    EXPECT_EQ(get.buffer(), " 12,25");
    get.setPicture("@!");
    get.setValue(C("texto"));
    EXPECT_EQ(get.buffer(), "TEXTO");
}

TEST(GetEditor, NumbersWithoutWidthTakeTheTemplatesLayout) {
    // A number with length and decimals of 0 takes them from the picture: 99.9 is four characters
    // with one decimal, hence N(3.5, 4, 1).
    GetEditor get(N(0, 0, 0), "99.9");
    get.setFocus();
    play(get, "3.5");
    EXPECT_TRUE(sameValue(get.editedValue(), N(3.5, 4, 1))) << describe(get.editedValue());
}

}  // namespace
}  // namespace zx::kit
