#include "xbase/io/dos_error.h"

#include <cerrno>

namespace zx::xbase::io {

int dosErrorFromErrno(int err, bool parentMissing) noexcept {
    switch (err) {
        case 0: return kDosOk;
        case ENOENT: return parentMissing ? kDosPathNotFound : kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kDosPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY: return kDosAccessDenied;
        case EXDEV: return kDosNotSameDevice;
        case EBADF: return kDosInvalidHandle;
        case EMFILE:
        case ENFILE: return kDosTooManyOpenFiles;
        case ENOMEM: return kDosNoMemory;
        case EROFS: return kDosWriteProtected;
        case ENOSPC:
        case EDQUOT: return kDosDiskFull;
        case EBUSY:
        case ETXTBSY: return kDosSharingViolation;
        case EINVAL: return kDosInvalidAccess;
        default: return kDosWriteFault;
    }
}

bool parentFolderMissing(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path parent = p.parent_path();
    return !parent.empty() && !std::filesystem::is_directory(parent, ec);
}

int dosErrorOf(int err, const std::filesystem::path& p) {
    return dosErrorFromErrno(err, err == ENOENT && parentFolderMissing(p));
}

}  // namespace zx::xbase::io
