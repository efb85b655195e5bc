// A clip whose frames are chosen frames of another, in order: frame k of the layer is the
// clip's frame chosen[k]. Shown to the effect in Normal mode from 0% to 100% with Split the
// count, it puts chosen frame k in cell k, so that --scenes and --interval lay out their own
// frames with the effect's own plan; in Current mode the sheet starts at the chosen frame whose
// stretch holds the current time. The rules of frame_choice.h apply to the chosen frames among
// the clip's own, each within its stretch of the clip.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/effect/effect_session.h"
#include "cli/effect/frame_choice.h"
#include "cli/media_in/frame_source.h"

namespace cli {

// One chosen frame of the clip and the part of the clip it stands for: a shot, or the time
// around one cell of --interval. A stand-in for the frame (a clean, sharper or key frame) lies
// within [first, last] and at most reach frames from it.
struct ChosenFrame {
  std::int64_t frame = 0;
  std::int64_t first = 0, last = 0;
  std::int64_t reach = 0;
};

class ChosenFrames : public FrameSource, public StandIns {
 public:
  // chosen: not empty, in time order, each within the clip, their stretches in order too.
  ChosenFrames(std::unique_ptr<FrameSource> clip, std::vector<ChosenFrame> chosen,
               ChoiceRules rules = ChoiceRules{});

  A_long width() const override { return clip_->width(); }
  A_long height() const override { return clip_->height(); }
  const MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return clip_->depth(); }
  std::string name() const override { return clip_->name(); }
  Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) override;
  void Prefetch(const std::vector<std::int64_t>& indices) override;
  std::int64_t frames_produced() const override { return clip_->frames_produced(); }
  bool concurrent() const override { return clip_->concurrent(); }

  // The clip's frame that the layer's frame index was chosen as (before any stand-in).
  std::int64_t ClipFrame(std::int64_t index) const;
  // The layer's frame whose stretch holds the clip's frame clip_frame (the first or last
  // outside them all).
  std::int64_t IndexAt(std::int64_t clip_frame) const;
  const std::vector<ChosenFrame>& chosen() const { return chosen_; }
  const MediaTiming& clip_timing() const { return clip_->timing(); }

  // StandIns, in the clip's frames: the clip's frame the layer's frame index shows.
  std::int64_t ShownFor(std::int64_t index) const override;
  bool SubstitutionFor(std::int64_t index, Substitution* substitution) const override;

 private:
  // The rules for chosen frame index, with its own reach.
  ChoiceRules RulesOf(std::size_t index) const;

  std::unique_ptr<FrameSource> clip_;
  std::vector<ChosenFrame> chosen_;
  ChoiceRules rules_;
  std::vector<std::int64_t> starts_;  // the frame each chosen one starts from: its keyframe
  MediaTiming timing_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, Substitution> substitutions_;  // by the layer's frame
};

// The controls that show a ChosenFrames layer of count frames one to a cell.
EffectControls ControlsForChosen(std::int64_t count);

// The frames --interval asks for: one every seconds from the Normal-mode start to its end
// (percent of the clip in 16.16), in order, each within the clip.
std::vector<std::int64_t> IntervalFrames(const MediaTiming& timing, PF_Fixed start, PF_Fixed end,
                                         double seconds);

// Interval frames as chosen frames: each stands for the frames half-way to its neighbours (the
// first from the clip's start, the last to its end) and reaches half the gap to the nearer one.
std::vector<ChosenFrame> IntervalStretches(const std::vector<std::int64_t>& frames,
                                           std::int64_t frame_count);

}  // namespace cli
