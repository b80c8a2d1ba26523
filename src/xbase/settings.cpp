#include "xbase/settings.h"

#include <cctype>

#include "platform/codec.h"

namespace zx::xbase {

namespace {

bool asLogical(const Value& v, bool& out) {
    if (v.isLogical()) {
        out = v.logical();
        return true;
    }
    if (v.isText()) {
        std::string t = platform::cp1252Upper(v.text());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        if (t == "ON") { out = true; return true; }
        if (t == "OFF") { out = false; return true; }
    }
    return false;
}

bool hasCentury(std::string_view format) {
    int ys = 0;
    for (char c : format) ys += (c == 'y' || c == 'Y') ? 1 : 0;
    return ys >= 4;
}

}  // namespace

Settings::Settings() : other_(setid::Last + 1) {}

Value Settings::get(int n) const {
    switch (n) {
        case setid::Exact: return Value(exact);
        case setid::Fixed: return Value(fixed);
        case setid::Decimals: return Value(decimals);
        case setid::DateFormat: return Value(dateFormat);
        case setid::Epoch: return Value(epoch);
        case setid::Exclusive: return Value(exclusive);
        case setid::SoftSeek: return Value(softSeek);
        case setid::Deleted: return Value(deleted);
        case setid::Century: return Value(century);
        default:
            if (n >= 1 && n <= setid::Last) return other_[static_cast<std::size_t>(n)];
            return Value();
    }
}

Value Settings::set(int n, const Value& v) {
    Value previous = get(n);
    bool b = false;
    switch (n) {
        case setid::Exact: if (asLogical(v, b)) exact = b; break;
        case setid::Fixed: if (asLogical(v, b)) fixed = b; break;
        case setid::Exclusive: if (asLogical(v, b)) exclusive = b; break;
        case setid::SoftSeek: if (asLogical(v, b)) softSeek = b; break;
        case setid::Deleted: if (asLogical(v, b)) deleted = b; break;
        case setid::Century: if (asLogical(v, b)) setCentury(b); break;
        case setid::Decimals:
            if (v.isNumber()) {
                auto d = v.int64();
                decimals = static_cast<int>(d < 0 ? 0 : d > 30 ? 30 : d);
                if (onDecimalsChanged) onDecimalsChanged(decimals);
            }
            break;
        case setid::Epoch:
            if (v.isNumber()) {
                auto e = v.int64();
                if (e >= 1 && e <= 9999) epoch = static_cast<int>(e);
            }
            break;
        case setid::DateFormat:
            if (v.isText()) {
                dateFormat = std::string(v.text());
                century = hasCentury(dateFormat);
            }
            break;
        default:
            if (n >= 1 && n <= setid::Last && !v.isRef()) other_[static_cast<std::size_t>(n)] = v;
            break;
    }
    return previous;
}

void Settings::setCentury(bool on) {
    if (on == century) return;
    century = on;
    std::string out;
    std::size_t i = 0;
    while (i < dateFormat.size()) {
        char c = dateFormat[i];
        if (c != 'y' && c != 'Y') {
            out += c;
            ++i;
            continue;
        }
        std::size_t n = 0;
        while (i < dateFormat.size() && (dateFormat[i] == 'y' || dateFormat[i] == 'Y')) ++i, ++n;
        out.append(on ? 4 : 2, c);
    }
    dateFormat = out;
}

}  // namespace zx::xbase
