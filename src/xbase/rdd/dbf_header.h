// The header of a DBF file: the 32-byte table header, one 32-byte
// descriptor per field, the 0x0D terminator (and, in Visual FoxPro tables,
// the 263-byte database link that follows it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/rdd/field_info.h"

namespace zx::xbase::rdd {

namespace dbf_version {
inline constexpr std::uint8_t kDbase3 = 0x03;         // no memo
inline constexpr std::uint8_t kVisualFoxPro = 0x30;
inline constexpr std::uint8_t kVisualFoxProAuto = 0x31;
inline constexpr std::uint8_t kVisualFoxProVar = 0x32;
inline constexpr std::uint8_t kDbase3Memo = 0x83;
inline constexpr std::uint8_t kDbase4Memo = 0x8B;
inline constexpr std::uint8_t kFoxPro2Memo = 0xF5;    // FoxPro 2.x with an FPT memo
inline constexpr std::uint8_t kFoxBase = 0xFB;
}  // namespace dbf_version

// Table flags byte (offset 28).
inline constexpr std::uint8_t kFlagStructuralIndex = 0x01;
inline constexpr std::uint8_t kFlagMemo = 0x02;

// The code page mark of Windows-1252 (offset 29).
inline constexpr std::uint8_t kCodePageWindows1252 = 0x03;

struct DbfHeader {
    std::uint8_t version = dbf_version::kDbase3;
    int year = 0;  // last update
    int month = 0;
    int day = 0;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t tableFlags = 0;
    std::uint8_t codePage = kCodePageWindows1252;
    std::vector<FieldInfo> fields;  // visible fields (system fields left out)

    bool isVisualFoxPro() const;
    bool hasMemoFields() const;
};

// Reads a header from the bytes at the start of a file of `fileSize` bytes.
// `bytes` holds at least min(fileSize, headerLength) bytes when available.
// Throws RddError: corruption for a truncated header, descriptors past the
// end of the header or of the file, impossible lengths; a data type error
// for a field type the engine does not know.
DbfHeader parseDbfHeader(std::string_view bytes, std::uint64_t fileSize,
                         std::string_view fileName);

// The header length a file with `headerBytes` available declares (bytes 8-9),
// or 0 when fewer than 32 bytes are given.
std::uint16_t declaredHeaderLength(std::string_view headerBytes) noexcept;

// The 32-byte table header (record count, dates, lengths, flags).
std::string serializeTableHeader(const DbfHeader& header);

// The whole header: table header, descriptors, terminator (and the database
// link of Visual FoxPro tables). Field offsets and lengths are taken from
// `header.fields`.
std::string serializeDbfHeader(const DbfHeader& header);

// Builds the header of a new table from field descriptions. Validates
// names, types, lengths and decimals; throws RddError(Create, BadStructure)
// naming the offending field.
DbfHeader headerForStructure(const Structure& fields, std::string_view fileName);

}  // namespace zx::xbase::rdd
