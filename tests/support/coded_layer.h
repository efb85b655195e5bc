// A layer whose every frame can be told from every other: each pixel's channels code the frame
// index (time / time_step, rounded down) and the pixel's position, so averaged blocks of one frame
// differ from those of any other frame.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "headless/layer_source.h"

namespace velm_test {

class CodedLayer : public headless::LayerSource {
 public:
  CodedLayer(A_long width, A_long height, headless::Depth depth, A_long time_step,
             A_long row_padding = 0);
  std::shared_ptr<const headless::OwnedWorld> FrameAt(A_long time) override;

  static A_long FrameIndex(A_long time, A_long time_step);
  // The frame a render of frame index f reads: the same pixels FrameAt gives.
  std::shared_ptr<const headless::OwnedWorld> Frame(A_long index);
  int frames_made() const { return static_cast<int>(frames_.size()); }

 private:
  A_long width_, height_, row_padding_;
  headless::Depth depth_;
  A_long time_step_;
  std::mutex mutex_;
  std::map<A_long, std::shared_ptr<const headless::OwnedWorld>> frames_;
};

// 8-bit channel values of frame f at (x, y), before the depth's scaling.
PF_Pixel CodedPixel(A_long frame, A_long x, A_long y);

}  // namespace velm_test
