/*
 * Converts between the bytes at the start of a DBF file and a DbfHeader, and lays out the header
 * of a new table. A reader first asks declaredHeaderLength how many bytes to fetch, then hands
 * them to parseDbfHeader, which checks lengths against the header, the record and the file and
 * throws at the first mismatch. For a new table, headerForStructure validates the field
 * descriptions and computes offsets and lengths, and serializeDbfHeader turns the result into
 * bytes. Both directions count field offsets from 1, because byte 0 of a record holds its deletion
 * flag.
 */
#include "xbase/rdd/dbf_header.h"

#include <cstring>

#include "platform/codec.h"
#include "xbase/rdd/byte_order.h"
#include "xbase/rdd/julian_date.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

namespace {

constexpr std::size_t kTableHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kDatabaseLinkSize = 263;
constexpr char kTerminator = 0x0D;
constexpr std::uint8_t kFieldFlagSystem = 0x01;

void put16(std::string& s, std::size_t at, std::uint32_t v) {
    putLe16(reinterpret_cast<unsigned char*>(&s[at]), v);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    putLe32(reinterpret_cast<unsigned char*>(&s[at]), v);
}

// A version outside this list stops the parse before lengths or descriptors are interpreted.
bool knownVersion(std::uint8_t v) {
    switch (v) {
        case 0x02:
        case dbf_version::kDbase3:
        case dbf_version::kVisualFoxPro:
        case dbf_version::kVisualFoxProAuto:
        case dbf_version::kVisualFoxProVar:
        case dbf_version::kDbase3Memo:
        case dbf_version::kDbase4Memo:
        case dbf_version::kFoxPro2Memo:
        case dbf_version::kFoxBase: return true;
        default: return false;
    }
}

bool isVfpVersion(std::uint8_t v) {
    return v == dbf_version::kVisualFoxPro || v == dbf_version::kVisualFoxProAuto ||
           v == dbf_version::kVisualFoxProVar;
}

// Types the engine reads; '0' is Visual FoxPro's hidden null-flags field.
bool knownType(char t) {
    // The parser folds the type letter to upper case first, so lower case needs no entries here.
    switch (t) {
        case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': case 'I': case 'Y':
        case 'T': case 'B': case 'G': case 'P': case '0': return true;
        default: return false;
    }
}

// Letters of the code page count as letters (a column "AÑO" keeps its name).
bool isNameStart(unsigned char c) {
    // Names arrive already upper-cased, so a-z is left out. 0xD7 and 0xF7 are the multiplication
    // and division signs of Windows-1252, which sit among its letters.
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Joins the general creation error text with the reason in parentheses. It does not return, so
// callers need no break or return after it.
[[noreturn]] void badStructure(std::string_view fileName, std::string_view field,
                               std::string_view why) {
    std::string description(describe(GenCode::Create));
    description += " (";
    description += why;
    description += ")";
    throw RddError(GenCode::Create, SubCode::BadStructure, std::move(description),
                   std::string(fileName), 0, std::string(field));
}

}  // namespace

bool DbfHeader::isVisualFoxPro() const { return isVfpVersion(version); }

bool DbfHeader::hasMemoFields() const {
    for (const auto& f : fields)
        if (f.isMemo()) return true;
    return false;
}

std::uint16_t declaredHeaderLength(std::string_view headerBytes) noexcept {
    if (headerBytes.size() < kTableHeaderSize) return 0;
    return le16(reinterpret_cast<const unsigned char*>(headerBytes.data()) + 8);
}

DbfHeader parseDbfHeader(std::string_view bytes, std::uint64_t fileSize,
                         std::string_view fileName) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < kTableHeaderSize || fileSize < kTableHeaderSize)
        throwCorrupt(SubCode::CorruptTable, fileName, "cabecera incompleta");
    DbfHeader h;
    h.version = p[0];
    if (!knownVersion(h.version))
        throwCorrupt(SubCode::CorruptTable, fileName, "versión de tabla desconocida"_w);
    // The year is one byte counted from 1900: 124 means 2024.
    h.year = 1900 + p[1];
    h.month = p[2];
    h.day = p[3];
    h.recordCount = le32(p + 4);
    h.headerLength = le16(p + 8);
    h.recordLength = le16(p + 10);
    h.tableFlags = p[28];
    h.codePage = p[29];
    // The minimum is 33 bytes: the table header and one byte for the terminator. A header that
    // short still fails below for having no fields.
    if (h.headerLength < kTableHeaderSize + 1)
        throwCorrupt(SubCode::CorruptTable, fileName, "longitud de cabecera inválida"_w);
    // Even a record without data has its deletion flag.
    if (h.recordLength < 1)
        throwCorrupt(SubCode::CorruptTable, fileName, "longitud de registro inválida"_w);
    // After this check any position below headerLength can be read from `bytes`, which the
    // descriptor loop depends on.
    if (fileSize < h.headerLength || bytes.size() < h.headerLength)
        throwCorrupt(SubCode::CorruptTable, fileName,
                     "descriptores de campo más allá del fin del archivo"_w);

    std::size_t pos = kTableHeaderSize;
    int offset = 1;
    bool terminated = false;
    while (pos < h.headerLength) {
        // Tested before the 32-byte bound, because the terminator may be the last header byte.
        // With one field and a header length of 65, the descriptor fills 32-63 and the terminator
        // sits at 64. Stopping here also keeps the Visual FoxPro link area from being read as
        // descriptors.
        if (static_cast<char>(p[pos]) == kTerminator) {
            terminated = true;
            break;
        }
        if (pos + kDescriptorSize > h.headerLength)
            throwCorrupt(SubCode::CorruptTable, fileName,
                         "descriptores de campo más allá de la cabecera"_w);
        const unsigned char* d = p + pos;
        // The name ends at the first zero byte or after 11 bytes, whichever comes first.
        std::size_t nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
        std::string name(reinterpret_cast<const char*>(d), nameLen);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.empty())
            throwCorrupt(SubCode::CorruptTable, fileName, "campo sin nombre");
        FieldInfo f;
        f.name = zx::platform::cp1252Upper(name);
        f.type = static_cast<char>(d[11]);
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
        f.length = d[16];
        f.decimals = d[17];
        f.flags = d[18];
        if (!knownType(f.type)) {
            std::string description(describe(GenCode::DataType));
            throw RddError(GenCode::DataType, SubCode::DataType, std::move(description),
                           std::string(fileName), 0, f.name);
        }
        if (f.type == 'C') {
            // Character fields longer than 255 keep the high byte of the
            // length in the decimals byte.
            f.length += f.decimals * 256;
            // The byte has become part of the length: 44 with a decimals byte of 1 gives 44 + 256
            // = 300.
            f.decimals = 0;
        }
        // Checked after the two length bytes are joined, so a character field of 256 bytes, whose
        // low byte is 0, is accepted.
        if (f.length == 0)
            throwCorrupt(SubCode::CorruptTable, fileName, "campo de longitud cero");
        // These types have fixed widths, so another length would make their values unreadable.
        // Memo-type fields have two accepted widths, 10 and 4.
        if ((f.type == 'B' && f.length != 8) || (f.type == 'I' && f.length != 4) ||
            ((f.type == 'Y' || f.type == 'T') && f.length != 8) ||
            (f.type == 'D' && f.length != 8) || (f.type == 'L' && f.length != 1) ||
            (f.isMemo() && f.length != 10 && f.length != 4)) {
            throw RddError(GenCode::DataWidth, SubCode::DataWidth,
                           std::string(describe(GenCode::DataWidth)), std::string(fileName), 0,
                           f.name);
        }
        f.offset = offset;
        offset += f.length;
        // `offset` now equals the bytes used so far, deletion flag included. A single field of 10
        // needs a record length of at least 11; a longer record is accepted.
        if (offset > h.recordLength)
            throwCorrupt(SubCode::CorruptTable, fileName,
                         "campos más largos que el registro"_w);
        // Hidden fields are left out of the list only after they have advanced `offset`, so the
        // visible fields behind them keep their true positions.
        if (f.type != '0' && !(f.flags & kFieldFlagSystem)) h.fields.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    (void)terminated;  // a header without the terminator ends at its length
    if (h.fields.empty()) throwCorrupt(SubCode::CorruptTable, fileName, "tabla sin campos");
    // Computed in 64 bits, since count times record length can exceed 32. Extra bytes after the
    // last record, such as an end-of-file mark, are allowed.
    const std::uint64_t dataEnd = static_cast<std::uint64_t>(h.headerLength) +
                                  static_cast<std::uint64_t>(h.recordCount) * h.recordLength;
    if (dataEnd > fileSize)
        throwCorrupt(SubCode::CorruptTable, fileName,
                     "registros más allá del fin del archivo"_w);
    return h;
}

