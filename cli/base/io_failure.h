// What an error number from writing or reading a file says of a retry: the disk full, an I/O
// error or a stale network mount may be gone next time; a missing folder or a refused
// permission will not.
#pragma once

#include <string>

#include "cli/base/status.h"

namespace cli {

FailureKind FileFailureKind(int error_number);

// When a failure is a file system out of space or over its quota (ENOSPC, EDQUOT), the system's
// words for it ("No space left on device"), which every writer's message ends with; else "".
std::string DiskFullText(const Status& status);

}  // namespace cli
