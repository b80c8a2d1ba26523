// Environment functions: INKEY GETENV NETNAME OS VERSION HB_OSNEWLINE.
#include <cstdlib>

#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibMisc : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZX_LIB_MISC_TEST", "valor añadido", 1);
        ::unsetenv("ZX_LIB_MISC_NONE");
    }
    void TearDown() override { ::unsetenv("ZX_LIB_MISC_TEST"); }
    Vm vm;
};

TEST_F(LibMisc, Environment) {
    const Case cases[] = {
        {"INKEY()", "N:0"},
        {"INKEY(5)", "N:0"},
        {"GETENV('ZX_LIB_MISC_TEST')", "C:valor añadido"},  // UTF-8 outside, Windows-1252 inside
        {"LEN(GETENV('ZX_LIB_MISC_TEST'))", "N:13"},
        {"GETENV('ZX_LIB_MISC_NONE')", "C:"},
        {"GETENV('ZX_LIB_MISC_NONE', 'def')", "C:def"},
        {"GETENV('')", "C:"},
        {"GETENV(NIL)", "C:"},
        {"HB_OSNEWLINE() == CHR(13) + CHR(10)", "L:.T."},
        {"LEFT(OS(), 5)", "C:Linux"},
        {"EMPTY(NETNAME())", "L:.F."},
        {"EMPTY(VERSION())", "L:.F."},
    };
    expectCases(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
