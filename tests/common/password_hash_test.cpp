// The stored forms of user passwords: salted hashes, and the plain and
// scrambled texts of older rows.
#include <gtest/gtest.h>

#include <string>

#include "common/password_hash.h"
#include "common/text_scrambler.h"

namespace zx::common {
namespace {

TEST(PasswordHash, AHashIsSaltedAndVerifies) {
    const auto first = hashPassword("clave 1");
    const auto second = hashPassword("clave 1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);  // each with its own salt
    EXPECT_TRUE(isPasswordHash(*first));
    EXPECT_LE(first->size(), 100u);  // fits OPE_CLAVE
    EXPECT_EQ(first->find("clave"), std::string::npos);
}

TEST(PasswordHash, EveryStoredKindIsChecked) {
    const std::string hash = *hashPassword("Clave-9");
    struct Case {
        std::string stored;
        bool scrambled;
        const char* typed;
        bool accepted, rehash;
    };
    const Case cases[] = {
        {"Clave-9", false, "Clave-9", true, true},
        {"Clave-9   ", false, "Clave-9", true, true},  // a CHAR column's blanks
        {"Clave-9", false, "clave-9", false, false},
        {"Clave-9", false, "", false, false},
        {"", false, "", true, false},                    // an old row without a password stays so
        {scrambleText("Clave-9", true), true, "Clave-9", true, true},
        {scrambleText("Clave-9", true), false, "Clave-9", false, false},
        {hash, false, "Clave-9", true, false},
        {hash, true, "Clave-9", true, false},            // a hash is never unscrambled
        {hash, false, "Clave-8", false, false},
        {hash, false, "", false, false},
    };
    for (const Case& c : cases) {
        const PasswordCheck r = checkPassword(c.stored, c.scrambled, c.typed);
        EXPECT_EQ(r.accepted, c.accepted) << c.stored << " / " << c.typed;
        EXPECT_EQ(r.rehash, c.rehash) << c.stored << " / " << c.typed;
    }
}

TEST(PasswordHash, WipedTextsAreEmpty) {
    std::string secret = "Clave-9";
    wipeText(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace zx::common
