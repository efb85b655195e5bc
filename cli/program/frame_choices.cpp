#include "cli/program/frame_choices.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "cli/base/usable_cores.h"
#include "cli/dressing/sheet_decorations.h"
#include "cli/effect/chosen_frames.h"
#include "cli/effect/planned_frames.h"
#include "cli/scheduling/shot_finder.h"
#include "params/param_ids.h"
#include "render/controls.h"

namespace cli {
namespace {

// The most cells --scenes and --interval may make: --split when given, else the effect's most.
// In Current mode a sheet shows Split of them from the current time on, so the layer holds all.
std::int64_t MostCells(const Options& options) {
  if (options.mode == velm::MODE_CURRENT) return std::numeric_limits<std::int64_t>::max();
  return options.split_given ? options.split : velm::kSplitSpec.valid_max;
}

// Each shot as a chosen frame: its middle (or a keyframe beside it), standing for the shot, a
// stand-in no farther from it than the shot's nearer end.
std::vector<ChosenFrame> ShotStretches(const std::vector<ShotCut>& cuts, std::int64_t first,
                                       std::int64_t frame_count,
                                       const std::vector<std::int64_t>& keyframes) {
  std::vector<ChosenFrame> shots;
  // The keyframes counted from first, as the cuts are.
  std::vector<std::int64_t> keys;
  // Keys before first would become negative positions, so they are dropped; those past the range's
  // end are passed on as they are.
  for (std::int64_t key : keyframes) {
    if (key >= first) keys.push_back(key - first);
  }
  const std::vector<std::int64_t> middles = MiddleFrames(cuts, frame_count, keys);
  std::int64_t start = 0;
  // A cut's position is the first frame of the next shot, so a shot ends one frame before it, and
  // the last shot, which has no cut after it, ends with the range. With first 100, 90 frames and
  // one cut at 40, the shots are 100 to 139 and 140 to 189. A middle of 20 gives frame 120 and a
  // reach of 19, the smaller of 20 and 19.
  for (std::size_t i = 0; i < middles.size(); ++i) {
    ChosenFrame shot;
    shot.frame = first + middles[i];
    shot.first = first + start;
    shot.last = first + (i < cuts.size() ? cuts[i].at : frame_count) - 1;
    shot.reach = std::min(shot.frame - shot.first, shot.last - shot.frame);
    shots.push_back(shot);
    if (i < cuts.size()) start = cuts[i].at;
  }
  return shots;
}

// The shots of the frames from --start to --end, one frame from the middle of each.
Status ShotFrames(const Options& options, const VideoFrameSource& video, const ScanReport& progress,
                  std::vector<ChosenFrame>* frames) {
  const MediaTiming& timing = video.timing();
  const double length = SecondsOf(timing, timing.frame_count);
  // Both ends are clamped to the last frame because 100 percent is the clip's full length, a time
  // at which no frame starts.
  const std::int64_t first =
      std::min(timing.frame_count - 1,
               FrameIndexAtSeconds(timing, length * velm::PercentToFraction(options.start)));
  const std::int64_t last =
      std::min(timing.frame_count - 1,
               FrameIndexAtSeconds(timing, length * velm::PercentToFraction(options.end)));
  // An empty range is no error here: frames stays empty and ChooseCells reports it.
  if (last < first) return Status::Ok();
  std::vector<double> scores;
  // The scan covers first up to but not including last + 1, so frames 100 to 189 announce 90. The
  // scores start at first, which is why ShotStretches adds it back.
  if (progress.start) progress.start(last + 1 - first);
  Status status =
      SceneScores(video, std::max(UsableCores(), 1), first, last + 1, &scores, progress.done);
  if (!status.ok()) return status;
  *frames = ShotStretches(CutsOf(scores, options.scene_threshold, MostCells(options)), first,
                          static_cast<std::int64_t>(scores.size()), video.KeyframeSlots());
  return Status::Ok();
}

// Fills *chosen before checking the count; on the error the caller returns without using it.
// Exactly as many cells as the limit still pass.
Status IntervalCells(const Options& options, const MediaTiming& timing,
                     std::vector<ChosenFrame>* chosen) {
  const std::vector<std::int64_t> frames =
      IntervalFrames(timing, options.start, options.end, SheetIntervalSeconds(options));
  *chosen = IntervalStretches(frames, timing.frame_count);
  const std::int64_t most = MostCells(options);
  if (static_cast<std::int64_t>(frames.size()) <= most) return Status::Ok();
  char every[32];
  std::snprintf(every, sizeof every, "%g", SheetIntervalSeconds(options));
  return Status::Error(
      "--interval " + std::string(every) + " makes " + std::to_string(frames.size()) +
      " cells, more than " +
      (options.split_given ? "--split " + std::to_string(most) + " allows"
                           : std::to_string(most) + ", the most a sheet holds") +
      "; give a longer interval" +
      (options.split_given && most < velm::kSplitSpec.valid_max ? " or a larger --split" : ""));
}

// Half the smallest spacing of the sheet's cells within the clip, in frames.
std::int64_t HalfSpacing(const EffectControls& controls, const MediaTiming& timing,
                         std::int64_t first_sheet) {
  const std::vector<std::int64_t> cells = PlanFrames(controls, timing, first_sheet).cells;
  std::int64_t spacing = timing.frame_count;
  for (std::size_t j = 1; j < cells.size(); ++j) {
    const std::int64_t gap =
        cells[j] > cells[j - 1] ? cells[j] - cells[j - 1] : cells[j - 1] - cells[j];
    if (gap > 0) spacing = std::min(spacing, gap);
  }
  return spacing / 2;
}

// What the options ask of the frames, short of how far a stand-in may lie.
ChoiceRules OptionRules(const Options& options, const VideoFrameSource* video) {
  // The reach is left at its default for the caller to settle. Keyframes are filled in only for
  // --fast on a video file.
  ChoiceRules rules;
  rules.skip_blank = options.skip_blank;
  rules.blank_level = options.blank_level;
  rules.skip_blurry = options.skip_blurry;
  if (options.fast && video != nullptr) rules.keyframes = video->KeyframeSlots();
  return rules;
}

}  // namespace

// When both options are set, --scenes wins. *controls and *clip are replaced only after the last
// check, so a failure leaves both as they were.
Status ChooseCells(const Options& options, VideoFrameSource* video,
                   std::unique_ptr<FrameSource>* clip, EffectControls* controls,
                   const ScanReport& progress) {
  if (!options.scenes && options.interval_ms <= 0) return Status::Ok();
  std::vector<ChosenFrame> frames;
  Status status = Status::Ok();
  if (options.scenes) {
    if (video == nullptr)
      return Status::Error("--scenes finds the shots of a video file; give one");
    status = ShotFrames(options, *video, progress, &frames);
  } else {
    status = IntervalCells(options, (*clip)->timing(), &frames);
  }
  if (!status.ok()) return status;
  // Must come before the controls are made and the frames moved away: from here on there is at
  // least one cell.
  if (frames.empty())
    return Status::Error("no frame of " + (*clip)->name() + " lies from --start to --end");
  *controls = ControlsForChosen(static_cast<std::int64_t>(frames.size()));
  if (options.mode == velm::MODE_CURRENT) {
    // Split of them from the chosen frame at the current time, Per of them from cell to cell.
    *controls =
        EffectControls{options.split, velm::MODE_CURRENT, options.start, options.end, options.per};
  }
  // The layer judges its chosen frames among the clip's own; the layer over it has no rules.
  ChoiceRules rules = OptionRules(options, video);
  *clip = std::make_unique<ChosenFrames>(std::move(*clip), std::move(frames), std::move(rules));
  return Status::Ok();
}

// Returning default rules for chosen frames keeps a second layer from substituting again on top of
// ChosenFrames. The reach is worked out only for blank or blurry skipping, since planning the
// sheet's cells serves nothing else here.
ChoiceRules RulesFor(const Options& options, const EffectControls& controls,
                     const MediaTiming& timing, std::int64_t first_sheet,
                     const VideoFrameSource* video) {
  if (options.scenes || options.interval_ms > 0) return ChoiceRules{};
  ChoiceRules rules = OptionRules(options, video);
  if (rules.skip_blank || rules.skip_blurry)
    rules.reach = HalfSpacing(controls, timing, first_sheet);
  return rules;
}

ChoiceRules PreviewRules(const Options& options, const VideoFrameSource* video) {
  ChoiceRules rules = OptionRules(options, video);
  rules.look_back = false;
  return rules;
}

// Adds to earlier calls, so sheets accumulate. A frame used by two cells counts twice by reason
// but enters the set once, so total() can exceed the set's size. The set keeps the layer's index,
// not s.planned, because SubstitutionLines asks the layer again with it.
void SubstitutedCells::Count(const std::vector<std::int64_t>& cells, const StandIns& layer) {
  for (std::int64_t index : cells) {
    Substitution s;
    if (!layer.SubstitutionFor(index, &s)) continue;
    ++by_reason[static_cast<int>(s.reason)];
    planned.insert(index);
  }
}

std::string SubstitutionText(const SubstitutedCells& cells, bool per_sheet) {
  if (cells.total() == 0) return "";
  std::string why;
  // A reason added to ChoiceReason needs a place in this list, in by_reason and in total(), or the
  // parts no longer add up to the total.
  for (ChoiceReason reason :
       {ChoiceReason::kBlank, ChoiceReason::kBlurry, ChoiceReason::kKeyframe}) {
    const std::int64_t n = cells.by_reason[static_cast<int>(reason)];
    if (n == 0) continue;
    if (!why.empty()) why += ", ";
    why +=
        std::to_string(n) + " " +
        (reason == ChoiceReason::kKeyframe ? std::string("for the nearest keyframe")
                                           : std::string("for ") + ReasonWord(reason) + " frames");
  }
  const std::int64_t total = cells.total();
  return "; " + std::to_string(total) + (total == 1 ? " cell shows" : " cells show") +
         " another frame than planned" + (per_sheet ? " in each sheet" : "") + " (" + why + ")";
}

// Needs the layer the cells were counted against, since the indices mean nothing to another. Lines
// come in rising index order, one per index, and timing must number frames as s.planned and
// ShownFor do.
std::vector<std::string> SubstitutionLines(const SubstitutedCells& cells, const StandIns& layer,
                                           const MediaTiming& timing) {
  std::vector<std::string> lines;
  for (std::int64_t index : cells.planned) {
    Substitution s;
    if (!layer.SubstitutionFor(index, &s)) continue;
    const std::int64_t shown = layer.ShownFor(index);
    lines.push_back("frame " + std::to_string(s.planned) + " (" +
                    ClockText(SecondsOf(timing, s.planned)) + ") " +
                    (s.reason == ChoiceReason::kKeyframe
                         ? std::string("is not a keyframe")
                         : std::string("is ") + ReasonWord(s.reason)) +
                    ": frame " + std::to_string(shown) + " (" +
                    ClockText(SecondsOf(timing, shown)) + ") shown instead");
  }
  return lines;
}

}  // namespace cli
