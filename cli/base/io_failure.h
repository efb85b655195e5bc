// What an error number from writing or reading a file says of a retry: the disk full, an I/O
// error or a stale network mount may be gone next time; a missing folder or a refused
// permission will not.
#pragma once

#include "cli/base/status.h"

namespace cli {

FailureKind FileFailureKind(int error_number);

// Whether a failure is a file system out of space or over its quota (ENOSPC, EDQUOT), as the
// writers' messages end with the system's own words for the error.
bool SaysDiskFull(const Status& status);

}  // namespace cli
