// What a command is to the host: the effect instance it is sent for, the arguments handed to
// EntryPointFunc, and the states the host checks the command against.
#pragma once

#include <memory>
#include <vector>

#include "headless/layer_source.h"
#include "headless/stores/param_store.h"
#include "headless/world.h"
#include "hostapi/host_api.h"

namespace headless {

class CommandLedger;

// The plug-in's state as the host sees it, checked on every command.
enum class GlobalState { kLoaded, kGlobalSetUp, kParamsSetUp };
enum class InstanceState { kCreated, kSequenceSetUp, kSetDown };
const char* CommandName(PF_Cmd cmd);
// Whether cmd is sent for an effect instance.
bool NeedsInstance(PF_Cmd cmd);

// One applied effect: its sequence data, parameter values and time values.
struct Instance {
  InstanceState state = InstanceState::kCreated;
  PF_Handle sequence_data = nullptr;
  ParamValues values;
  A_long current_time = 0;
  A_long time_step = 1;
  A_long total_time = 1;
  A_u_long time_scale = 1;
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};
  A_long width = 0;
  A_long height = 0;
  std::shared_ptr<LayerSource> layer;
};

// A world the host handed the plug-in during a command, as fill, copy, PF_GetPixelFormat and
// the samplers know it.
struct HandedWorld {
  Depth depth = Depth::k8;
  PF_PixelFormat format = PF_PixelFormat_ARGB32;  // what PF_GetPixelFormat reports
  bool writable = false;  // only the output; the input and the layer's frames are for reading
  const BoxSums* sums = nullptr;      // a layer frame's box sums, when it has them
  const BlockMeans* means = nullptr;  // and its block means
};

// What the smart-render callbacks ask of the render request a command belongs to.
class SmartRenderRequest {
 public:
  virtual Depth depth() const = 0;
  virtual PF_Err AnswerCheckoutLayer(PF_ParamIndex index, A_long checkout_id,
                                     const PF_RenderRequest& req, A_long what_time,
                                     A_long time_step, A_u_long time_scale,
                                     PF_CheckoutResult* result) = 0;
  virtual bool WasCheckedOut(A_long checkout_id) const = 0;
  // The render's worlds, handed to the command that ledger keeps.
  virtual PF_EffectWorld* HandInput(CommandLedger& ledger) = 0;
  virtual PF_EffectWorld* HandOutput(CommandLedger& ledger) = 0;

 protected:
  ~SmartRenderRequest() = default;
};

// What the host hands EntryPointFunc for one command; a test may change any of it before Run.
struct Command {
  PF_Cmd cmd = 0;
  Instance* instance = nullptr;
  PF_InData in_data{};
  PF_OutData out_data{};
  std::vector<PF_ParamDef> param_values;
  std::vector<PF_ParamDef*> params;
  PF_LayerDef* output = nullptr;
  void* extra = nullptr;
  SmartRenderRequest* smart = nullptr;  // the request a pre-render or render belongs to
};

}  // namespace headless
