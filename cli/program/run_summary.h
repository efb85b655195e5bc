// The closing lines of one input's run: what was written, in how long, and from which part of
// the clip; with -v, what the decoding came to beside what the plan needed.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/effect/clip_layer.h"
#include "cli/effect/range_plan.h"
#include "cli/media_in/media_timing.h"
#include "cli/program/options.h"
#include "cli/program/renames.h"
#include "cli/scheduling/video_frame_source.h"

namespace cli {

// What the sheets came to: how many, their size, and the clip's frames [shown_first,
// shown_last] their cells show (none while shown_last < shown_first).
struct SheetsMade {
  std::int64_t sheets = 0;
  A_long width = 0, height = 0;
  std::int64_t shown_first = std::numeric_limits<std::int64_t>::max(), shown_last = -1;
  A_long cells_per_sheet = 0;  // the effect's Split
  // One sheet's cells; those outside the clip show nothing of it.
  void Show(const std::vector<std::int64_t>& cells, const MediaTiming& timing);
};

// "wrote OUTPUT (SIZE, N frames of CLIP from A to B) in S s": from the first frame shown to the
// end of the last, or "at A" when the cells all show one frame.
std::string SummaryLine(const Options& options, const Renames& renames, const ClipLayer& layer,
                        const MediaTiming& timing, const SheetsMade& made, bool to_stdout,
                        double seconds);

// With -v: the frames decoded beside the distinct frames the plan needs.
std::string DecodingLine(const RangePlan& range, const MediaTiming& timing, const ClipLayer& layer,
                         const VideoFrameSource* video);

}  // namespace cli
