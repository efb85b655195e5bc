// One applied effect in the headless host: the plug-in set up as a host sets it up, its five
// controls set, and its contact sheet rendered at any time of the clip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/base/status.h"
#include "cli/effect/clip_layer.h"
#include "headless/driver/host.h"
#include "headless/world.h"
#include "render/controls.h"

namespace cli {

using EffectControls = velm::Controls;

struct SessionSetup {
  std::string plugin_path;
  headless::Depth depth = headless::Depth::k8;
  EffectControls controls;
};

class EffectSession {
 public:
  // The plug-in must have passed ProbePlugin. The render's resolution is the layer's.
  static Status Start(const SessionSetup& setup, std::shared_ptr<ClipLayer> layer,
                      std::unique_ptr<EffectSession>* session);
  ~EffectSession();
  EffectSession(const EffectSession&) = delete;
  EffectSession& operator=(const EffectSession&) = delete;

  // The sheet with the current time at the start of the clip's frame index.
  Status Render(std::int64_t frame, std::unique_ptr<headless::OwnedWorld>* sheet);

  headless::Host& host() { return *host_; }
  headless::Instance& instance() { return *instance_; }

 private:
  EffectSession() = default;
  Status Send(PF_Cmd cmd, headless::Instance* instance);

  std::unique_ptr<headless::Host> host_;
  headless::Instance* instance_ = nullptr;
  std::shared_ptr<ClipLayer> layer_;
  headless::Depth depth_ = headless::Depth::k8;
  bool sequence_set_up_ = false;
};

// "the plug-in failed SMART_RENDER with error 516: <its message>".
std::string PluginFailure(PF_Cmd cmd, PF_Err err, const std::string& return_msg, A_long out_flags);

}  // namespace cli
