#include "cli/effect/chosen_frames.h"

#include <cmath>
#include <utility>

#include "params/param_ids.h"
#include "render/controls.h"

namespace cli {

ChosenFrames::ChosenFrames(std::unique_ptr<FrameSource> clip, std::vector<std::int64_t> chosen)
    : clip_(std::move(clip)), chosen_(std::move(chosen)) {
  // The clip's rate, so that the frames keep the clip's own spacing of host times; a
  // TimingFor failure cannot happen for fewer frames than the clip's.
  timing_ = clip_->timing();
  timing_.frame_count = static_cast<std::int64_t>(chosen_.size());
  timing_.total_time = static_cast<A_long>(timing_.frame_count * timing_.time_step);
}

std::int64_t ChosenFrames::ClipFrame(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(chosen_.size())) return index;
  return chosen_[static_cast<std::size_t>(index)];
}

Status ChosenFrames::Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) {
  return clip_->Frame(ClipFrame(index), world);
}

void ChosenFrames::Prefetch(const std::vector<std::int64_t>& indices) {
  std::vector<std::int64_t> frames;
  frames.reserve(indices.size());
  for (std::int64_t index : indices) frames.push_back(ClipFrame(index));
  clip_->Prefetch(frames);
}

EffectControls ControlsForChosen(std::int64_t count) {
  return EffectControls{static_cast<A_long>(count), velm::MODE_NORMAL, 0, 100 * velm::kFixedOne,
                        velm::kPerSpec.dephault};
}

std::vector<std::int64_t> IntervalFrames(const MediaTiming& timing, PF_Fixed start, PF_Fixed end,
                                         double seconds) {
  const double length = SecondsOf(timing, timing.frame_count);
  const double from = length * velm::PercentToFraction(start);
  const double to = length * velm::PercentToFraction(end);
  std::vector<std::int64_t> frames;
  // Counted rather than summed, so that no rounding drifts along a long clip; a small
  // allowance keeps a time that lands on the end.
  for (std::int64_t i = 0;; ++i) {
    const double at = from + static_cast<double>(i) * seconds;
    if (at > to + 1e-9 || at >= length) break;
    frames.push_back(FrameIndexAtSeconds(timing, at));
  }
  return frames;
}

}  // namespace cli
