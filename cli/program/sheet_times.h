// The frames at which one input's sheets are made: every frame of --range, the frame of
// --time, or the clip's first.
#pragma once

#include <cstdint>

#include "cli/base/status.h"
#include "cli/media_in/media_timing.h"
#include "cli/program/options.h"

namespace cli {

// Sheets at frames [*first, *last]; fails, in the option's words, for a time outside the clip
// or a range that holds no frame.
Status ResolveSheets(const Options& options, const MediaTiming& timing, std::int64_t* first,
                     std::int64_t* last);

}  // namespace cli
