#include "xbase/rdd/field_codec.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "xbase/rdd/fpt_file.h"
#include "xbase/rdd/julian_date.h"
#include "xbase/rdd/number_text.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

namespace {

std::uint64_t leBytes(std::string_view s, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[i]);
    return v;
}

void putLe(std::string& rec, int at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) rec[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

[[noreturn]] void wrongType(const FieldInfo& f, std::string_view fileName) {
    throw RddError(GenCode::DataType, SubCode::DataType, std::string(describe(GenCode::DataType)),
                   std::string(fileName), 0, f.name);
}

[[noreturn]] void tooWide(const FieldInfo& f, std::string_view fileName) {
    throw RddError(GenCode::DataWidth, SubCode::DataWidth,
                   std::string(describe(GenCode::DataWidth)), std::string(fileName), 0, f.name);
}

void putText(std::string& record, const FieldInfo& f, std::string_view text) {
    const auto len = static_cast<std::size_t>(f.length);
    const std::size_t n = std::min(len, text.size());
    std::memcpy(record.data() + f.offset, text.data(), n);
    std::memset(record.data() + f.offset + n, ' ', len - n);
}

}  // namespace

std::uint32_t memoBlockOf(const FieldInfo& f, std::string_view record) noexcept {
    const std::string_view raw = record.substr(static_cast<std::size_t>(f.offset),
                                               static_cast<std::size_t>(f.length));
    if (f.length == 4) return static_cast<std::uint32_t>(leBytes(raw, 4));
    std::uint64_t block = 0;
    for (char c : raw) {
        if (c >= '0' && c <= '9') {
            block = block * 10 + static_cast<unsigned>(c - '0');
            if (block > 0xFFFFFFFFull) return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(block);
}

FieldValue blankValue(const FieldInfo& f) {
    switch (f.type) {
        case 'C': return FieldValue::text(std::string(static_cast<std::size_t>(f.length), ' '));
        case 'N': case 'F': case 'I': case 'Y': case 'B': return FieldValue::number(0);
        case 'D': case 'T': return FieldValue::date(0);
        case 'L': return FieldValue::logical(false);
        default: return FieldValue::memo({});
    }
}

FieldValue decodeField(const FieldInfo& f, std::string_view record, const FptFile* memo,
                       std::string_view fileName) {
    const std::string_view raw = record.substr(static_cast<std::size_t>(f.offset),
                                               static_cast<std::size_t>(f.length));
    switch (f.type) {
        case 'C': return FieldValue::text(std::string(raw));
        case 'N':
        case 'F': return FieldValue::number(parseNumber(raw));
        case 'D': return FieldValue::date(julianFromText(raw));
        case 'L': {
            const char c = raw.empty() ? ' ' : raw[0];
            return FieldValue::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
        }
        case 'I':
            return FieldValue::number(
                static_cast<double>(static_cast<std::int32_t>(leBytes(raw, 4))));
        case 'Y':
            return FieldValue::number(
                static_cast<double>(static_cast<std::int64_t>(leBytes(raw, 8))) / 10000.0);
        case 'B': return FieldValue::number(std::bit_cast<double>(leBytes(raw, 8)));
        case 'T': {
            const auto day = static_cast<std::int32_t>(leBytes(raw, 4));
            return FieldValue::date(day > 0 ? day : 0);
        }
        case 'M':
        case 'G':
        case 'P': {
            const std::uint32_t block = memoBlockOf(f, record);
            if (block == 0) return FieldValue::memo({});
            if (!memo) throwCorrupt(SubCode::CorruptMemo, fileName, "falta el archivo memo");
            return FieldValue::memo(memo->read(block));
        }
        default: wrongType(f, fileName);
    }
}

void encodeField(const FieldInfo& f, const FieldValue& value, std::string& record, FptFile* memo,
                 std::string_view fileName) {
    switch (f.type) {
        case 'C':
            if (!value.isText()) wrongType(f, fileName);
            putText(record, f, value.asText());
            return;
        case 'N':
        case 'F': {
            if (!value.isNumber()) wrongType(f, fileName);
            auto text = formatNumber(value.asNumber(), f.length, f.decimals);
            if (!text) tooWide(f, fileName);
            putText(record, f, *text);
            return;
        }
        case 'D':
            if (!value.isDate()) wrongType(f, fileName);
            putText(record, f, dateText(value.asJulian()));
            return;
        case 'L':
            if (!value.isLogical()) wrongType(f, fileName);
            record[static_cast<std::size_t>(f.offset)] = value.asLogical() ? 'T' : 'F';
            return;
        case 'I': {
            if (!value.isNumber()) wrongType(f, fileName);
            const double v = std::round(value.asNumber());
            if (!(v >= -2147483648.0 && v <= 2147483647.0)) tooWide(f, fileName);
            putLe(record, f.offset, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
            return;
        }
        case 'Y': {
            if (!value.isNumber()) wrongType(f, fileName);
            const double v = std::round(value.asNumber() * 10000.0);
            if (!(v > -9.2e18 && v < 9.2e18)) tooWide(f, fileName);
            putLe(record, f.offset, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), 8);
            return;
        }
        case 'B':
            if (!value.isNumber()) wrongType(f, fileName);
            putLe(record, f.offset, std::bit_cast<std::uint64_t>(value.asNumber()), 8);
            return;
        case 'T':
            if (!value.isDate()) wrongType(f, fileName);
            putLe(record, f.offset, static_cast<std::uint32_t>(value.asJulian()), 4);
            putLe(record, f.offset + 4, 0, 4);
            return;
        case 'M':
        case 'G':
        case 'P': {
            if (!value.isText()) wrongType(f, fileName);
            if (!memo) throwCorrupt(SubCode::CorruptMemo, fileName, "falta el archivo memo");
            const std::uint32_t block = memo->write(memoBlockOf(f, record), value.asText());
            if (f.length == 4) {
                putLe(record, f.offset, block, 4);
            } else if (block == 0) {
                putText(record, f, {});
            } else {
                const std::string digits = std::to_string(block);
                if (digits.size() > static_cast<std::size_t>(f.length)) tooWide(f, fileName);
                putText(record, f,
                        std::string(static_cast<std::size_t>(f.length) - digits.size(), ' ') +
                            digits);
            }
            return;
        }
        default: wrongType(f, fileName);
    }
}

}  // namespace zx::xbase::rdd
