// The value an edit field works on: text, number, date or logical.
//
// Numbers keep the width and decimals they were created with (as xBase
// numbers do), which give a field without a picture its layout. Dates are
// Julian day numbers, 0 for the empty date.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zx::kit {

struct NumberValue {
    double value = 0;
    int width = 0;     // whole length with sign and point; 0 when not known
    int decimals = 0;
    bool operator==(const NumberValue&) const = default;
};

struct DateValue {
    std::int32_t julian = 0;
    bool empty() const { return julian == 0; }
    bool operator==(const DateValue&) const = default;
};

using EditValue = std::variant<std::string, NumberValue, DateValue, bool>;

// 'C', 'N', 'D' or 'L'.
char valueType(const EditValue& value);

// A readable form for messages and tests: "ABC", 1234.50, 2024-02-01, .T.
std::string describeValue(const EditValue& value);

}  // namespace zx::kit
