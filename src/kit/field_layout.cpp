#include "kit/field_layout.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/codec.h"

namespace zx::kit {

namespace {

bool isTextTemplateChar(char c) {
    switch (c) {
        case '9': case '#': case 'A': case 'N': case 'X': case 'L': case 'Y': case '!':
        case 'a': case 'n': case 'x': case 'l': case 'y': return true;
        default: return false;
    }
}

bool isNumberDigitChar(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }

// The layout STR() gives the number: its width of integer digits, then the
// point and its decimals.
std::string defaultNumberTemplate(int width, int decimals) {
    if (width <= 0) width = 10;
    std::string t(static_cast<std::size_t>(width), '9');
    if (decimals > 0) t += "." + std::string(static_cast<std::size_t>(decimals), '9');
    return t;
}

}  // namespace

bool FieldLayout::isDigitPlace(std::size_t i) const {
    return type == 'N' && i < templ.size() && isNumberDigitChar(templ[i]);
}

bool FieldLayout::isThousandsPlace(std::size_t i) const {
    return type == 'N' && i < templ.size() && templ[i] == ',' && (decimalPos < 0 || static_cast<int>(i) < decimalPos);
}

int FieldLayout::firstEditable() const { return nextEditable(-1); }

int FieldLayout::lastEditable() const { return prevEditable(static_cast<int>(size())); }

int FieldLayout::nextEditable(int from) const {
    for (int i = from + 1; i < static_cast<int>(size()); ++i)
        if (editable[static_cast<std::size_t>(i)]) return i;
    return -1;
}

int FieldLayout::prevEditable(int from) const {
    for (int i = std::min(from, static_cast<int>(size())) - 1; i >= 0; --i)
        if (editable[static_cast<std::size_t>(i)]) return i;
    return -1;
}

char editType(const xbase::Value& value) {
    switch (value.deref().typeLetter()) {
        case 'C':
        case 'M': return 'C';
        case 'N': return 'N';
        case 'D': return 'D';
        case 'L': return 'L';
        default: return 'U';
    }
}

FieldLayout layoutFor(const xbase::Value& value, const Picture& picture, const DateFormat& dateFormat) {
    FieldLayout l;
    l.type = editType(value);
    l.picture = picture;
    l.dateFormat = dateFormat;
    switch (l.type) {
        case 'C': {
            const std::string_view text = value.deref().text();
            l.templ = picture.templ.empty() ? std::string(text.size(), picture.upper ? '!' : 'X') : picture.templ;
            for (char c : l.templ) l.editable.push_back(isTextTemplateChar(c));
            break;
        }
        case 'N': {
            const xbase::Value& n = value.deref();
            l.templ = picture.templ.empty() ? defaultNumberTemplate(n.width(), n.decimals()) : picture.templ;
            if (picture.european) {
                l.decimalChar = ',';
                l.thousandsChar = '.';
            }
            for (std::size_t i = 0; i < l.templ.size(); ++i) {
                if (l.templ[i] == '.' && l.decimalPos < 0) l.decimalPos = static_cast<int>(i);
            }
            for (std::size_t i = 0; i < l.templ.size(); ++i) {
                l.editable.push_back(isNumberDigitChar(l.templ[i]));
                if (l.decimalPos >= 0 && static_cast<int>(i) > l.decimalPos && isNumberDigitChar(l.templ[i]))
                    ++l.decimals;
            }
            l.width = static_cast<int>(l.templ.size());
            break;
        }
        case 'D': {
            l.templ = dateFormat.effectivePattern();
            for (char& c : l.templ) {
                const char lower = static_cast<char>(c | 0x20);
                const bool part = lower == 'd' || lower == 'm' || lower == 'y';
                l.editable.push_back(part);
                if (part) c = '9';
            }
            break;
        }
        case 'L': {
            const char first = picture.templ.empty() ? 'L' : static_cast<char>(picture.templ.front() & ~0x20);
            l.templ = std::string(1, first == 'Y' ? 'Y' : 'L');
            l.editable.push_back(true);
            break;
        }
        default: break;  // nothing to edit
    }
    return l;
}

std::string numberText(const FieldLayout& layout, double value, char signChar) {
    std::string out = layout.templ;
    const std::size_t n = out.size();
    if (!std::isfinite(value)) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int>(i) == layout.decimalPos ? layout.decimalChar : '*';
        return out;
    }
    // Digits of the rounded absolute value. Halves round away from zero; the
    // nudge keeps 2.675 (stored just below) from rounding down.
    const double scale = std::pow(10.0, layout.decimals);
    double magnitude = std::fabs(value) * scale;
    magnitude = std::floor(magnitude + 0.5 + magnitude * 8 * DBL_EPSILON);
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
    std::string all(digits);
    if (static_cast<int>(all.size()) <= layout.decimals)
        all.insert(0, static_cast<std::size_t>(layout.decimals) + 1 - all.size(), '0');
    const std::string fraction = all.substr(all.size() - static_cast<std::size_t>(layout.decimals));
    std::string whole = all.substr(0, all.size() - static_cast<std::size_t>(layout.decimals));
    const bool negative = value < 0 && magnitude > 0;

