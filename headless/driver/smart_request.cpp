/*
 * Carries one frame through smart pre-render and smart render, owning the structures and worlds
 * the plug-in works on. The constructor fetches the layer's frame and sets the default request;
 * PreparePreRender and PrepareRender build commands that point into this object, and Run sends
 * them through the host. During a command the callbacks come back through AnswerCheckoutLayer,
 * HandInput and HandOutput. The data pointer left in pre_output_ links the two commands: a render
 * takes it over, otherwise DropPreRenderData releases it. After a render, the worlds are checked
 * for stray writes.
 */
#include "headless/driver/smart_request.h"

#include <algorithm>
#include <cstring>

#include "headless/services/services.h"
#include "headless/world_convert.h"

namespace headless {
namespace {

constexpr A_long kAllChannels = 0xF;

A_short BitDepth(Depth depth) {
  switch (depth) {
    case Depth::k8: return 8;
    case Depth::k16: return 16;
    case Depth::kFloat: return 32;
  }
  return 8;
}

// The pixels both worlds cover, row by row, when they share a depth.
void CopyPixels(const OwnedWorld& from, OwnedWorld& to) {
  // The rows are copied as raw bytes with no conversion, so a world of another depth is left as it
  // was made.
  if (from.shape().depth != to.shape().depth) return;
  const A_long width = std::min(from.shape().width, to.shape().width);
  const A_long height = std::min(from.shape().height, to.shape().height);
  const std::size_t row = static_cast<std::size_t>(width) * BytesPerPixel(to.shape().depth);
  for (A_long y = 0; y < height; ++y) {
    std::memcpy(to.At<unsigned char>(0, y), from.At<unsigned char>(0, y), row);
  }
}

PF_LRect Intersect(const PF_LRect& a, const PF_LRect& b) {
  PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would come out inverted: left 0 to 10 against 20 to 30 gives left
  // 20, right 10. Every empty result becomes the same zero rectangle instead.
  if (r.left >= r.right || r.top >= r.bottom) r = PF_LRect{0, 0, 0, 0};
  return r;
}

}  // namespace

SmartRequest::SmartRequest(Host& host, Instance& instance, Depth depth)
    : host_(host), instance_(instance), depth_(depth) {
  PF_LRect whole{0, 0, instance.width, instance.height};
  if (instance.layer != nullptr) {
    // Kept for the pre-render's checkout and the input world, so that the layer is asked for
    // this frame once a request, as the renderer's plan counts it.
    current_frame_ = instance.layer->FrameAt(instance.current_time);
    current_frame_time_ = instance.current_time;
    if (current_frame_ != nullptr) {
      whole = PF_LRect{0, 0, current_frame_->shape().width, current_frame_->shape().height};
    }
  }
  pre_input_.output_request.rect = whole;
  pre_input_.output_request.channel_mask = kAllChannels;
  pre_input_.bitdepth = BitDepth(depth);
  pre_callbacks_ = PreRenderCallbacks();
  render_callbacks_ = SmartRenderCallbacks();
  // The extras hold the addresses of this object's members, so edits made through the accessors
  // reach the plug-in without rebuilding them. The request must therefore stay in place and
  // outlive its commands.
  pre_extra_ = PF_PreRenderExtra{&pre_input_, &pre_output_, &pre_callbacks_};
  render_extra_ = PF_SmartRenderExtra{&render_input_, &render_callbacks_};
}

SmartRequest::~SmartRequest() { DropPreRenderData(); }

// A pre-render whose data no render read: the host is done with it once the request moves on.
void SmartRequest::DropPreRenderData() {
  if (pre_output_.pre_render_data != nullptr) {
    host_.ReleasePreRenderData(static_cast<PF_Handle>(pre_output_.pre_render_data));
  }
  // Cleared so that a later drop, at the next pre-render or in the destructor, does not release
  // the same data twice.
  pre_output_.pre_render_data = nullptr;
  pre_output_.delete_pre_render_data_func = nullptr;
}

Command SmartRequest::PreparePreRender() {
  layer_requests_.clear();
  DropPreRenderData();
  Command command = host_.Prepare(PF_Cmd_SMART_PRE_RENDER, &instance_);
  command.extra = &pre_extra_;
  command.smart = this;
  return command;
}

Command SmartRequest::PrepareRender() {
  // Must come before the render runs, because HandInput and HandOutput dereference both worlds
  // without a null check.
  MakeWorlds();
  render_input_.output_request = pre_input_.output_request;
  render_input_.bitdepth = pre_input_.bitdepth;
  // Null when no pre-render has run since the last render, as Run clears the pointer after each
  // one.
  render_input_.pre_render_data = pre_output_.pre_render_data;
  Command command = host_.Prepare(PF_Cmd_SMART_RENDER, &instance_);
  command.extra = &render_extra_;
  command.smart = this;
  return command;
}

PF_Err SmartRequest::Run(Command& command) {
  const bool render = command.cmd == PF_Cmd_SMART_RENDER;
  // The copy has to be taken before the plug-in runs, since CheckWorldGuards compares against it.
  // It is skipped while the previous copy still matches the input.
  if (render && input_ != nullptr && input_before_stale_) {
    input_before_.assign(input_->storage().begin(), input_->storage().end());
    input_before_stale_ = false;
  }
  const PF_Err err = host_.Run(command);
  if (render) {
    pre_output_.pre_render_data = nullptr;  // the render has consumed it
    CheckWorldGuards();
  }
  return err;
}

PF_Err SmartRequest::PreRender() {
  Command command = PreparePreRender();
  return Run(command);
}

PF_Err SmartRequest::Render() {
  Command command = PrepareRender();
  return Run(command);
}

void SmartRequest::MakeWorlds() {
  if (input_ == nullptr) {
    std::shared_ptr<const OwnedWorld> frame;
    if (instance_.layer != nullptr) {
      // The frame kept by the constructor serves only if the instance's time has not been moved
      // since; otherwise the layer is asked again.
      frame = current_frame_ != nullptr && current_frame_time_ == instance_.current_time
                  ? current_frame_
                  : instance_.layer->FrameAt(instance_.current_time);
      frame = InDepth(frame, depth_);
    }
    current_frame_.reset();
    WorldShape shape;
    // An overriding shape may differ from the frame, and CopyPixels then fills only the overlap: a
    // 100x50 frame in an 80x60 input gives 80x50 pixels. With another depth nothing is copied.
    if (input_shape) {
      shape = *input_shape;
    } else if (frame != nullptr) {
      shape = WorldShape{frame->shape().width, frame->shape().height, depth_};
    }
    input_ = std::make_unique<OwnedWorld>(shape);
    input_before_stale_ = true;
    if (frame != nullptr) CopyPixels(*frame, *input_);
  }
  // Tested apart from the input, because TakeOutput moves the output away and the next render then
  // needs a new one beside the kept input.
  if (output_ == nullptr) {
    const WorldShape shape =
        output_shape ? *output_shape
                     : WorldShape{input_->shape().width, input_->shape().height, depth_};
    output_ = std::make_unique<OwnedWorld>(shape);
    output_->FillBytes(output_fill);
  }
}

void SmartRequest::CheckWorldGuards() {
  // Damaged guards are tested first and the comparison is the else branch, so one overrun is not
  // also reported as a changed input.
  if (input_ != nullptr && !input_->GuardsIntact()) {
    host_.reporter().Raise(CheckId::kInputOverrun,
                           "the render wrote outside the input world's pixels");
    input_before_stale_ = true;  // the next render is judged from what this one left
  } else if (input_ != nullptr && !std::equal(input_->storage().begin(), input_->storage().end(),
                                              input_before_.begin(), input_before_.end())) {
    host_.reporter().Raise(CheckId::kInputChanged, "the render changed the input world's pixels");
    input_before_stale_ = true;
  }
  if (output_ != nullptr && !output_->GuardsIntact()) {
    host_.reporter().Raise(CheckId::kOutputOverrun,
                           "the render wrote outside the output world's pixels");
  }
}

PF_Err SmartRequest::AnswerCheckoutLayer(PF_ParamIndex index, A_long checkout_id,
                                         const PF_RenderRequest& req, A_long what_time,
                                         A_long time_step, A_u_long time_scale,
                                         PF_CheckoutResult* result) {
  PF_CheckoutResult answer{};
  if (checkout_result) {
    answer = *checkout_result;
  } else {
    std::shared_ptr<const OwnedWorld> frame;
    if (current_frame_ != nullptr && what_time == current_frame_time_) {
      frame = current_frame_;
    } else if (instance_.layer != nullptr) {
      frame = instance_.layer->FrameAt(what_time);
    }
    const PF_LRect bounds = frame != nullptr
                                ? PF_LRect{0, 0, frame->shape().width, frame->shape().height}
                                : PF_LRect{0, 0, 0, 0};
    // A request of left 10, top 10, right 200, bottom 50 on a 100x80 frame is answered with 10,
    // 10, 100, 50, and the maximum is the whole frame. Without a frame both rectangles are empty
    // and the call still succeeds.
    answer.result_rect = Intersect(req.rect, bounds);
    answer.max_result_rect = bounds;
    answer.par = PF_RationalScale{1, 1};
  }
  *result = answer;
  layer_requests_.push_back(
      LayerRequest{index, checkout_id, req, what_time, time_step, time_scale, answer});
  return PF_Err_NONE;
}

bool SmartRequest::WasCheckedOut(A_long checkout_id) const {
  // The list is emptied only by PreparePreRender, so the ids of the latest pre-render stay valid
  // through its render.
  return std::any_of(layer_requests_.begin(), layer_requests_.end(),
                     [checkout_id](const LayerRequest& r) { return r.checkout_id == checkout_id; });
}

PF_EffectWorld* SmartRequest::HandInput(CommandLedger& ledger) {
  // input_format alters only the format recorded for the world; its pixels and depth stay as they
  // are.
  ledger.WorldHanded(input_->world(),
                     HandedWorld{input_->shape().depth, input_format.value_or(input_->format())});
  return input_->world();
}

PF_EffectWorld* SmartRequest::HandOutput(CommandLedger& ledger) {
  ledger.WorldHanded(output_->world(),
                     HandedWorld{output_->shape().depth, output_->format(), true});
  return output_->world();
}

}  // namespace headless
