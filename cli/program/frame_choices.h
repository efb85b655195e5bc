// What the options ask of the frames the cells show: the rules of the layer (a blank or blurred
// planned frame gives way, keyframes only), or for --scenes and --interval the frames chosen
// beforehand and the controls that put one in each cell; and what the closing lines say of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/effect/clip_layer.h"
#include "cli/effect/effect_session.h"
#include "cli/media_in/frame_source.h"
#include "cli/program/options.h"
#include "cli/scheduling/shot_finder.h"
#include "cli/scheduling/video_frame_source.h"

namespace cli {

// For --scenes and --interval: *clip becomes the layer of the chosen frames and *controls the
// controls that show them one to a cell. Nothing changes without those options. The look over
// the clip for --scenes reports to progress: first the frames it will look at, then those done.
struct ScanReport {
  std::function<void(std::int64_t frames)> start;
  ScanProgress done;
};
Status ChooseCells(const Options& options, VideoFrameSource* video,
                   std::unique_ptr<FrameSource>* clip, EffectControls* controls,
                   const ScanReport& progress);

// The layer's rules for the sheets from first_sheet on: how far a stand-in may lie is half the
// spacing of the first sheet's cells. None for --scenes and --interval, whose layer of chosen
// frames applies them itself.
ChoiceRules RulesFor(const Options& options, const EffectControls& controls,
                     const MediaTiming& timing, std::int64_t first_sheet,
                     const VideoFrameSource* video);

// The rules of a seek preview's thumbnails: a stand-in lies within its cue, after the cue's frame
// (the reach is each cue's own); with --fast the clip's keyframes, which the cues' frames become.
ChoiceRules PreviewRules(const Options& options, const VideoFrameSource* video);

// Cells that show another frame than planned, over the sheets written, by reason.
struct SubstitutedCells {
  std::int64_t by_reason[3] = {0, 0, 0};  // indexed by ChoiceReason
  std::set<std::int64_t> planned;         // the cells' planned frames shown as others
  void Count(const std::vector<std::int64_t>& cells, const StandIns& layer);
  std::int64_t total() const { return by_reason[0] + by_reason[1] + by_reason[2]; }
};

// "; 3 cells show a nearby frame (2 blank, 1 blurred planned frames)", or empty.
std::string SubstitutionText(const SubstitutedCells& cells, bool per_sheet);

// With -v: each planned frame of a cell shown as another, one line each.
std::vector<std::string> SubstitutionLines(const SubstitutedCells& cells, const StandIns& layer,
                                           const MediaTiming& timing);

}  // namespace cli
