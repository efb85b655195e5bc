// A set-up effect instance over a frame-index-coded layer, for the render's scenario tests.
#pragma once

#include <memory>

#include "headless/driver/smart_request.h"
#include "params/param_ids.h"
#include "render/controls.h"
#include "render/frame_plan.h"
#include "tests/support/coded_layer.h"
#include "tests/support/plugin_variants.h"

namespace velm_test {

// The user's five values.
using Controls = velm::Controls;

class RenderTest : public PluginTest {
 protected:
  // A 40 x 30 layer of 60 frames of 4 time units, at frame 10.
  static constexpr A_long kWidth = 40, kHeight = 30, kTimeStep = 4, kFrames = 60;

  void SetUp() override;
  void TearDown() override;

  // Gives the instance a layer of that size and depth (replacing the current one).
  void UseLayer(A_long width, A_long height, headless::Depth depth, A_long row_padding = 0);
  void Set(const Controls& controls);
  // The plan SmartRender must follow for controls on the instance's times and layer.
  velm::FramePlan PlanFor(const Controls& controls) const;
  // A request in the layer's depth.
  std::unique_ptr<headless::SmartRequest> Request();

  headless::Instance* instance_ = nullptr;
  std::shared_ptr<CodedLayer> layer_;
  headless::Depth depth_ = headless::Depth::k8;
  A_long width_ = kWidth, height_ = kHeight;
};

}  // namespace velm_test
