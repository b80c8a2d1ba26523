#include <gtest/gtest.h>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

TEST_F(VmTest, SetNumbersAndTheStartState) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"SET(1)", "L\t.F."},                     // EXACT OFF
        {"SET(3)", "N\t2"},                       // DECIMALS 2
        {"SET(4)", "C\tdd/mm/yyyy"},              // DATE FORMAT
        {"SET(5)", "N\t1900"},                    // EPOCH
        {"SET(8)", "L\t.T."},                     // EXCLUSIVE
        {"SET(9)", "L\t.F."},                     // SOFTSEEK
        {"SET(11)", "L\t.F."},                    // DELETED
        {"SET(200)", "L\t.T."},                   // CENTURY
        {"SET(1, .T.)", "L\t.F."},                // answers the previous value
        {"SET(1)", "L\t.T."},
        {"\"abc\" = \"ab\"", "L\t.F."},
        {"SET(1, 'OFF')", "L\t.T."},
        {"SET(1)", "L\t.F."},
        {"SET(1, 5)", "L\t.F."},                  // a wrong type is ignored
        {"SET(1)", "L\t.F."},
        {"SET(3, 4)", "N\t2"},
        {"10/4", "N\t2.5000"},
        {"SET(3, 2)", "N\t4"},
        {"SET(4, 'mm/dd/yy')", "C\tdd/mm/yyyy"},
        {"SET(200)", "L\t.F."},                   // the format decides CENTURY
        {"__SETCENTURY(.T.)", "L\t.F."},
        {"SET(4)", "C\tmm/dd/yyyy"},
        {"__SETCENTURY('OFF')", "L\t.T."},
        {"SET(4)", "C\tmm/dd/yy"},
        {"SET(5, 1950)", "N\t1900"},
        {"SET(6, 'C:\\DATOS')", "U\tNIL"},        // other settings keep any value
        {"SET(6)", "C\tC:\\DATOS"},
        {"SET(999)", "U\tNIL"},
        {"SET('x')", "U\tNIL"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
    EXPECT_EQ(vm.settings().epoch, 1950);
    EXPECT_EQ(vm.settings().decimals, 2);
}

}  // namespace
}  // namespace zx::xbase
