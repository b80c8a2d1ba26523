// The error the table engine raises.
//
// It carries the members of the xBase error object (general code, subcode,
// operating-system code, description, file name, operation) so the script
// layer can turn it into the runtime's error object unchanged. Texts are
// Windows-1252.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::xbase::rdd {

// General codes of the xBase error object used by the table engine.
enum class GenCode : int {
    Argument = 1,
    NoAlias = 15,
    BadAlias = 17,
    DupAlias = 18,
    Create = 20,
    Open = 21,
    Close = 22,
    Read = 23,
    Write = 24,
    Unsupported = 30,
    Limit = 31,
    Corruption = 32,
    DataType = 33,
    DataWidth = 34,
    NoTable = 35,
    NoOrder = 36,
    Shared = 37,
    Unlocked = 38,
    ReadOnly = 39,
    AppendLock = 40,
    Lock = 41,
};

// Subcodes: what exactly failed, in the range the table drivers use.
enum class SubCode : int {
    None = 0,
    OpenTable = 1001,
    OpenMemo = 1002,
    OpenIndex = 1003,
    CreateTable = 1004,
    CreateMemo = 1005,
    CreateIndex = 1006,
    Read = 1010,
    Write = 1011,
    CorruptTable = 1012,
    CorruptMemo = 1013,
    CorruptIndex = 1014,
    DataType = 1020,
    DataWidth = 1021,
    Unlocked = 1022,
    Shared = 1023,
    AppendLock = 1024,
    ReadOnly = 1025,
    BadStructure = 1026,
    BadArgument = 1027,
    NoOrder = 1028,
    KeyType = 1029,
    Lock = 1038,
    Alias = 1040,
    NoArea = 1041,
    Unsupported = 1050,
};

// Operating-system codes as the xBase error system knows them.
enum OsCode : int {
    kOsNone = 0,
    kOsFileNotFound = 2,
    kOsPathNotFound = 3,
    kOsAccessDenied = 5,
    kOsSharingViolation = 32,
    kOsLockViolation = 33,
    kOsFileExists = 80,
    kOsDiskFull = 112,
};

// The operating-system code of an errno value: the codes the error system
// tests (not found, access denied, sharing violation) get their DOS numbers;
// any other keeps its Linux number.
int osCodeOfErrno(int err) noexcept;

class RddError : public std::runtime_error {
public:
    RddError(GenCode gen, SubCode sub, std::string description, std::string fileName = {},
             int osCode = 0, std::string operation = {});

    GenCode genCode;
    SubCode subCode;
    int osCode;
    std::string description;  // Spanish, Windows-1252
    std::string fileName;     // Windows-1252 text of the path, when a file is involved
    std::string operation;    // the operation that failed (function or field name)
    bool canRetry = false;    // a lock or an opening may succeed later
    bool canDefault = false;  // the caller may go on with a default (NETERR)
};

// The standard description of a general code (Spanish, Windows-1252).
std::string_view describe(GenCode gen) noexcept;

// Builders for the common cases.
[[noreturn]] void throwCorrupt(SubCode sub, std::string_view fileName, std::string_view detail);
[[noreturn]] void throwError(GenCode gen, SubCode sub, std::string_view fileName = {},
                             std::string_view operation = {}, int osCode = 0);

}  // namespace zx::xbase::rdd
