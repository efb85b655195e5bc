// A clip whose frames are chosen frames of another, in order: frame k of the layer is the
// clip's frame chosen[k]. Shown to the effect in Normal mode from 0% to 100% with Split the
// count, it puts chosen frame k in cell k, so that --scenes and --interval lay out their own
// frames with the effect's own plan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/effect/effect_session.h"
#include "cli/media_in/frame_source.h"

namespace cli {

class ChosenFrames : public FrameSource {
 public:
  // chosen: indices of clip's frames, not empty, each within the clip.
  ChosenFrames(std::unique_ptr<FrameSource> clip, std::vector<std::int64_t> chosen);

  A_long width() const override { return clip_->width(); }
  A_long height() const override { return clip_->height(); }
  const MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return clip_->depth(); }
  std::string name() const override { return clip_->name(); }
  Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) override;
  void Prefetch(const std::vector<std::int64_t>& indices) override;
  std::int64_t frames_produced() const override { return clip_->frames_produced(); }
  bool concurrent() const override { return clip_->concurrent(); }

  // The clip's frame that the layer's frame index shows.
  std::int64_t ClipFrame(std::int64_t index) const;
  const std::vector<std::int64_t>& chosen() const { return chosen_; }
  const MediaTiming& clip_timing() const { return clip_->timing(); }

 private:
  std::unique_ptr<FrameSource> clip_;
  std::vector<std::int64_t> chosen_;
  MediaTiming timing_;
};

// The controls that show a ChosenFrames layer of count frames one to a cell.
EffectControls ControlsForChosen(std::int64_t count);

// The frames --interval asks for: one every seconds from the Normal-mode start to its end
// (percent of the clip in 16.16), in order, each within the clip.
std::vector<std::int64_t> IntervalFrames(const MediaTiming& timing, PF_Fixed start, PF_Fixed end,
                                         double seconds);

}  // namespace cli
