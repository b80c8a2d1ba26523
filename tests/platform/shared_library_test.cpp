#include "platform/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/codec.h"

namespace zx::platform {
namespace {

// zlib stands in for the libraries the program opens on first use: its
// header is at hand and the test links it, so the very same library is
// found by soname.
struct Zlib {
    SharedLibrary library{ZX_TEST_ZLIB_SONAME, "la compresión"};
    ZX_LIBRARY_FUNCTION(library, zlibVersion);
    ZX_LIBRARY_FUNCTION(library, crc32);
};

TEST(SharedLibraryTest, FunctionsOfTheTableAreTheLibrarysOwn) {
    const Zlib& z = loadedOnce<Zlib>();
    EXPECT_EQ(&loadedOnce<Zlib>(), &z);  // opened once
    EXPECT_STREQ(z.zlibVersion(), ::zlibVersion());
    const unsigned char text[] = "Zentrix";
    EXPECT_EQ(z.crc32(0, text, 7), ::crc32(0, text, 7));
}

TEST(SharedLibraryTest, MissingLibraryOrFunctionGivesASpanishError) {
    struct Case {
        const char* soname;
        const char* function;
        std::string expected;
    };
    const Case cases[] = {
        {"libzx-no-existe.so.9", nullptr,
         "No se puede cargar la biblioteca libzx-no-existe.so.9, necesaria para la compresión: "},
        {ZX_TEST_ZLIB_SONAME, "zx_no_existe",
         std::string("La biblioteca ") + ZX_TEST_ZLIB_SONAME +
             " (necesaria para la compresión) no tiene la función zx_no_existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        try {
            SharedLibrary library(c.soname, "la compresión");
            ASSERT_NE(c.function, nullptr) << "the library should not open";
            library.address(c.function);
            FAIL() << "no error";
        } catch (const LibraryError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, utf8ToCp1252(c.expected).size()), utf8ToCp1252(c.expected));
        }
    }
}

TEST(SharedLibraryTest, AFailedTableIsTriedAgain) {
    struct Missing {
        SharedLibrary library{"libzx-no-existe.so.9", "una prueba"};
    };
    EXPECT_THROW(loadedOnce<Missing>(), LibraryError);
    EXPECT_THROW(loadedOnce<Missing>(), LibraryError);
}

TEST(SharedLibraryTest, MovedHandleKeepsTheLibraryOpen) {
    SharedLibrary first(ZX_TEST_ZLIB_SONAME, "la compresión");
    SharedLibrary second = std::move(first);
    EXPECT_NE(second.address("zlibVersion"), nullptr);
    EXPECT_EQ(second.soname(), ZX_TEST_ZLIB_SONAME);
}

}  // namespace
}  // namespace zx::platform