    std::vector<std::size_t> intPlaces, decPlaces;
    for (std::size_t i = 0; i < n; ++i) {
        if (!layout.isDigitPlace(i)) continue;
        if (layout.decimalPos >= 0 && static_cast<int>(i) > layout.decimalPos) decPlaces.push_back(i);
        else intPlaces.push_back(i);
    }
    // Without integer places a zero integer part shows nothing (".50").
    if (whole == "0" && intPlaces.empty()) whole.clear();
    const std::size_t needed = whole.size() + (negative ? 1 : 0);
    if (needed > intPlaces.size()) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<int>(i) != layout.decimalPos) out[i] = '*';
        if (layout.decimalPos >= 0) out[static_cast<std::size_t>(layout.decimalPos)] = layout.decimalChar;
        return out;
    }
    auto fill = [&](std::size_t i) { return layout.templ[i] == '*' || layout.templ[i] == '$' ? layout.templ[i] : ' '; };
    for (std::size_t k = 0; k < intPlaces.size(); ++k) {
        const std::size_t place = intPlaces[intPlaces.size() - 1 - k];
        out[place] = k < whole.size() ? whole[whole.size() - 1 - k] : fill(place);
    }
    if (negative) {
        const std::size_t place = intPlaces[intPlaces.size() - 1 - whole.size()];
        out[place] = signChar;
    }
    for (std::size_t k = 0; k < decPlaces.size(); ++k) out[decPlaces[k]] = fraction[k];
    if (layout.decimalPos >= 0) out[static_cast<std::size_t>(layout.decimalPos)] = layout.decimalChar;
    // Thousands places take the separator between digits, else the fill of
    // the place before them.
    for (std::size_t i = 0; i < n; ++i) {
        if (!layout.isThousandsPlace(i)) continue;
        bool digitBefore = false;
        for (std::size_t j = 0; j < i; ++j)
            if (layout.isDigitPlace(j) && std::isdigit(static_cast<unsigned char>(out[j]))) digitBefore = true;
        if (digitBefore) {
            out[i] = layout.thousandsChar;
        } else {
            char f = ' ';
            for (std::size_t j = i; j-- > 0;)
                if (layout.isDigitPlace(j)) {
                    f = fill(j);
                    break;
                }
            out[i] = f;
        }
    }
    return out;
}

void refreshSeparators(const FieldLayout& layout, std::string& buffer) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (!layout.isThousandsPlace(i)) continue;
        bool before = false, after = false;
        for (std::size_t j = 0; j < buffer.size(); ++j) {
            if (!layout.isDigitPlace(j) || !std::isdigit(static_cast<unsigned char>(buffer[j]))) continue;
            if (layout.decimalPos >= 0 && static_cast<int>(j) > layout.decimalPos) continue;
            if (j < i) before = true;
            else after = true;
        }
        buffer[i] = before && after ? layout.thousandsChar : ' ';
    }
}

double readNumber(const FieldLayout& layout, const std::string& buffer) {
    std::string whole, fraction;
    bool negative = false;
    for (std::size_t i = 0; i < buffer.size() && i < layout.size(); ++i) {
        if (!layout.isDigitPlace(i)) continue;
        const char c = buffer[i];
        if (c == '-' || c == '(') negative = true;
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        if (layout.decimalPos >= 0 && static_cast<int>(i) > layout.decimalPos) fraction += c;
        else whole += c;
    }
    double value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    double unit = 0.1;
    for (char c : fraction) {
        value += (c - '0') * unit;
        unit /= 10;
    }
    // Back to the nearest value with the field's decimals.
    const double scale = std::pow(10.0, static_cast<double>(fraction.size()));
    value = std::round(value * scale) / scale;
    return negative ? -value : value;
}

std::string textBuffer(const FieldLayout& layout, const std::string& value) {
    std::string out = layout.templ;
    std::size_t next = 0;  // next character of the value
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool edit = layout.editable[i];
        if (layout.picture.insertLiterals) {
            if (!edit) continue;
            out[i] = next < value.size() ? value[next] : ' ';
            ++next;
        } else {
            if (edit) out[i] = i < value.size() ? value[i] : ' ';
        }
        if (edit && (layout.picture.upper || layout.templ[i] == '!'))
            out[i] = static_cast<char>(platform::cp1252Upper(static_cast<unsigned char>(out[i])));
    }
    return out;
}

std::string readText(const FieldLayout& layout, const std::string& buffer, const std::string& original) {
    std::string out;
    if (layout.picture.insertLiterals) {
        for (std::size_t i = 0; i < buffer.size(); ++i)
            if (layout.editable[i]) out += buffer[i];
    } else {
        out = buffer;
    }
    // A field shorter than its value edits the beginning and keeps the rest.
    if (out.size() < original.size()) out += original.substr(out.size());
    return out;
}

std::string logicalText(const FieldLayout& layout, bool value) {
    if (layout.templ == "Y") return value ? "Y" : "N";
    return value ? "T" : "F";
}

}  // namespace zx::kit
