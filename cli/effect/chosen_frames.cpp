#include "cli/effect/chosen_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "params/param_ids.h"
#include "render/controls.h"

namespace cli {
namespace {

// The keyframe nearest chosen.frame within its stretch (the earlier on a tie), or the frame
// itself when its stretch holds none.
std::int64_t KeyframeWithin(const std::vector<std::int64_t>& keyframes, const ChosenFrame& chosen) {
  const auto after = std::lower_bound(keyframes.begin(), keyframes.end(), chosen.frame);
  std::int64_t best = chosen.frame, distance = std::numeric_limits<std::int64_t>::max();
  if (after != keyframes.begin() && *(after - 1) >= chosen.first) {
    best = *(after - 1);
    distance = chosen.frame - best;
  }
  if (after != keyframes.end() && *after <= chosen.last && *after - chosen.frame < distance)
    best = *after;
  return best;
}

}  // namespace

ChosenFrames::ChosenFrames(std::unique_ptr<FrameSource> clip, std::vector<ChosenFrame> chosen,
                           ChoiceRules rules)
    : clip_(std::move(clip)), chosen_(std::move(chosen)), rules_(std::move(rules)) {
  // The clip's rate, so that the frames keep the clip's own spacing of host times; a
  // TimingFor failure cannot happen for fewer frames than the clip's.
  timing_ = clip_->timing();
  timing_.frame_count = static_cast<std::int64_t>(chosen_.size());
  timing_.total_time = static_cast<A_long>(timing_.frame_count * timing_.time_step);
  starts_.reserve(chosen_.size());
  for (const ChosenFrame& c : chosen_)
    starts_.push_back(rules_.keyframes.empty() ? c.frame : KeyframeWithin(rules_.keyframes, c));
}

std::int64_t ChosenFrames::ClipFrame(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(chosen_.size())) return index;
  return chosen_[static_cast<std::size_t>(index)].frame;
}

std::int64_t ChosenFrames::IndexAt(std::int64_t clip_frame) const {
  const auto after =
      std::upper_bound(chosen_.begin(), chosen_.end(), clip_frame,
                       [](std::int64_t frame, const ChosenFrame& c) { return frame < c.first; });
  return after == chosen_.begin() ? 0 : (after - chosen_.begin()) - 1;
}

ChoiceRules ChosenFrames::RulesOf(std::size_t index) const {
  ChoiceRules rules;
  rules.skip_blank = rules_.skip_blank;
  rules.blank_level = rules_.blank_level;
  rules.skip_blurry = rules_.skip_blurry;
  rules.look_back = rules_.look_back;
  // A stand-in stays within the stretch, except where the stretch ends with the clip.
  const ChosenFrame& c = chosen_[index];
  const std::int64_t start = starts_[index];
  const std::int64_t unbounded = std::numeric_limits<std::int64_t>::max();
  const std::int64_t before = c.first <= 0 ? unbounded : start - c.first;
  const std::int64_t after = c.last >= clip_->timing().frame_count - 1 ? unbounded : c.last - start;
  rules.reach = std::max<std::int64_t>(0, std::min({c.reach, before, after}));
  return rules;
}

Status ChosenFrames::Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) {
  if (index < 0 || index >= static_cast<std::int64_t>(chosen_.size()))
    return clip_->Frame(index, world);
  const auto k = static_cast<std::size_t>(index);
  const std::int64_t start = starts_[k];
  Status status = clip_->Frame(start, world);
  if (!status.ok() || *world == nullptr) return status;
  std::int64_t found = start;
  ChoiceReason reason = ChoiceReason::kKeyframe;
  status = ChooseFrame(*clip_, RulesOf(k), start, world, &found, &reason);
  if (!status.ok()) return status;
  if (found == start) reason = ChoiceReason::kKeyframe;
  if (found != chosen_[k].frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    substitutions_[index] = Substitution{chosen_[k].frame, found, reason};
  }
  return Status::Ok();
}

void ChosenFrames::Prefetch(const std::vector<std::int64_t>& indices) {
  std::vector<std::int64_t> frames;
  frames.reserve(indices.size());
  for (std::int64_t index : indices) {
    if (index < 0 || index >= static_cast<std::int64_t>(chosen_.size())) {
      frames.push_back(index);
      continue;
    }
    // The frames a blurred frame is compared with are decoded only when it is found soft.
    frames.push_back(starts_[static_cast<std::size_t>(index)]);
  }
  clip_->Prefetch(frames);
}

std::int64_t ChosenFrames::ShownFor(std::int64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = substitutions_.find(index);
  return it != substitutions_.end() ? it->second.shown : ClipFrame(index);
}

bool ChosenFrames::SubstitutionFor(std::int64_t index, Substitution* substitution) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = substitutions_.find(index);
  if (it == substitutions_.end()) return false;
  *substitution = it->second;
  return true;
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

std::vector<ChosenFrame> IntervalStretches(const std::vector<std::int64_t>& frames,
                                           std::int64_t frame_count) {
  std::vector<ChosenFrame> chosen;
  const std::size_t n = frames.size();
  for (std::size_t k = 0; k < n; ++k) {
    ChosenFrame c;
    c.frame = frames[k];
    c.first = k == 0 ? 0 : (frames[k - 1] + frames[k]) / 2 + 1;
    c.last = k + 1 == n ? frame_count - 1 : (frames[k] + frames[k + 1]) / 2;
    std::int64_t gap = frame_count;
    if (k > 0) gap = std::min(gap, frames[k] - frames[k - 1]);
    if (k + 1 < n) gap = std::min(gap, frames[k + 1] - frames[k]);
    c.reach = gap / 2;
    chosen.push_back(c);
  }
  return chosen;
}

}  // namespace cli
