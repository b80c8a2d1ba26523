/*
 * Converts layout text to lines of fields and back, and font descriptions to kit::FontDesc and
 * back. Reading splits at line feeds, then at bars, and unescapes last; writing escapes each field
 * before adding its bar, so a separator inside a caption is never mistaken for a real one.
 * Unreadable numbers become 0 instead of errors, while an unusable font description gives no font
 * at all.
 */
#include "forms/layout_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/codec.h"

namespace zx::forms {

namespace {

struct Escape {
    char ch;
    std::string_view code;
};
// Used in both directions, so a code changed here changes reading and writing together. The "&"
// entry is applied in writing only where "#" follows.
constexpr Escape kEscapes[] = {{'|', "&#124;"}, {'\r', "&#13;"}, {'\n', "&#10;"}, {'&', "&#38;"}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives one piece more than there are separators: "a||b" makes three and empty text makes one
// empty piece. The pieces are views, so the text must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

int intOf(std::string_view s) {
    s = trim(s);
    // from_chars refuses a leading plus sign, so it is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12.5" rounds to 13, but "12px" gives 0.
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return static_cast<int>(std::lround(v));
}

bool logicalOf(std::string_view s) {
    const std::string u = platform::cp1252Upper(trim(s));
    return u == ".T." || u == "T" || u == ".Y." || u == "1" || u == "TRUE";
}

}  // namespace

// Less strict than intOf: what follows the number is ignored, so "12px" gives 12. Halves round
// away from zero.
long long LayoutLine::number(std::size_t n) const {
    const std::string_view s = trim(field(n));
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || s.empty()) return 0;
    return std::llround(v);
}

bool LayoutLine::ownColor() const { return platform::cp1252EqualsNoCase(trim(field(12)), ".t."); }

std::string escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A plain "&" stays as it is, so "A & B" is unchanged. The literal text "&#124;" becomes
        // "&#38;#124;", which reading turns back into "&#124;" and not into a bar.
        if (c == '|' || c == '\r' || c == '\n' || (c == '&' && i + 1 < text.size() && text[i + 1] == '#')) {
            for (const Escape& e : kEscapes)
                if (e.ch == c) out += e.code;
        } else {
            out += c;
        }
    }
    return out;
}

// Makes a single pass and does not look again at what it has produced, which is what keeps an
// escaped "&#" from being decoded twice. Unknown codes are copied unchanged.
std::string unescapeField(std::string_view text) {
    if (text.find("&#") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        if (text[i] == '&')
            for (const Escape& e : kEscapes)
                if (text.substr(i, e.code.size()) == e.code) {
                    out += e.ch;
                    i += e.code.size();
                    matched = true;
                    break;
                }
        if (!matched) out += text[i++];
    }
    return out;
}

std::vector<LayoutLine> parseLayout(std::string_view text) {
    std::vector<LayoutLine> lines;
    for (std::string_view raw : splitAt(text, '\n')) {
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // Declared outside the test because raw becomes a view of it and must stay valid until the
        // fields are split.
        std::string noCr;
        if (raw.find('\r') != std::string_view::npos) {
            for (char c : raw)
                if (c != '\r') noCr += c;
            raw = noCr;
        }
        // Also guarantees that raw has a last character to look at below.
        if (trim(raw).empty()) continue;
        // A written line ends with "|": no empty field after it.
        if (raw.back() == '|') raw.remove_suffix(1);
        LayoutLine line;
        for (std::string_view f : splitAt(raw, '|')) line.fields.push_back(unescapeField(f));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string layoutLineText(const LayoutLine& line) {
    std::string out;
    for (const std::string& f : line.fields) {
        out += escapeField(f);
        out += '|';
    }
    return out;
}

std::string layoutText(const std::vector<LayoutLine>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines, so the text does not end with one.
        if (i > 0) out += "\r\n";
        out += layoutLineText(lines[i]);
    }
    return out;
}

std::string fontDescription(const kit::FontDesc& font) {
    auto lg = [](bool b) { return std::string(b ? ".T." : ".F."); };
    const std::string esc = std::to_string(font.escapement);
    // Writes exactly the 15 values parseFontDescription asks for. The escapement is written twice,
    // the second time as the orientation.
    return font.face + "," + std::to_string(font.width) + "," + std::to_string(font.height) + ",.F.," + lg(font.bold) +
           "," + esc + "," + esc + "," + std::to_string(font.effectiveWeight()) + "," + lg(font.italic) + "," +
           lg(font.underline) + "," + lg(font.strikeOut) + ",0,0,0,0";
}

std::optional<kit::FontDesc> parseFontDescription(std::string_view text) {
    text = trim(text);
    kit::FontDesc font;
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        const auto v = splitAt(text.substr(1, text.size() - 2), ',');
        // The short form must hold six values; further ones are ignored.
        if (v.size() < 6) return std::nullopt;
        std::string_view face = trim(v[0]);
        // Quotes around the face are dropped only when both ends carry the same one.
        if (face.size() >= 2 && (face.front() == '"' || face.front() == '\'') && face.back() == face.front())
            face = face.substr(1, face.size() - 2);
        font.face = std::string(face);
        font.width = intOf(v[1]);
        font.height = intOf(v[2]);
        font.bold = logicalOf(v[3]);
        font.weight = intOf(v[4]);
        font.italic = logicalOf(v[5]);
    } else {
        const auto v = splitAt(text, ',');
        // Positions 3 (from-user) and 6 (orientation) are not read, since FontDesc gets no value
        // from them here.
        if (v.size() < 15) return std::nullopt;
        font.face = std::string(trim(v[0]));
        font.width = intOf(v[1]);
        font.height = intOf(v[2]);
        font.bold = logicalOf(v[4]);
        font.escapement = intOf(v[5]);
        font.weight = intOf(v[7]);
        font.italic = logicalOf(v[8]);
        font.underline = logicalOf(v[9]);
        font.strikeOut = logicalOf(v[10]);
    }
    // A description without a face counts as no font in either form.
    if (font.face.empty()) return std::nullopt;
    return font;
}

std::string numberText(double value) {
    // The limit keeps the conversion to a whole number exact and in range. 12.0 gives "12" and 2.5
    // gives "2.5".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

}  // namespace zx::forms
