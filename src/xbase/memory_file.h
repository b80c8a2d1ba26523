// Memory files (.mem): memory variables saved to a file and restored.
//
// Byte layout, per variable a 32-byte header and its value:
//   bytes 0-10   the name, upper case, NUL-padded (10 characters at most;
//                byte 10 is always NUL)
//   byte  11     the type: 195 text, 206 number, 196 date, 204 logical
//   bytes 12-15  zero
//   bytes 16-17  text: the value's length including its NUL (low byte
//                first); number: display width (16) and decimals (17);
//                date: 8, 0; logical: 1, 0
//   bytes 18-31  zero
// then the value: the text's bytes and a NUL; a number as an 8-byte IEEE
// double (little-endian); a date as an 8-byte double holding the Julian day
// (0 for the empty date); a logical as one byte (1 or 0). One byte 0x1A
// ends the file.
//
// Only texts (memo texts are saved as texts), numbers, dates and logicals
// are saved; other values are left out. A name longer than 10 characters is
// saved with its first 10, as the format holds them. A text longer than
// 65534 bytes does not fit the length field: saving fails, it is not cut.
// Reading checks the whole file before anything is created: a truncated or
// damaged file is refused as a whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;

struct MemoryVariable {
    std::string name;  // upper case
    Value value;
};

// A file that cannot be written or read as a memory file. what() is a
// Windows-1252 Spanish message.
struct MemoryFileError : std::runtime_error {
    enum class Kind {
        TextTooLong,  // saving: a text does not fit the format
        Write,        // saving: the file could not be written
        Open,         // restoring: the file could not be read
        Truncated,    // restoring: the file ends inside a variable or lacks the end mark
        Corrupt,      // restoring: a header or value is not valid
    };
    MemoryFileError(Kind kind, std::string what, std::string variable = {}, int osCode = 0)
        : std::runtime_error(std::move(what)), kind(kind), variable(std::move(variable)), osCode(osCode) {}
    Kind kind;
    std::string variable;  // the variable concerned, when one is
    int osCode;            // errno of a failed read or write
};

// Longest text a memory file holds (its length and NUL fill 16 bits).
inline constexpr std::size_t kMemoryFileMaxText = 65534;

// Whether the value is of a type memory files hold (C, M, N, D, L).
bool isMemoryFileType(const Value& v) noexcept;

// The file's bytes for the variables, in the order given (values of other
// types are left out). Throws MemoryFileError (TextTooLong).
std::string encodeMemoryFile(std::span<const MemoryVariable> variables);

// The variables of a memory file, in file order. Throws MemoryFileError
// (Truncated, Corrupt).
std::vector<MemoryVariable> decodeMemoryFile(std::string_view bytes);

// The name a memory file is given: ".mem" is added to a name without an
// extension; a relative name is taken in the SET DEFAULT folder; the path
// resolves without regard to case.
std::filesystem::path memoryFilePath(Vm& vm, std::string_view fileText);

// SAVE TO file [ALL [LIKE|EXCEPT mask]]: the visible PUBLIC and PRIVATE
// variables whose names match the mask (include) or do not match it
// (exclude); "*" and "?" wildcards, case-blind, an empty mask matches all.
// The outermost variables come first, publics last. The file is written
// whole (a temporary file renamed into place): on failure the old file is
// left as it was. Answers the number of variables saved. Throws
// MemoryFileError (TextTooLong, Write).
std::size_t saveMemoryFile(Vm& vm, const std::filesystem::path& file, std::string_view mask = "*",
                           bool include = true);

// RESTORE FROM file [ADDITIVE]. With `additive`, a variable visible now
// takes the restored value and the others are created as PRIVATE variables
// of the calling function (the innermost PRIVATE scope). Without it, every
// restored variable is created as a new PRIVATE of the calling function,
// hiding an outer one of the same name until that function returns; other
// variables are not released. Nothing is created when the file is refused.
// Answers the variables restored. Throws MemoryFileError (Open, Truncated,
// Corrupt).
std::vector<MemoryVariable> restoreMemoryFile(Vm& vm, const std::filesystem::path& file, bool additive);

}  // namespace zx::xbase
