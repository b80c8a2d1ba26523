// The definition reader: keys, values, comments, logical values, line ends.
#include <gtest/gtest.h>

#include "grid/list_definition.h"

namespace zx::grid {
namespace {

TEST(ListDefinition, KeysAndValuesAsWritten) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // Ten lines, the seventh blank and the last without a line end, so a reader that drops
        // either one fails the count below. " table := ZXCLI" has blanks on both sides of its key.
        const std::string text = std::string("TITLE:=Clientes // la lista") + eol + " table := ZXCLI" + eol +
                                 "LOGICO1:=.t." + eol + "LOGICO2:=.T.x" + eol + "LOGICO3:=T" + eol +
                                 "TITLE:=Otro" + eol + eol + "SOLO" + eol + "A:=uno:=dos" + eol +
                                 "COL01_DATA:=oCursor:X[1]";
        const ListDefinition d = ListDefinition::parse(text);
        struct Case {
            const char* key;
            std::optional<std::string> value;
        };
        // Keys match in any case and without the blanks around them, while a value keeps its
        // leading blank. A second ":=" ends the value, so "A:=uno:=dos" gives "uno".
        const Case cases[] = {
            {"TITLE", "Clientes "},  // the comment cut, the blank before it kept; the first line wins
            {"Table", " ZXCLI"},
            {"missing", std::nullopt},
            {"SOLO", ""},
            {"A", "uno"},
            {"col01_data", "oCursor:X[1]"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(d.value(c.key), c.value);
        }
        // True needs the dotted form in either case: ".T.x" still counts with text behind it, a
        // bare "T" does not.
        EXPECT_TRUE(d.logical("LOGICO1"));
        EXPECT_TRUE(d.logical("LOGICO2"));
        EXPECT_FALSE(d.logical("LOGICO3"));
        EXPECT_FALSE(d.logical("MISSING"));
        // The second argument answers only for a key that is absent.
        EXPECT_TRUE(d.logical("MISSING", true));
        EXPECT_EQ(d.lines().size(), 10u);
        EXPECT_EQ(d.lines()[6].key, "");  // a blank line
        // bracketLine joins key and value without the ":=" between them.
        EXPECT_EQ(d.lines()[9].bracketLine, "COL01_DATAoCursor:X[1]");
        for (const DefinitionLine& l : d.lines()) EXPECT_EQ(l.value.find('\r'), std::string::npos);
    }
}

}  // namespace
}  // namespace zx::grid
