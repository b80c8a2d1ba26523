// The description of one field of a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zx::xbase::rdd {

// What DBCREATE and DBSTRUCT exchange: name, type letter, length, decimals.
struct FieldSpec {
    std::string name;  // up to 10 characters
    char type = 'C';   // C N F D L M (also I Y T B when reading)
    int length = 0;
    int decimals = 0;

    bool operator==(const FieldSpec&) const = default;
};

// A field as the table file lays it out.
struct FieldInfo {
    std::string name;  // upper case as stored
    char type = 'C';
    int length = 0;    // in bytes inside the record (C fields over 255 included)
    int decimals = 0;
    int offset = 0;    // from the start of the record (the deleted flag is byte 0)
    std::uint8_t flags = 0;  // descriptor flags byte (system, nullable, binary)

    FieldSpec desc() const { return {name, type, length, decimals}; }
    bool isMemo() const { return type == 'M' || type == 'G' || type == 'P'; }
};

using Structure = std::vector<FieldSpec>;

}  // namespace zx::xbase::rdd
