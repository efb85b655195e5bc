/*
 * Drives one plug-in instance through its life in the headless host. Start describes the clip to
 * the instance, sends the setup commands in order and then fills in the controls. Render moves the
 * instance's current time and asks the host for a frame, whose pixels come from the layer that
 * session and instance share. The destructor closes the sequence if setup got that far. Errors
 * come back as a Status, with text built by PluginFailure.
 */
#include "cli/effect/effect_session.h"

#include <cstring>
#include <utility>

#include "cli/base/out_of_memory.h"
#include "headless/driver/render_session.h"
#include "params/param_ids.h"

namespace cli {

std::string PluginFailure(PF_Cmd cmd, PF_Err err, const std::string& return_msg, A_long out_flags) {
  std::string text = std::string("the plug-in failed ") + headless::CommandName(cmd) +
                     " with error " + std::to_string(err);
  // The plug-in's own text is added only when it set the display flag and left a message.
  if ((out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0 && !return_msg.empty())
    text += ": " + return_msg;
  return text;
}

Status EffectSession::Start(const SessionSetup& setup, std::shared_ptr<ClipLayer> layer,
                            std::unique_ptr<EffectSession>* session) {
  // Held locally until setup succeeds: an early return destroys it and leaves the caller's
  // *session untouched.
  std::unique_ptr<EffectSession> s(new EffectSession());
  s->host_ = std::make_unique<headless::Host>(setup.plugin_path,
                                              headless::HostOptions{headless::Strictness::kWarn});
  // The call log would hold one entry per sampled pixel.
  s->host_->set_log_enabled(false);
  s->layer_ = std::move(layer);
  s->depth_ = setup.depth;

  headless::Instance& instance = s->host_->NewInstance();
  s->instance_ = &instance;
  const FrameSource& clip = s->layer_->source();
  const MediaTiming& timing = clip.timing();
  instance.time_scale = timing.time_scale;
  instance.time_step = timing.time_step;
  instance.total_time = timing.total_time;
  instance.width = s->layer_->width();
  instance.height = s->layer_->height();
  // A layer downsample of 2 becomes the scale 1/2; the width and height set above are already the
  // reduced ones.
  instance.downsample_x = instance.downsample_y =
      PF_RationalScale{1, static_cast<A_u_long>(s->layer_->downsample())};
  instance.layer = s->layer_;

  // Each command is sent only if the one before it succeeded.
  Status status = s->Send(PF_Cmd_GLOBAL_SETUP, nullptr);
  if (status.ok()) status = s->Send(PF_Cmd_PARAMS_SETUP, nullptr);
  if (status.ok()) status = s->Send(PF_Cmd_SEQUENCE_SETUP, &instance);
  if (!status.ok()) return status;
  // Set only once all three commands have succeeded, so the destructor sends no setdown for a
  // sequence that was not set up.
  s->sequence_set_up_ = true;

  const EffectControls& c = setup.controls;
  instance.values.Set(velm::PARAM_SPLIT, c.split);
  instance.values.Set(velm::PARAM_MODE, c.mode);
  instance.values.Set(velm::PARAM_START, c.start);
  instance.values.Set(velm::PARAM_END, c.end);
  instance.values.Set(velm::PARAM_PER, c.per);
  *session = std::move(s);
  return Status::Ok();
}

// The body runs before the members are destroyed, so host_ is still there to take the command.
EffectSession::~EffectSession() {
  if (sequence_set_up_) host_->Send(PF_Cmd_SEQUENCE_SETDOWN, instance_);
}

Status EffectSession::Send(PF_Cmd cmd, headless::Instance* instance) {
  headless::Command command = host_->Prepare(cmd, instance);
  const PF_Err err = host_->Run(command);
  if (err == PF_Err_NONE) return Status::Ok();
  const char* msg = command.out_data.return_msg;
  // strnlen stops at the buffer's size, so a message that fills it without a terminating zero is
  // not read past its end.
  return Status::Error(
      PluginFailure(cmd, err, std::string(msg, strnlen(msg, sizeof command.out_data.return_msg)),
                    command.out_data.out_flags));
}

Status EffectSession::Render(std::int64_t frame, std::unique_ptr<headless::OwnedWorld>* sheet) {
  instance_->current_time = FrameStart(layer_->source().timing(), frame);
  headless::RenderResult result = headless::RenderFrame(*host_, *instance_, depth_);
  // Reported apart from other plug-in failures, with the sheet's size worked out from the layer's
  // size and the depth.
  if (result.err == PF_Err_OUT_OF_MEMORY) {
    const A_long w = layer_->width(), h = layer_->height();
    return OutOfMemory("the plug-in's " + WorldText(w, h, depth_, "sheet"),
                       WorldBytes(w, h, depth_));
  }
  if (result.err != PF_Err_NONE) {
    return Status::Error(
        PluginFailure(result.failed_cmd, result.err, result.return_msg, result.out_flags));
  }
  // A render without an error code can still lack a picture; *sheet is written only when there is
  // one.
  if (result.output == nullptr) return Status::Error("the host produced no output world");
  *sheet = std::move(result.output);
  return Status::Ok();
}

}  // namespace cli
