#include "kit/transform.h"

#include "kit/field_layout.h"

namespace zx::kit {

namespace {

std::string numberDisplay(const FieldLayout& layout, double value) {
    const Picture& p = layout.picture;
    if (p.blankWhenZero && readNumber(layout, numberText(layout, value)) == 0)
        return std::string(layout.size(), ' ');
    const bool negative = value < 0 && readNumber(layout, numberText(layout, value)) != 0;
    std::string out;
    if (negative && p.parentheses) {
        out = numberText(layout, value, '(') + ")";
    } else if (negative && p.debit) {
        out = numberText(layout, -value) + " DB";
    } else {
        out = numberText(layout, value);
        if (p.credit && value > 0) out += " CR";
    }
    if (p.leftJustify) {
        const auto first = out.find_first_not_of(' ');
        if (first != std::string::npos && first > 0) out = out.substr(first) + std::string(first, ' ');
    }
    return out;
}

}  // namespace

std::string transformValue(const EditValue& value, const Picture& picture, const DateFormat& dateFormat) {
    const FieldLayout layout = layoutFor(value, picture, dateFormat);
    switch (layout.type) {
        case 'C': return textBuffer(layout, std::get<std::string>(value));
        case 'N': return numberDisplay(layout, std::get<NumberValue>(value).value);
        case 'D': return dateFormat.format(std::get<DateValue>(value).julian);
        default: return logicalText(layout, std::get<bool>(value));
    }
}

std::string transformValue(const EditValue& value, std::string_view picture, const DateFormat& dateFormat) {
    return transformValue(value, parsePicture(picture), dateFormat);
}

}  // namespace zx::kit
