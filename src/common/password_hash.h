// User passwords as the user table keeps them. New passwords are stored as
// salted hashes (libsodium's password hashing, Argon2id, the library opened
// the first time a hash is made or checked); rows written
// before keep their password plain, or scrambled with ENCRIPT when the row
// is marked so, and are still read. A row's password is a hash when its
// text begins with "$argon2".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx::common {

// The salted hash of a password; nothing when the library cannot make one.
std::optional<std::string> hashPassword(std::string_view password);

bool isPasswordHash(std::string_view stored) noexcept;

struct PasswordCheck {
    bool accepted = false;
    // The stored form should be written again as a hash of today's
    // strength (an old plain or scrambled row, or a weaker hash).
    bool rehash = false;
};

// Whether the typed password is the stored one: a hash is verified; an old
// row compares its text (unscrambled when `scrambled`), blanks at the end
// left out. An empty typed password never matches a hash.
PasswordCheck checkPassword(std::string_view stored, bool scrambled, std::string_view typed);

// Overwrites a text that held a secret.
void wipeText(std::string& text) noexcept;

}  // namespace zx::common
