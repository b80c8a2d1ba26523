#include "common/words_amount.h"

#include <cmath>

#include "xbase/number.h"

namespace zx::common {

namespace {

constexpr const char* kUnits[] = {"", "UNO", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
constexpr const char* kTenToTwenty[] = {"DIEZ", "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS",
                                        "DIECISIETE", "DIECIOCHO", "DIECINUEVE", "VEINTE"};
constexpr const char* kTens[] = {"", "", "", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA",
                                 "NOVENTA"};
constexpr const char* kHundreds[] = {"", "CIENTO", "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS", "QUINIENTOS",
                                     "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

constexpr std::uint64_t kThousand = 1000;
constexpr std::uint64_t kMillion = 1000000;
constexpr double kLimit = 1e15;

// Before MIL and MILLON(ES) a final UNO is said UN.
std::string beforeMil(std::string words) {
    if (words.size() >= 3 && words.compare(words.size() - 3, 3, "UNO") == 0) words.pop_back();
    return words;
}

}  // namespace

std::string numberWords(std::uint64_t n) {
    if (n < 10) return kUnits[n];
    if (n <= 20) return kTenToTwenty[n - 10];
    if (n < 30) return std::string("VEINTI") + kUnits[n % 10];
    if (n < 100) return std::string(kTens[n / 10]) + (n % 10 != 0 ? std::string(" Y ") + kUnits[n % 10] : "");
    if (n < kThousand) {
        const char* hundreds = n == 100 ? "CIEN" : kHundreds[n / 100];
        return std::string(hundreds) + " " + numberWords(n % 100);
    }
    if (n < 100 * kThousand) {
        const std::uint64_t thousands = n / kThousand;
        const std::string head = thousands == 1 ? "UN MIL" : beforeMil(numberWords(thousands)) + " MIL";
        return head + " " + numberWords(n % kThousand);
    }
    if (n < kMillion) return beforeMil(numberWords(n / kThousand)) + " MIL " + numberWords(n % kThousand);
    const std::uint64_t millions = n / kMillion;
    const std::string head = millions == 1 ? "UN MILLON" : beforeMil(numberWords(millions)) + " MILLONES";
    return head + " " + numberWords(n % kMillion);
}

std::optional<std::string> amountInWords(double amount, long long width, bool cents) {
    if (!std::isfinite(amount) || std::fabs(amount) >= kLimit) return std::nullopt;
    const auto total = static_cast<std::uint64_t>(std::llround(xbase::roundHalfAway(std::fabs(amount), 2) * 100.0));
    std::string s = numberWords(total / 100);
    if (cents) {
        const auto c = static_cast<unsigned>(total % 100);
        s += " CON ";
        s += static_cast<char>('0' + c / 10);
        s += static_cast<char>('0' + c % 10);
        s += "/100";
    }
    if (width > 0 && static_cast<std::uint64_t>(width) > s.size() && width <= 0xFFFF)
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

}  // namespace zx::common
