// Values for the edit-engine tests: numbers written with their whole width
// (sign and point included, as a field shows them), dates by day, texts in
// UTF-8 turned into Windows-1252.
#pragma once

#include <cstdio>
#include <string>

#include "platform/codec.h"
#include "xbase/date.h"
#include "xbase/value.h"

namespace zx::kit::test {

inline xbase::Value N(double v, int wholeWidth = 10, int decimals = 2) {
    return xbase::Value::number(v, wholeWidth - (decimals > 0 ? decimals + 1 : 0), decimals);
}
inline xbase::Value D(int y, int m, int d) { return xbase::Value::date(xbase::julianFromYmd(y, m, d)); }
inline xbase::Value C(const char* utf8) { return xbase::Value(platform::utf8ToCp1252(utf8)); }
inline const xbase::Value kNoDate = xbase::Value::emptyDate();

// Same type and contents; numbers also the same width and decimals.
inline bool sameValue(const xbase::Value& a, const xbase::Value& b) {
    if (a.typeLetter() != b.typeLetter()) return false;
    switch (a.typeLetter()) {
        case 'C':
        case 'M': return a.text() == b.text();
        case 'N': return a.num() == b.num() && a.width() == b.width() && a.decimals() == b.decimals();
        case 'D': return a.julian() == b.julian();
        case 'L': return a.logical() == b.logical();
        default: return true;
    }
}

// A readable form for failure messages: "ABC", 1234.50 (7,2), 2024-02-01, .T.
inline std::string describe(const xbase::Value& v) {
    char buf[96];
    switch (v.typeLetter()) {
        case 'C':
        case 'M': return "\"" + platform::cp1252ToUtf8(v.text()) + "\"";
        case 'N':
            std::snprintf(buf, sizeof buf, "%.*f (%d,%d)", v.decimals(), v.num(), v.width(), v.decimals());
            return buf;
        case 'D': return v.julian() == 0 ? std::string("  /  /  ") : xbase::dateToDtos(v.julian());
        case 'L': return v.logical() ? ".T." : ".F.";
        default: return std::string(1, v.typeLetter());
    }
}

}  // namespace zx::kit::test
