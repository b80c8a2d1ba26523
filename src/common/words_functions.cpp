// Amounts in words under their script names: ENLETRAS and NTOSTR.
#include <algorithm>

#include "common/common_functions.h"
#include "common/words_amount.h"
#include "xbase/args.h"
#include "xbase/registry.h"

namespace zx::common {

using xbase::Args;
using xbase::Value;

namespace {

constexpr int kWordsArg = 4015;
constexpr long long kDefaultWidth = 90;

// ENLETRAS(nAmount, [nWidth], [lCents])
void fnEnletras(Args& a) {
    if (!a.isNumber(1)) return a.argError(kWordsArg);
    const long long width = std::clamp<long long>(a.integer(2, kDefaultWidth), 0, 0xFFFF);
    std::optional<std::string> words = amountInWords(a.num(1), width, a.logical(3, true));
    if (!words) return a.argError(kWordsArg);
    a.ret(Value(*words));
}

// NTOSTR(nAmount): ENLETRAS with its defaults.
void fnNtostr(Args& a) {
    if (!a.isNumber(1)) return a.argError(kWordsArg);
    std::optional<std::string> words = amountInWords(a.num(1), kDefaultWidth, true);
    if (!words) return a.argError(kWordsArg);
    a.ret(Value(*words));
}

}  // namespace

void registerWordsFunctions(xbase::Registry& reg) {
    reg.add("ENLETRAS", &fnEnletras);
    reg.add("NTOSTR", &fnNtostr);
}

}  // namespace zx::common
