// Reading and writing one field inside a record's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/rdd/field_info.h"
#include "xbase/rdd/field_value.h"

namespace zx::xbase::rdd {

class FptFile;

// The value of field `f` in `record` (the whole record, deleted flag first).
// Memo fields read their text through `memo`.
FieldValue decodeField(const FieldInfo& f, std::string_view record, const FptFile* memo,
                       std::string_view fileName);

// Stores `value` into field `f` of `record`. A value of the wrong type is a
// data type error, a number too wide for the field a data width error; in
// both cases the record is left unchanged. Numbers are rounded to the
// field's decimals; texts are padded with blanks or cut to the field's
// length. Memo texts are written to `memo` first.
void encodeField(const FieldInfo& f, const FieldValue& value, std::string& record, FptFile* memo,
                 std::string_view fileName);

// The memo block a memo field points to (0 when blank).
std::uint32_t memoBlockOf(const FieldInfo& f, std::string_view record) noexcept;

// The value a blank field reads as (what an appended record holds).
FieldValue blankValue(const FieldInfo& f);

}  // namespace zx::xbase::rdd
