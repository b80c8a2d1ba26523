// Index keys as compound index files store them.
//
// Keys compare as bytes. Text keys are the Windows-1252 bytes padded with
// blanks (so accented letters sort by their code-page value); numbers are the
// 8 bytes of the double, big-endian, with the sign bit set for positive
// values and every bit inverted for negative ones, which makes byte order
// follow numeric order; dates are the Julian day number encoded as a number;
// logicals are "T" or "F".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/rdd/field_value.h"

namespace zx::xbase::rdd {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

inline constexpr int kMaxKeyLength = 240;

// The byte that pads keys (and that leaves are allowed to drop at the end).
inline char keyPadByte(KeyType t) noexcept { return t == KeyType::Character ? ' ' : '\0'; }

std::string numericKey(double value);
double numberFromKey(std::string_view key) noexcept;

// The key type of a value the key expression gave; throws a data type error
// for a value that cannot be a key (NIL, arrays...).
KeyType keyTypeOf(const FieldValue& value, std::string_view fileName);

// The key length a first value implies (texts: their length, at most 240).
int keyLengthOf(const FieldValue& value) noexcept;

// The key bytes of `value` for a key of type `type` and `length` bytes.
// Texts are padded with blanks or cut. A value of another type is a data
// type error.
std::string keyBytes(const FieldValue& value, KeyType type, int length,
                     std::string_view fileName);

// The bytes a seek for `value` compares: texts keep their own length (a
// shorter text matches every key that begins with it), cut to `length`.
std::string seekBytes(const FieldValue& value, KeyType type, int length,
                      std::string_view fileName);

// The value a key's bytes stand for.
FieldValue valueOfKey(std::string_view key, KeyType type);

}  // namespace zx::xbase::rdd
