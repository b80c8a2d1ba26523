#include "xbase/io/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/codec.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

constexpr int kMaxDepth = 512;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    JsonValue value(int depth) {
        if (depth > kMaxDepth) fail("demasiados niveles anidados");
        skipBlanks();
        if (pos_ >= s_.size()) fail("el texto termina antes de un valor");
        const char c = s_[pos_];
        switch (c) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return JsonValue(string());
            case 't': word("true"); return JsonValue(true);
            case 'f': word("false"); return JsonValue(false);
            case 'n': word("null"); return JsonValue();
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number();
                fail(std::string("carácter inesperado '"_w) + printable(c) + "'");
        }
    }

    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }
    std::size_t position() const { return pos_; }
    bool atEnd() const { return pos_ >= s_.size(); }

    [[noreturn]] void fail(const std::string& why) const {
        throw JsonError(std::string("JSON no válido en la posición "_w) + std::to_string(pos_ + 1) + ": " + why,
                        pos_);
    }

private:
    static std::string printable(char c) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            return buf;
        }
        return std::string(1, c);
    }

    void expect(char c) {
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != c) fail(std::string("se esperaba '") + c + "'");
        ++pos_;
    }

    void word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) fail("valor desconocido");
        pos_ += w.size();
    }

    JsonValue object(int depth) {
        JsonValue obj = JsonValue::object();
        ++pos_;  // {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return obj;
        }
        for (;;) {
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("se esperaba el nombre de un miembro");
            std::string key = string();
            expect(':');
            obj.set(std::move(key), value(depth + 1));
            skipBlanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            expect('}');
            return obj;
        }
    }

    JsonValue array(int depth) {
        JsonValue arr = JsonValue::array();
        ++pos_;  // [
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return arr;
        }
        for (;;) {
            arr.push(value(depth + 1));
            skipBlanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            expect(']');
            return arr;
        }
    }

    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("secuencia \\u incompleta");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail(std::string("secuencia \\u no válida"_w));
        }
        return v;
    }

    // The text between quotes, as Windows-1252.
    std::string string() {
        ++pos_;  // "
        std::string raw;  // UTF-8 (or stray Windows-1252 bytes)
        for (;;) {
            if (pos_ >= s_.size()) fail("texto sin comillas de cierre");
            const char c = s_[pos_++];
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20) {
                --pos_;
                fail(std::string("carácter de control dentro de un texto"_w));
            }
            if (c != '\\') {
                raw += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("texto sin comillas de cierre");
            const char e = s_[pos_++];
            switch (e) {
                case '"': raw += '"'; break;
                case '\\': raw += '\\'; break;
                case '/': raw += '/'; break;
                case 'b': raw += '\b'; break;
                case 'f': raw += '\f'; break;
                case 'n': raw += '\n'; break;
                case 'r': raw += '\r'; break;
                case 't': raw += '\t'; break;
                case 'u': {
                    char32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(pos_, 2) == "\\u") {
                            pos_ += 2;
                            const unsigned low = hex4();
                            cp = (low >= 0xDC00 && low <= 0xDFFF)
                                     ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                     : U'\uFFFD';
                        } else {
                            cp = U'\uFFFD';
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        cp = U'\uFFFD';
                    }
                    appendUtf8(raw, cp);
                    break;
                }
                default:
                    --pos_;
                    fail(std::string("secuencia de escape no válida"_w));
            }
        }
        return platform::utf8ToCp1252(raw);
    }

    JsonValue number() {
        const std::size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        const std::size_t intDigits = digits();
        if (intDigits == 0) fail(std::string("número no válido"_w));
        if (intDigits > 1 && s_[pos_ - intDigits] == '0') {
            pos_ -= intDigits - 1;
            fail(std::string("número con ceros a la izquierda"_w));
        }
        int decimals = 0;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            const std::size_t frac = digits();
            if (frac == 0) fail(std::string("número no válido"_w));
            decimals = static_cast<int>(frac);
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail(std::string("número no válido"_w));
            decimals = -1;
        }
        double v = 0;
        const auto r = std::from_chars(s_.data() + start, s_.data() + pos_, v);
        if (r.ec == std::errc::result_out_of_range) {
            pos_ = start;
            fail(std::string("número fuera de rango"_w));
        }
        return JsonValue(v, decimals);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

void writeString(std::string& out, const std::string& text) {
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else if (c < 0x80) {
                    out += ch;
                } else {
                    appendUtf8(out, platform::cp1252ToUnicode(c));
                }
        }
    }
    out += '"';
}

void writeNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    if (std::trunc(v) == v && std::fabs(v) < 9007199254740992.0) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        out.append(buf, r.ptr);
        return;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void newline(std::string& out, bool indent, int level) {
    if (!indent) return;
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void write(std::string& out, const JsonValue& v, bool indent, int level) {
    switch (v.kind()) {
        case JsonValue::Kind::Null: out += "null"; return;
        case JsonValue::Kind::Bool: out += v.asBool() ? "true" : "false"; return;
        case JsonValue::Kind::Number: writeNumber(out, v.asNumber()); return;
        case JsonValue::Kind::String: writeString(out, v.text()); return;
        case JsonValue::Kind::Array:
        case JsonValue::Kind::Object: {
            const bool isObject = v.kind() == JsonValue::Kind::Object;
            out += isObject ? '{' : '[';
            if (v.size() == 0) {
                out += isObject ? '}' : ']';
                return;
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i > 0) out += ',';
                newline(out, indent, level + 1);
                if (isObject) {
                    writeString(out, v.keys()[i]);
                    out += indent ? ": " : ":";
                }
                write(out, v.items()[i], indent, level + 1);
            }
            newline(out, indent, level);
            out += isObject ? '}' : ']';
            return;
        }
    }
}

}  // namespace

JsonValue& JsonValue::push(JsonValue v) {
    items_.push_back(std::move(v));
    return items_.back();
}

JsonValue& JsonValue::set(std::string key, JsonValue v) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            items_[i] = std::move(v);
            return items_[i];
        }
    }
    keys_.push_back(std::move(key));
    items_.push_back(std::move(v));
    return items_.back();
}

const JsonValue* JsonValue::find(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return &items_[i];
    return nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Null: return true;
        case Kind::Bool: return bool_ == other.bool_;
        case Kind::Number: return number_ == other.number_;
        case Kind::String: return text_ == other.text_;
        case Kind::Array: return items_ == other.items_;
        case Kind::Object: return keys_ == other.keys_ && items_ == other.items_;
    }
    return false;
}

JsonValue parseJsonPrefix(std::string_view text, std::size_t& consumed) {
    Parser p(text);
    JsonValue v = p.value(0);
    consumed = p.position();
    return v;
}

JsonValue parseJson(std::string_view text) {
    Parser p(text);
    JsonValue v = p.value(0);
    p.skipBlanks();
    if (!p.atEnd()) p.fail(std::string("texto sobrante después del valor"_w));
    return v;
}

std::string writeJson(const JsonValue& value, bool indent) {
    std::string out;
    write(out, value, indent, 0);
    return out;
}

}  // namespace zx::xbase::io