std::string serializeTableHeader(const DbfHeader& h) {
    std::string s(kTableHeaderSize, '\0');
    s[0] = static_cast<char>(h.version);
    // Years before 1900 are stored as 0, and only the low byte is kept, so 2156 would also become
    // 0.
    s[1] = static_cast<char>((h.year >= 1900 ? h.year - 1900 : 0) & 0xFF);
    s[2] = static_cast<char>(h.month);
    s[3] = static_cast<char>(h.day);
    put32(s, 4, h.recordCount);
    put16(s, 8, h.headerLength);
    put16(s, 10, h.recordLength);
    s[28] = static_cast<char>(h.tableFlags);
    s[29] = static_cast<char>(h.codePage);
    return s;
}

// headerLength is written as it stands in `h`; it must already match the descriptors, terminator
// and link appended here.
std::string serializeDbfHeader(const DbfHeader& h) {
    std::string s = serializeTableHeader(h);
    for (const auto& f : h.fields) {
        std::string d(kDescriptorSize, '\0');
        // At most 10 bytes are copied, so the eleventh name byte stays zero and ends the name.
        std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        d[11] = f.type;
        put32(d, 12, static_cast<std::uint32_t>(f.offset));
        // The reverse of the parser's joining: a length of 300 is stored as 44 and 1.
        if (f.type == 'C') {
            d[16] = static_cast<char>(f.length & 0xFF);
            d[17] = static_cast<char>((f.length >> 8) & 0xFF);
        } else {
            d[16] = static_cast<char>(f.length);
            d[17] = static_cast<char>(f.decimals);
        }
        d[18] = static_cast<char>(f.flags);
        s += d;
    }
    s += kTerminator;
    if (h.isVisualFoxPro()) s.append(kDatabaseLinkSize, '\0');
    return s;
}

