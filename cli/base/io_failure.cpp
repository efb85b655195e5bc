#include "cli/base/io_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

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

bool SaysDiskFull(const Status& status) {
  if (status.ok()) return false;
  for (int code : {ENOSPC, EDQUOT}) {
    if (status.message().find(std::strerror(code)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace cli
