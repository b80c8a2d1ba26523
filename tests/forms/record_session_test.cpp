// The save's database side without a server: failures classed, codes
// compared, the modify's UPDATE over the loaded values, the counters' keys.
#include <gtest/gtest.h>

#include "forms/core/record_session.h"

namespace zx::forms::core {
namespace {

TEST(RecordSessionTest, FailuresAreClassed) {
    struct Case {
        unsigned code;
        const char* text;
        SaveFailure kind;
    };
    // Rows with an empty text test the code alone, and rows with code 0 test the message alone, so
    // neither route can hide a failure in the other. Code 0 with no text means nothing failed,
    // while an unlisted error such as 1452 must still come out as Other.
    const Case cases[] = {
        {1213, "", SaveFailure::Retry},
        {1205, "", SaveFailure::Retry},
        {0, "Deadlock found when trying to get lock; try restarting transaction", SaveFailure::Retry},
        {0, "Lock wait timeout exceeded; try restarting transaction", SaveFailure::Retry},
        {1062, "", SaveFailure::Duplicate},
        {0, "Duplicate entry '000002' for key 'PRIMARY'", SaveFailure::Duplicate},
        {2006, "", SaveFailure::Lost},
        {2013, "", SaveFailure::Lost},
        {0, "MySQL server has gone away", SaveFailure::Lost},
        {1452, "Cannot add or update a child row: a foreign key constraint fails", SaveFailure::Other},
        {0, "", SaveFailure::None},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyFailure(c.code, c.text), c.kind) << c.code << " " << c.text;
}

TEST(RecordSessionTest, CodesComparedByTheirNumber) {
    EXPECT_TRUE(codeAfter("000010", "000009"));
    // Compared as plain text "10" would sort before "9", so this holds only if the digits count as
    // a number.
    EXPECT_TRUE(codeAfter("10", "9"));
    EXPECT_TRUE(codeAfter("  10", "000009"));
    EXPECT_FALSE(codeAfter("000009", "10"));
    // The order is strict: a code does not come after itself.
    EXPECT_FALSE(codeAfter("000010", "000010"));
    EXPECT_TRUE(codeAfter("AB10", "AB09"));
}

TEST(RecordSessionTest, CounterKeysAreBounded) {
    EXPECT_EQ(counterKey("CLIENTES", "CLI_CODIGO", ""), "CLIENTES.CLI_CODIGO");
    // The condition loses its outer blanks and follows the field after one space.
    EXPECT_EQ(counterKey("DOCUMENTOS", "DOC_NUMERO", " DOC_TIPO='F' "), "DOCUMENTOS.DOC_NUMERO DOC_TIPO='F'");
    const std::string longCondition(400, 'x');
    // The conditions differ only in their 401st character, so merely cutting the key at 250 would
    // make both equal.
    const std::string a = counterKey("T", "F", longCondition), b = counterKey("T", "F", longCondition + "y");
    EXPECT_LE(a.size(), 250u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zx::forms::core
