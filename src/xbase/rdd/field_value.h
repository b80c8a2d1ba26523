// A field value as the table engine hands it out and takes it in.
//
// The script layer converts between these and the runtime's values: text is
// Windows-1252 bytes, numbers are doubles (the field's width and decimals
// come from its description), dates are Julian day numbers (0 = empty date).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx::xbase::rdd {

class FieldValue {
public:
    enum class Kind : std::uint8_t { Null, Text, Number, Date, Logical, Memo };

    FieldValue() = default;
    static FieldValue null() { return {}; }
    static FieldValue text(std::string bytes) { return FieldValue(Kind::Text, std::move(bytes)); }
    static FieldValue memo(std::string bytes) { return FieldValue(Kind::Memo, std::move(bytes)); }
    static FieldValue number(double n) {
        FieldValue v;
        v.kind_ = Kind::Number;
        v.number_ = n;
        return v;
    }
    static FieldValue date(std::int64_t julianDay) {
        FieldValue v;
        v.kind_ = Kind::Date;
        v.julian_ = julianDay;
        return v;
    }
    static FieldValue logical(bool b) {
        FieldValue v;
        v.kind_ = Kind::Logical;
        v.logical_ = b;
        return v;
    }

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool isText() const noexcept { return kind_ == Kind::Text || kind_ == Kind::Memo; }
    bool isNumber() const noexcept { return kind_ == Kind::Number; }
    bool isDate() const noexcept { return kind_ == Kind::Date; }
    bool isLogical() const noexcept { return kind_ == Kind::Logical; }

    const std::string& asText() const noexcept { return text_; }
    double asNumber() const noexcept { return number_; }
    std::int64_t asJulian() const noexcept { return julian_; }
    bool asLogical() const noexcept { return logical_; }

    bool operator==(const FieldValue& other) const noexcept {
        if (kind_ != other.kind_) return false;
        switch (kind_) {
            case Kind::Null: return true;
            case Kind::Text:
            case Kind::Memo: return text_ == other.text_;
            case Kind::Number: return number_ == other.number_;
            case Kind::Date: return julian_ == other.julian_;
            case Kind::Logical: return logical_ == other.logical_;
        }
        return false;
    }

private:
    FieldValue(Kind k, std::string bytes) : kind_(k), text_(std::move(bytes)) {}

    Kind kind_ = Kind::Null;
    std::string text_;
    double number_ = 0;
    std::int64_t julian_ = 0;
    bool logical_ = false;
};

}  // namespace zx::xbase::rdd
