// JSON texts (UTF-8, as files and services carry them) to and from a small
// tree whose texts are Windows-1252, as every text inside the program.
// Objects keep their members in the order given.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::io {

struct JsonError : std::runtime_error {
    JsonError(const std::string& what, std::size_t offset) : std::runtime_error(what), offset(offset) {}
    std::size_t offset;  // byte offset of the fault in the input
};

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : kind_(Kind::Bool), bool_(b) {}
    JsonValue(double n, int decimals = -1) : kind_(Kind::Number), number_(n), decimals_(decimals) {}
    JsonValue(int n) : kind_(Kind::Number), number_(n), decimals_(0) {}
    JsonValue(long long n) : kind_(Kind::Number), number_(static_cast<double>(n)), decimals_(0) {}
    JsonValue(std::string text) : kind_(Kind::String), text_(std::move(text)) {}
    JsonValue(const char* text) : kind_(Kind::String), text_(text) {}
    JsonValue(std::string_view text) : kind_(Kind::String), text_(text) {}

    static JsonValue array() { return JsonValue(Kind::Array); }
    static JsonValue object() { return JsonValue(Kind::Object); }

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool asBool() const noexcept { return bool_; }
    double asNumber() const noexcept { return number_; }
    // Digits after the decimal point in the text the number came from
    // (-1 when not known).
    int decimals() const noexcept { return decimals_; }
    const std::string& text() const noexcept { return text_; }

    // Array elements, or object member values (in member order).
    const std::vector<JsonValue>& items() const noexcept { return items_; }
    std::vector<JsonValue>& items() noexcept { return items_; }
    // Object member names, parallel to items().
    const std::vector<std::string>& keys() const noexcept { return keys_; }
    std::size_t size() const noexcept { return items_.size(); }

    // Arrays: appends. Objects: sets a member (an existing name keeps its
    // place and takes the new value).
    JsonValue& push(JsonValue v);
    JsonValue& set(std::string key, JsonValue v);
    const JsonValue* find(std::string_view key) const noexcept;

    bool operator==(const JsonValue& other) const;

private:
    explicit JsonValue(Kind k) : kind_(k) {}
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    int decimals_ = -1;
    std::string text_;
    std::vector<std::string> keys_;
    std::vector<JsonValue> items_;
};

// Parses one JSON value filling the whole text (blanks around it allowed, a
// UTF-8 byte-order mark skipped). Texts are converted from UTF-8 to
// Windows-1252; bytes that are not UTF-8 are taken as Windows-1252. Throws
// JsonError with a Spanish message.
JsonValue parseJson(std::string_view text);
// Parses the first value and tells how many bytes it took (what follows is
// left alone).
JsonValue parseJsonPrefix(std::string_view text, std::size_t& consumed);

// Writes UTF-8 JSON; with `indent` one member or element per line, indented
// by two blanks per level.
std::string writeJson(const JsonValue& value, bool indent = false);

}  // namespace zx::xbase::io
