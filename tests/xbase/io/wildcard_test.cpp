#include "xbase/io/wildcard.h"

#include <gtest/gtest.h>

#include "platform/codec.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;

TEST(Wildcard, MasksAsWindowsReadsThem) {
    struct Case {
        std::string_view mask, name;
        bool matches;
    } cases[] = {
        {"*.*", "ARCHIVO.TXT", true},
        {"*.*", "SINPUNTO", true},
        {"*", "x.y.z", true},
        {"*.TXT", "nota.txt", true},
        {"*.TXT", "nota.txt.bak", false},
        {"*.TXT", "NOTA.TX", false},
        {"NOTA.*", "nota", true},
        {"NOTA.*", "nota.dbf", true},
        {"NOTA.*", "notas.dbf", false},
        {"*.", "SINPUNTO", true},
        {"*.", "CON.PUNTO", false},
        {"?.DBF", "A.dbf", true},
        {"?.DBF", "AB.dbf", false},
        {"ZX*.KWS", "zxmenu.kws", true},
        {"ZX*MENU*.KWS", "ZXMAINMENU1.KWS", true},
        {"ZX*MENU*.KWS", "ZXMAIN.KWS", false},
        {"ARCHIVO.TXT", "archivo.txt", true},
        {"ARCHIVO.TXT", "archivo.txtx", false},
        {"", "x", false},
        {"AÑO*.TXT"_w, "año2024.txt"_w, true},
        {"ÁRBOL.DBF"_w, "árbol.dbf"_w, true},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " ~ " + std::string(c.name));
        EXPECT_EQ(maskMatches(c.mask, c.name), c.matches);
    }
}

TEST(Wildcard, HasWildcards) {
    EXPECT_TRUE(hasWildcards("*.TXT"));
    EXPECT_TRUE(hasWildcards("A?.TXT"));
    EXPECT_FALSE(hasWildcards("TEMP\\A.TXT"));
}

}  // namespace
}  // namespace zx::xbase::io
