// What an error number from writing or reading a file says of a retry: the disk full, an I/O
// error or a stale network mount may be gone next time; a missing folder or a refused
// permission will not.
#pragma once

#include "cli/base/status.h"

namespace cli {

FailureKind FileFailureKind(int error_number);

}  // namespace cli
