// Whether an output would replace what it is made from: the input file itself, or any image
// of the input's sequence, told apart by device and inode (a second name or a hard link is
// the same file).
#pragma once

#include <cstdint>
#include <string>

#include "cli/base/status.h"

namespace cli {

// input: a file, or a sequence pattern (frame_%04d.png), whose images run, as FFmpeg reads them,
// from the first one found among the first few numbers to the first number missing after it.
Status RefuseToReplaceInput(const std::string& input, const std::string& output);

}  // namespace cli
