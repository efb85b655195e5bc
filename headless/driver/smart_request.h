// One render request through the smart-render protocol, the way the host makes it: the
// pre-render and render extras with the host's callbacks, the pre-render data carried from the
// pre-render to its render, the render's input and output worlds, and what the plug-in asked
// for on the way. A test may change the request and the overrides before each command.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "headless/driver/host.h"
#include "headless/world.h"

namespace headless {

// One checkout_layer call of the pre-render, with the host's answer.
struct LayerRequest {
  PF_ParamIndex index = 0;
  A_long checkout_id = 0;
  PF_RenderRequest request{};
  A_long what_time = 0, time_step = 0;
  A_u_long time_scale = 0;
  PF_CheckoutResult result{};
};

class SmartRequest final : public SmartRenderRequest {
 public:
  // The request asks for the whole frame of the instance's layer at its current time.
  SmartRequest(Host& host, Instance& instance, Depth depth);
  ~SmartRequest();  // releases pre-render data that no render read
  SmartRequest(const SmartRequest&) = delete;
  SmartRequest& operator=(const SmartRequest&) = delete;

  // What the pre-render receives; the host's output request and the output rectangles may be
  // edited before the pre-render.
  PF_PreRenderInput& pre_render_input() { return pre_input_; }
  PF_PreRenderOutput& pre_render_output() { return pre_output_; }
  PF_SmartRenderInput& render_input() { return render_input_; }

  // Overrides, each taking effect at the next command that uses it.
  std::optional<PF_CheckoutResult> checkout_result;  // checkout_layer's answer
  std::optional<WorldShape> input_shape;             // the input world; else the layer's frame
  std::optional<WorldShape> output_shape;            // the output world; else the input's size
  std::optional<PF_PixelFormat> input_format;        // what PF_GetPixelFormat says of the input
  unsigned char output_fill = 0xCD;                  // every byte of a new output world

  // Commands ready to Run; the render carries the latest pre-render's data.
  Command PreparePreRender();
  Command PrepareRender();
  // Runs a command of this request; after a render, checks the worlds' guard bands.
  PF_Err Run(Command& command);
  PF_Err PreRender();
  PF_Err Render();
  // Makes the input and output worlds now, unless made already.
  void MakeWorlds();

  Host& host() { return host_; }
  Instance& instance() { return instance_; }
  Depth depth() const override { return depth_; }
  const std::vector<LayerRequest>& layer_requests() const { return layer_requests_; }
  // The render's worlds, made at the first PrepareRender and kept for later renders.
  // A caller given the input may change its pixels: the next render takes a new copy of them.
  OwnedWorld* input() {
    input_before_stale_ = true;
    return input_.get();
  }
  OwnedWorld* output() { return output_.get(); }
  std::unique_ptr<OwnedWorld> TakeOutput() { return std::move(output_); }

  // For the host's smart-render callbacks.
  PF_Err AnswerCheckoutLayer(PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest& req,
                             A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* result) override;
  bool WasCheckedOut(A_long checkout_id) const override;
  PF_EffectWorld* HandInput(CommandLedger& ledger) override;
  PF_EffectWorld* HandOutput(CommandLedger& ledger) override;

 private:
  void DropPreRenderData();
  void CheckWorldGuards();

  Host& host_;
  Instance& instance_;
  Depth depth_;
  PF_PreRenderInput pre_input_{};
  PF_PreRenderOutput pre_output_{};
  PF_PreRenderCallbacks pre_callbacks_{};
  PF_PreRenderExtra pre_extra_{};
  PF_SmartRenderInput render_input_{};
  PF_SmartRenderCallbacks render_callbacks_{};
  PF_SmartRenderExtra render_extra_{};
  std::vector<LayerRequest> layer_requests_;
  std::unique_ptr<OwnedWorld> input_;
  // The layer's frame at the request's time, from the request's making until its input world is
  // made.
  std::shared_ptr<const OwnedWorld> current_frame_;
  A_long current_frame_time_ = 0;
  // The input's bytes as handed to the render, to tell afterwards that it only read them. Copied
  // again only when they may have changed since the last render's check: that render changed
  // them, or a caller was given the input world.
  std::vector<unsigned char> input_before_;
  bool input_before_stale_ = true;
  std::unique_ptr<OwnedWorld> output_;
};

}  // namespace headless