DbfHeader headerForStructure(const Structure& fields, std::string_view fileName) {
    if (fields.empty()) badStructure(fileName, {}, "sin campos");
    if (fields.size() > 255) badStructure(fileName, {}, "más de 255 campos"_w);
    DbfHeader h;
    int offset = 1;
    for (const auto& desc : fields) {
        FieldInfo f;
        // Folding case before the comparison below makes "Name" and "NAME" count as the same
        // field.
        std::string name = zx::platform::cp1252Upper(desc.name);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.empty() || name.size() > 10) badStructure(fileName, desc.name, "nombre de campo");
        if (!isNameStart(static_cast<unsigned char>(name[0])))
            badStructure(fileName, desc.name, "nombre de campo");
        for (unsigned char c : name)
            if (!isNameChar(c)) badStructure(fileName, desc.name, "nombre de campo");
        for (const auto& other : h.fields)
            if (other.name == name) badStructure(fileName, desc.name, "campo repetido");
        f.name = name;
        f.type = desc.type >= 'a' && desc.type <= 'z' ? static_cast<char>(desc.type - 'a' + 'A')
                                                      : desc.type;
        f.length = desc.length;
        f.decimals = desc.decimals;
        switch (f.type) {
            case 'C':
                if (f.length < 1 || f.length > 65000) badStructure(fileName, desc.name, "longitud");
                f.decimals = 0;
                break;
            case 'N':
            case 'F':
                if (f.length < 1 || f.length > 20) badStructure(fileName, desc.name, "longitud");
                // Decimals must leave room for the point and one digit before it: a length of 5
                // allows 3 decimals (9.999) but not 4.
                if (f.decimals < 0 || f.decimals > 18 ||
                    (f.decimals > 0 && f.decimals > f.length - 2))
                    badStructure(fileName, desc.name, "decimales");
                break;
            // The widths of dates, logicals and memos are fixed; whatever the caller asked for is
            // replaced.
            case 'D': f.length = 8; f.decimals = 0; break;
            case 'L': f.length = 1; f.decimals = 0; break;
            case 'M': f.length = 10; f.decimals = 0; break;
            // Some types that parseDbfHeader reads, such as 'I' and 'T', cannot be created here.
            default: badStructure(fileName, desc.name, "tipo de campo");
        }
        f.offset = offset;
        offset += f.length;
        // The final offset becomes the 16-bit record length, so it is checked after each field,
        // before the narrowing cast.
        if (offset > 65535) badStructure(fileName, desc.name, "registro demasiado largo");
        h.fields.push_back(std::move(f));
    }
    h.version = h.hasMemoFields() ? dbf_version::kFoxPro2Memo : dbf_version::kDbase3;
    const Ymd today = todayYmd();
    h.year = today.year;
    h.month = today.month;
    h.day = today.day;
    h.recordCount = 0;
    // Three fields give 32 + 96 + 1 = 129. No room for the database link is needed, because the
    // version chosen above is never a Visual FoxPro one.
    h.headerLength = static_cast<std::uint16_t>(kTableHeaderSize + kDescriptorSize * fields.size() + 1);
    h.recordLength = static_cast<std::uint16_t>(offset);
    h.codePage = kCodePageWindows1252;
    return h;
}

}  // namespace zx::xbase::rdd
