// A coded layer whose frames carry their block means, as the renderer's frames do.
#pragma once

#include <memory>

#include "headless/layer_source.h"
#include "tests/support/coded_layer.h"

namespace velm_test {

class BlockMeansLayer : public headless::LayerSource {
 public:
  // With clear set, each frame's pixels are cleared once its means are made, so that a sample
  // the means did not serve shows.
  BlockMeansLayer(std::shared_ptr<CodedLayer> coded, A_long side, bool clear)
      : coded_(std::move(coded)), side_(side), clear_(clear) {}
  std::shared_ptr<const headless::OwnedWorld> FrameAt(A_long time) override;

 private:
  std::shared_ptr<CodedLayer> coded_;
  A_long side_;
  bool clear_;
};

}  // namespace velm_test
