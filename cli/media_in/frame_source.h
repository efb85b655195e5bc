// A clip the renderer can show the effect: its size, its times, and any one of its frames as a
// host world of the project's depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/media_in/media_timing.h"
#include "headless/world.h"

namespace cli {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual A_long width() const = 0;
  virtual A_long height() const = 0;
  virtual const MediaTiming& timing() const = 0;
  virtual headless::Depth depth() const = 0;
  // What the user would call the clip in a message.
  virtual std::string name() const = 0;
  // Frame index, 0 <= index < timing().frame_count.
  virtual Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) = 0;
  // A hint that these frames will be asked for soon: a source may start producing them, in
  // parallel where it can, so that Frame then only waits. Frames not named here still come.
  virtual void Prefetch(const std::vector<std::int64_t>& indices) { (void)indices; }
  // For a frame that could not be produced: the nearest earlier one that can (or the next one,
  // when none before can), and its index.
  virtual Status GoodFrameBefore(std::int64_t index,
                                 std::shared_ptr<const headless::OwnedWorld>* world,
                                 std::int64_t* found) {
    (void)index, (void)world, (void)found;
    return Status::Error("this clip has no frames to stand in for a damaged one");
  }
  // Frames the source had to produce from scratch (for a video: frames out of the decoder).
  virtual std::int64_t frames_produced() const = 0;
  // Whether Frame and GoodFrameBefore may run on several threads at once (Prefetch never runs
  // beside them).
  virtual bool concurrent() const { return false; }
};

}  // namespace cli
