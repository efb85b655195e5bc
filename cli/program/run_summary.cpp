/*
 * Turns the figures gathered during a render into its closing lines of text. SheetsMade::Show
 * takes the cells of one sheet at a time and widens a single range of clip frames. SummaryLine
 * then reads that range with the sheets' number and size, and DecodingLine sets the decoder's
 * counts beside the plan's. Both return the text and leave the printing to the caller.
 */
#include "cli/program/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "cli/base/counted.h"

namespace cli {
namespace {

// 1:05.250, or 1:02:03.500 from an hour on.
std::string ClockText(double seconds) {
  // Rounding to whole milliseconds before the split lets a carry reach every field: 59.9996 s
  // becomes 60000 ms and reads 1:00.000, not 0:60.000.
  const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
  const long long h = millis / 3600000, m = millis / 60000 % 60, s = millis / 1000 % 60,
                  ms = millis % 1000;
  char text[48];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, ms);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", m, s, ms);
  }
  return text;
}

// " from A to B", B the end of the last frame shown (as --range's B), or " at A" for one frame.
std::string ShownText(const SheetsMade& made, const MediaTiming& timing) {
  // True while no cell has shown a frame of the clip, because the range starts out reversed (the
  // largest value, then -1).
  if (made.shown_last < made.shown_first) return "";
  const std::string first = ClockText(SecondsOf(timing, made.shown_first));
  if (made.shown_last == made.shown_first) return " at " + first;
  return " from " + first + " to " + ClockText(SecondsOf(timing, made.shown_last + 1));
}

}  // namespace

void SheetsMade::Show(const std::vector<std::int64_t>& cells, const MediaTiming& timing) {
  for (std::int64_t index : cells) {
    // An index outside the clip would stretch the range to times the clip does not have.
    if (index < 0 || index >= timing.frame_count) continue;
    shown_first = std::min(shown_first, index);
    shown_last = std::max(shown_last, index);
  }
}

std::string SummaryLine(const Options& options, const Renames& renames, const ClipLayer& layer,
                        const MediaTiming& timing, const SheetsMade& made, bool to_stdout,
                        double seconds) {
  const std::string size = std::to_string(made.width) + "x" + std::to_string(made.height);
  const std::string clip_name = renames.InUsersWords(layer.source().name());
  // A count of 0 means none was recorded, and the option's split is named instead.
  const std::string cells =
      Counted(made.cells_per_sheet > 0 ? made.cells_per_sheet : options.split, "frame");
  std::string what = size + ", " + cells + " of " + clip_name;
  if (made.sheets > 1)
    what =
        std::to_string(made.sheets) + " sheets of " + size + ", " + cells + " each of " + clip_name;
  what += ShownText(made, timing);
  char seconds_text[32];
  std::snprintf(seconds_text, sizeof seconds_text, "%.2f s", seconds);
  std::string line = "wrote " + (to_stdout ? std::string("standard output") : options.output) +
                     " (" + what + ") in " + seconds_text;
  if (options.verbose) {
    line += "; " + Counted(layer.frames_fetched(), "frame") + " fetched by the plug-in, " +
            std::to_string(layer.frames_taken()) + " taken from the clip, " +
            std::to_string(layer.source().frames_produced()) + " decoded";
  }
  return line;
}

std::string DecodingLine(const RangePlan& range, const MediaTiming& timing, const ClipLayer& layer,
                         const VideoFrameSource* video) {
  // The set counts a frame once however many cells use it: uses of 0, 0, 3 and 9 in a clip of 5
  // frames make 2 distinct frames, as 9 lies outside.
  std::set<std::int64_t> distinct;
  for (std::int64_t index : range.uses) {
    if (index >= 0 && index < timing.frame_count) distinct.insert(index);
  }
  // Without a video source there are no keyframe chains to follow, so the line reports 0.
  const std::int64_t chain = video != nullptr ? video->chain_frames() : 0;
  return "decoding: " + Counted(layer.source().frames_produced(), "frame") + " decoded for " +
         Counted(static_cast<std::int64_t>(distinct.size()), "distinct planned frame") + "; " +
         Counted(chain, "frame") + (chain == 1 ? " lies" : " lie") +
         " from their keyframes to the planned frames (each keyframe group once), the "
         "most a decode of the plan needs; " +
         Counted(static_cast<std::int64_t>(layer.planned_evictions()), "frame") +
         " dropped from memory and decoded again";
}

}  // namespace cli
