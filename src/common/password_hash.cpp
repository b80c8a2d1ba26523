#include "common/password_hash.h"

#include <sodium.h>

#include "common/text_scrambler.h"
#include "platform/shared_library.h"

namespace zx::common {

namespace {

// libsodium, opened the first time a password is hashed or checked against
// a hash.
struct Sodium {
    platform::SharedLibrary library{ZX_SONAME_SODIUM, "las contraseñas"};
    ZX_LIBRARY_FUNCTION(library, sodium_init);
    ZX_LIBRARY_FUNCTION(library, crypto_pwhash_str);
    ZX_LIBRARY_FUNCTION(library, crypto_pwhash_str_verify);
    ZX_LIBRARY_FUNCTION(library, crypto_pwhash_str_needs_rehash);
    bool ready = sodium_init() >= 0;
};

// The library when it could be opened and initialised; null otherwise (a
// password then never matches and no hash is made).
const Sodium* sodium() noexcept {
    try {
        const Sodium& s = platform::loadedOnce<Sodium>();
        return s.ready ? &s : nullptr;
    } catch (const platform::LibraryError&) {
        return nullptr;
    }
}

std::string_view trimEnd(std::string_view s) noexcept {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Equal texts, compared in a time that does not depend on where they differ
// (no library needed: a plain password is checked without loading one).
bool sameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    const volatile char* pa = a.data();
    const volatile char* pb = b.data();
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(pa[i] ^ pb[i]);
    return diff == 0;
}

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::optional<std::string> hashPassword(std::string_view password) {
    const Sodium* s = sodium();
    if (!s) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (s->crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0) return std::nullopt;
    return std::string(out);
}

bool isPasswordHash(std::string_view stored) noexcept { return stored.starts_with("$argon2"); }

PasswordCheck checkPassword(std::string_view stored, bool scrambled, std::string_view typed) {
    PasswordCheck r;
    const std::string_view kept = trimEnd(stored);
    if (isPasswordHash(kept)) {
        const Sodium* s = typed.empty() ? nullptr : sodium();
        if (!s) return r;
        const std::string hash(kept);
        r.accepted = s->crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
        r.rehash = r.accepted && s->crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) != 0;
        return r;
    }
    std::string plain = scrambled ? scrambleText(kept, false) : std::string(kept);
    r.accepted = sameText(trimEnd(plain), trimEnd(typed));
    r.rehash = r.accepted && !trimEnd(typed).empty();  // an empty password has no hash that would match it
    wipeText(plain);
    return r;
}

void wipeText(std::string& text) noexcept {
    // Written through a volatile pointer, so the stores are not left out.
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace zx::common
