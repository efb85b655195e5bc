#include "cli/base/io_failure.h"

#include <cerrno>

namespace cli {

FailureKind FileFailureKind(int error_number) {
  switch (error_number) {
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EINTR:
    case EAGAIN:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ETIMEDOUT:
    case ESTALE:
    case EBUSY:
    case EFBIG: return FailureKind::kRetryable;
    default: return FailureKind::kOther;
  }
}

}  // namespace cli
