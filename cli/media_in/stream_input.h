// Inputs that are streams rather than files: a fifo, a socket or a character device gives its
// data once, may never give any, and cannot be sought in, so the renderer would wait on it
// forever or read it only in part. Standard input is the one stream it reads, when named "-".
#pragma once

#include <string>

#include "cli/base/status.h"

namespace cli {

// Fails, saying what the input is and how to give it, when path names something that is not a
// regular file or a block device. A path that does not exist (a URL, a sequence pattern) passes:
// opening it says what is wrong.
Status RefuseStreamInput(const std::string& path);

}  // namespace cli
