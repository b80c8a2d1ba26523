// Error numbers as xBase scripts see them through FERROR(): the DOS codes
// the run time has always reported, whatever the operating system said.
#pragma once

#include <filesystem>

namespace zx::xbase::io {

enum DosError : int {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNoMemory = 8,
    kDosInvalidAccess = 12,
    kDosNotSameDevice = 17,
    kDosWriteProtected = 19,
    kDosSeekError = 25,
    kDosWriteFault = 29,
    kDosReadFault = 30,
    kDosSharingViolation = 32,
    kDosLockViolation = 33,
    kDosDiskFull = 39,
};

// The DOS code of a failed system call. `parentMissing` tells a missing
// folder (3) from a missing file (2) for ENOENT.
int dosErrorFromErrno(int err, bool parentMissing = false) noexcept;
// Whether the folder `p` should be in is missing.
bool parentFolderMissing(const std::filesystem::path& p);
// The DOS code of a failed system call on `p`: for ENOENT, 3 when the
// folder of `p` is missing too, else 2.
int dosErrorOf(int err, const std::filesystem::path& p);

}  // namespace zx::xbase::io
