/*
 * Folds host errno values into the smaller set of DOS errors, and separates errors of the system's
 * state from errors about a file, so that callers can decide whether to try again.
 */
#include "platform/dos/error.h"

#include <cerrno>

namespace qb::dos {

Error from_errno(int err) {
    switch (err) {
        case 0:
            return kOk;
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EISDIR:
        case ENOTEMPTY:
        case EBUSY:
        case EROFS:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case ENOMEM:
            return kNoMemory;
        case EXDEV:
            return kNotSameDevice;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFull;
        case EIO:
            return kDeviceFault;
        case EAGAIN:
        case EDEADLK:
            return kLockViolation;
        // An errno not listed above, EINVAL for one, becomes 31, which is_device_failure counts
        // among the errors worth a later try.
        default:
            return kGeneralFailure;
    }
}

bool is_device_failure(Error e) {
    return e == kDiskFull || e == kGeneralFailure || e == kTooManyOpenFiles || e == kNoMemory;
}

}  // namespace qb::dos
