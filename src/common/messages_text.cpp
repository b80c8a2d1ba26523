#include "common/messages_text.h"

#include <cmath>

#include "common/convert_value.h"
#include "common/text_split.h"
#include "common/text_trim.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/hash.h"
#include "xbase/number.h"

namespace zx::common {

using xbase::Kind;
using xbase::Value;

bool isEmptyValue(const Value& v) noexcept {
    switch (v.kind()) {
        case Kind::Nil: return true;
        case Kind::Logical: return !v.logical();
        case Kind::Number: return v.num() == 0.0;
        case Kind::Date: return v.julian() == 0;
        case Kind::Text:
        case Kind::Memo:
            for (char c : v.text())
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
            return true;
        case Kind::Array: return v.array().empty();
        case Kind::Hash: return v.hash().size() == 0;
        default: return false;
    }
}

std::string valueText(xbase::Vm& vm, const Value& v) {
    const Value text = convertValue(vm, v, "C");
    if (text.isText()) return std::string(text.text());
    return displayText(vm, text);
}

std::string lstrText(double n) {
    const int decimals = (std::isfinite(n) && n != std::trunc(n)) ? 2 : 0;
    return std::string(trimBoth(xbase::formatNumber(n, 16, decimals)));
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
    const xbase::ErrorView e(error);
    std::string out;
    if (e.osCode() != 0) out = "(DOS Error " + std::to_string(e.osCode()) + ") ";
    else out = e.severity() > 1 ? "Error " : "Warning ";
    out += e.subSystem().empty() ? std::string_view("???") : e.subSystem();
    out += e.subCode() != 0 ? "/" + std::to_string(e.subCode()) : std::string("/???");
    if (!e.description().empty()) {
        out += "  ";
        out += e.description();
    }
    if (!e.fileName().empty()) {
        out += ": ";
        out += e.fileName();
    } else if (!e.operation().empty()) {
        out += ": ";
        out += e.operation();
    }
    return out;
}

}  // namespace zx::common
