// The layer the effect is shown for one sprite sheet of a seek preview: frame j is the clip's
// frame clip_frames[j] (or transparent where that is -1), enlarged `factor` times, so that the
// effect's sheet of grid `factor` draws each thumbnail back at the clip's own size, pixel for
// pixel. One tick a frame: the effect's Normal-mode plan at Split = frames, 0% to 100%, puts
// frame j in cell j.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/effect/frame_choice.h"
#include "cli/media_in/frame_source.h"

namespace cli {

class SpriteFrames : public FrameSource {
 public:
  SpriteFrames(std::shared_ptr<FrameSource> clip, std::vector<std::int64_t> clip_frames,
               int factor);

  // A thumbnail whose frame the rules find wanting shows a better one from the frames after it,
  // at most reaches[j] on for frame j (frame_choice.h); the rules' own reach is not used. Set
  // before the first frame is asked for.
  void set_choice(ChoiceRules rules, std::vector<std::int64_t> reaches);

  A_long width() const override { return clip_->width() * factor_; }
  A_long height() const override { return clip_->height() * factor_; }
  const MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return clip_->depth(); }
  std::string name() const override { return clip_->name(); }
  Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) override;
  // The clip's nearest good frame before the one this frame shows; *found is the clip's index.
  Status GoodFrameBefore(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world,
                         std::int64_t* found) override;
  std::int64_t frames_produced() const override { return clip_->frames_produced(); }
  bool concurrent() const override { return clip_->concurrent(); }

 private:
  std::shared_ptr<const headless::OwnedWorld> Transparent();
  Status Choose(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* small);

  std::shared_ptr<FrameSource> clip_;
  std::vector<std::int64_t> clip_frames_;
  int factor_;
  ChoiceRules rules_;
  std::vector<std::int64_t> reaches_;
  MediaTiming timing_;
  std::mutex transparent_mutex_;
  std::shared_ptr<const headless::OwnedWorld> transparent_;
};

}  // namespace cli
