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

std::string DiskFullText(const Status& status) {
  if (status.ok()) return "";
  for (int code : {ENOSPC, EDQUOT}) {
    const std::string words = std::strerror(code);
    if (status.message().find(words) != std::string::npos) return words;
  }
  return "";
}

}  // namespace cli
