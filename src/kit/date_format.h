// The date format of edit fields: SET DATE pattern, SET CENTURY and SET EPOCH.
//
// The pattern names the day, month and year with runs of "d", "m" and "y"
// (any case); everything else is a separator. With the century off the year
// shows two digits, and a two-digit year is read into the hundred years that
// start at the epoch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::xbase {
class Settings;
}

namespace zx::kit {

struct DateFormat {
    std::string pattern = "dd/mm/yyyy";
    bool century = true;
    int epoch = 1900;

    bool operator==(const DateFormat&) const = default;

    // The date format of the runtime's SET DATE, SET CENTURY and SET EPOCH.
    static DateFormat of(const xbase::Settings& settings);

    // The pattern as shown: "dd/mm/yyyy", or "dd/mm/yy" without the century.
    std::string effectivePattern() const;
    // The text of a date; blanks in the digit places for the empty date.
    std::string format(std::int32_t julian) const;

    enum class Reading { Empty, Valid, Invalid };
    struct Parsed {
        Reading reading;
        std::int32_t julian;  // 0 unless Valid
    };
    // Reads text laid out as effectivePattern(). All blank is the empty date;
    // a part without digits, digits split by blanks or a date that does not
    // exist make it invalid.
    Parsed parse(std::string_view text) const;
};

}  // namespace zx::kit
