#include "common/messages_text.h"

#include <cmath>

#include "common/convert_value.h"
#include "common/text_split.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "platform/text_helpers.h"

namespace zx::common {

using xbase::Kind;
using platform::trimBoth;
using xbase::Value;

std::string valueText(xbase::Vm& vm, const Value& v) {
    const Value text = convertValue(vm, v, "C");
    if (text.isText()) return std::string(text.text());
    return displayText(vm, text);
}

std::string lstrText(double n, int width, int decimals) {
    if (decimals < 0) decimals = (std::isfinite(n) && n != std::trunc(n)) ? 2 : 0;
    return std::string(trimBoth(xbase::formatNumber(n, width, decimals)));
}

std::vector<std::string> splitNames(std::string_view text) {
    std::vector<std::string> names;
    for (const std::string_view field : vectorFields(text, ",")) {
        const std::string_view name = trimBoth(field);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::string errorMessage(const Value& error) {
    if (!xbase::isErrorObject(error)) return {};
    return xbase::ErrorView(error).headline("Warning ");
}

}  // namespace zx::common
