#include "common/password_hash.h"

#include <sodium.h>

#include "common/text_scrambler.h"

namespace zx::common {

namespace {

bool sodiumReady() noexcept {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trimEnd(std::string_view s) noexcept {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Equal texts, compared in a time that does not depend on where they differ.
bool sameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::optional<std::string> hashPassword(std::string_view password) {
    if (!sodiumReady()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0) return std::nullopt;
    return std::string(out);
}

bool isPasswordHash(std::string_view stored) noexcept { return stored.starts_with("$argon2"); }

PasswordCheck checkPassword(std::string_view stored, bool scrambled, std::string_view typed) {
    PasswordCheck r;
    const std::string_view kept = trimEnd(stored);
    if (isPasswordHash(kept)) {
        if (typed.empty() || !sodiumReady()) return r;
        const std::string hash(kept);
        r.accepted = crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
        r.rehash = r.accepted && crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) != 0;
        return r;
    }
    std::string plain = scrambled ? scrambleText(kept, false) : std::string(kept);
    r.accepted = sameText(trimEnd(plain), trimEnd(typed));
    r.rehash = r.accepted && !trimEnd(typed).empty();  // an empty password has no hash that would match it
    wipeText(plain);
    return r;
}

void wipeText(std::string& text) noexcept {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace zx::common
