#include "kit/edit_value.h"

#include <cstdio>

#include "kit/julian_date.h"

namespace zx::kit {

char valueType(const EditValue& value) {
    switch (value.index()) {
        case 0: return 'C';
        case 1: return 'N';
        case 2: return 'D';
        default: return 'L';
    }
}

std::string describeValue(const EditValue& value) {
    char buf[64];
    switch (value.index()) {
        case 0: return "\"" + std::get<std::string>(value) + "\"";
        case 1: {
            const auto& n = std::get<NumberValue>(value);
            std::snprintf(buf, sizeof buf, "%.*f", n.decimals, n.value);
            return buf;
        }
        case 2: {
            const auto& d = std::get<DateValue>(value);
            if (d.empty()) return "  -  -  ";
            const CalendarDate c = calendarDate(d.julian);
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
            return buf;
        }
        default: return std::get<bool>(value) ? ".T." : ".F.";
    }
}

}  // namespace zx::kit
