/*
 * Presents selected clip frames as a layer: a layer index is mapped to a clip frame, which is
 * fetched from the wrapped source, possibly swapped for a better one, and enlarged. clip_frames_
 * and, once set, reaches_ are read at the same layer index, so both need an entry for each frame
 * asked for. Blank cells share one transparent world.
 */
#include "cli/effect/sprite_frames.h"

#include <utility>

#include "cli/effect/enlarge.h"

namespace cli {

SpriteFrames::SpriteFrames(std::shared_ptr<FrameSource> clip, std::vector<std::int64_t> clip_frames,
                           int factor)
    : clip_(std::move(clip)), clip_frames_(std::move(clip_frames)), factor_(factor) {
  const auto frames = static_cast<std::int64_t>(clip_frames_.size());
  // One tick per frame makes a time equal to its frame index, whatever the clip's own rate.
  timing_.time_scale = 1;
  timing_.time_step = 1;
  timing_.total_time = static_cast<A_long>(frames);
  timing_.frame_count = frames;
}

void SpriteFrames::set_choice(ChoiceRules rules, std::vector<std::int64_t> reaches) {
  rules_ = std::move(rules);
  reaches_ = std::move(reaches);
}

Status SpriteFrames::Choose(std::int64_t index,
                            std::shared_ptr<const headless::OwnedWorld>* small) {
  // Without reaches no choice is made, and the frame already in *small stands.
  if (reaches_.empty()) return Status::Ok();
  // A copy, because the reach differs per frame and calls on several threads must not write the
  // shared rules_.
  ChoiceRules rules = rules_;
  rules.reach = reaches_[static_cast<std::size_t>(index)];
  std::int64_t found = 0;
  ChoiceReason reason = ChoiceReason::kBlank;
  return ChooseFrame(*clip_, rules, clip_frames_[static_cast<std::size_t>(index)], small, &found,
                     &reason);
}

Status SpriteFrames::Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) {
  const std::int64_t shown = clip_frames_[static_cast<std::size_t>(index)];
  if (shown < 0) {
    *world = Transparent();
    return Status::Ok();
  }
  std::shared_ptr<const headless::OwnedWorld> small;
  Status status = clip_->Frame(shown, &small);
  if (status.ok()) status = Choose(index, &small);
  if (status.ok()) *world = Enlarge(*small, factor_);
  return status;
}

Status SpriteFrames::GoodFrameBefore(std::int64_t index,
                                     std::shared_ptr<const headless::OwnedWorld>* world,
                                     std::int64_t* found) {
  std::shared_ptr<const headless::OwnedWorld> small;
  Status status =
      clip_->GoodFrameBefore(clip_frames_[static_cast<std::size_t>(index)], &small, found);
  // When no good frame comes back, *world is left as the caller had it.
  if (status.ok() && small != nullptr) *world = Enlarge(*small, factor_);
  return status;
}

std::shared_ptr<const headless::OwnedWorld> SpriteFrames::Transparent() {
  // Held while the world is built, so threads that meet here build it once and share it.
  std::lock_guard<std::mutex> lock(transparent_mutex_);
  if (transparent_ == nullptr)
    transparent_ = TransparentWithMeans(width(), height(), depth(), factor_);
  return transparent_;
}

}  // namespace cli
