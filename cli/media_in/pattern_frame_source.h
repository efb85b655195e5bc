// The built-in clip, made in code so that the renderer runs with no media at hand: a moving
// colour field, a bar sweeping across, a progress strip, and the frame number drawn large.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/media_in/frame_source.h"

namespace cli {

struct PatternSpec {
  A_long width = 1280;
  A_long height = 720;
  FrameRate rate{24, 1};
  std::int64_t frame_count = 96;  // four seconds
};

class PatternFrameSource : public FrameSource {
 public:
  // Fails only for a pattern whose size or length the host cannot take.
  static Status Create(const PatternSpec& pattern, headless::Depth depth,
                       std::unique_ptr<PatternFrameSource>* source);

  A_long width() const override { return spec_.width; }
  A_long height() const override { return spec_.height; }
  const MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return depth_; }
  std::string name() const override { return "the built-in clip"; }
  Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) override;
  std::int64_t frames_produced() const override { return produced_; }

 private:
  PatternFrameSource(const PatternSpec& pattern, headless::Depth depth, const MediaTiming& timing)
      : spec_(pattern), depth_(depth), timing_(timing) {}

  PatternSpec spec_;
  headless::Depth depth_;
  MediaTiming timing_;
  std::int64_t produced_ = 0;
};

}  // namespace cli
