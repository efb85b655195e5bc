// The interaction callbacks: parameters, cancellation and progress.
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"
#include "headless/world_convert.h"

namespace headless {
namespace {

// Records one parameter definition under index. A null def is logged with an empty name first and
// then refused, so the log shows the attempt.
PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  CommandLedger* ledger = ServiceLedger("add_param");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  (void)effect_ref;
  if (auto fault = kernel.Enter("add_param", {index}, def != nullptr ? def->name : "")) {
    return *fault;
  }
  if (def == nullptr || !kernel.definitions().Add(index, *def)) return PF_Err_BAD_CALLBACK_PARAM;
  return PF_Err_NONE;
}

// what_time in units of 1/time_scale second, in the instance's units (rounded down).
A_long InInstanceUnits(const Instance& instance, A_long what_time, A_u_long time_scale) {
  // Equal scales need no arithmetic, so the time passes through exactly.
  if (time_scale == instance.time_scale) return what_time;
  // Widened before multiplying, since the product can exceed 32 bits: 100000 units times a scale
  // of 30000 is 3000000000.
  const std::int64_t scaled = static_cast<std::int64_t>(what_time) * instance.time_scale;
  // Signed on purpose. Dividing by an unsigned type of the same width would turn a negative time
  // into a huge positive one. It must not be zero, which CheckoutParam rules out beforehand.
  const std::int64_t divisor = time_scale;
  std::int64_t t = scaled / divisor;
  // C++ division rounds toward zero, so negative times with a remainder go one lower. Time -1 at
  // scale 30 in an instance of scale 24 gives -24 / 30 = 0 with remainder -24, hence -1.
  if (scaled % divisor != 0 && scaled < 0) --t;
  return static_cast<A_long>(t);
}

// The layer's frame at time in the depth of the running render (the frame's own outside one).
PF_Err CheckoutLayer(CommandLedger& ledger, A_long time, PF_ParamDef* param) {
  Kernel& kernel = ledger.kernel();
  Instance* instance = ledger.instance();
  if (instance == nullptr || instance->layer == nullptr) {
    kernel.reporter().Raise(CheckId::kLayerWithoutSource,
                            "checkout_param of the layer in a command whose instance has no "
                            "layer source");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  std::shared_ptr<const OwnedWorld> frame = instance->layer->FrameAt(time);
  if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // During a smart render the frame is replaced by one in that render's depth. Otherwise it keeps
  // its own.
  if (ledger.smart() != nullptr) frame = InDepth(std::move(frame), ledger.smart()->depth());
  *param = kernel.definitions().At(0);
  // Copies the world's description, not its pixels. The pixels belong to frame, so the next line
  // hands frame to the ledger along with param; it comes second because the move empties frame.
  param->u.ld = *frame->world();
  ledger.LayerCheckedOut(param, std::move(frame));
  return PF_Err_NONE;
}

// Fills param with the definition and value of one parameter at a time given by the plug-in. The
// ledger learns of each success under the address of param, which checkin_param must pass back.
PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  CommandLedger* ledger = ServiceLedger("checkout_param");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  CheckEffectRef(*ledger, effect_ref, "checkout_param");
  // Tells the ledger which definition was refused before returning the error. The refusals below
  // use it, except the one for a null param, where there is no definition to name.
  const auto refuse = [&](PF_Err err) {
    ledger->CheckoutRefused(param);
    return err;
  };
  if (auto fault = kernel.Enter("checkout_param", {index, what_time, time_step, time_scale})) {
    return refuse(*fault);
  }
  if (param == nullptr) {
    kernel.reporter().Raise(CheckId::kNullArgument,
                            "checkout_param was given no definition to fill");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const ParamDefinitions& definitions = kernel.definitions();
  if (index < 0 || index >= definitions.Count()) {
    kernel.reporter().Raise(CheckId::kParamIndexOutOfRange,
                            "checkout_param was asked for parameter " + std::to_string(index) +
                                " of " + std::to_string(definitions.Count()));
    return refuse(PF_Err_BAD_CALLBACK_PARAM);
  }
  // Has to come before InInstanceUnits, which divides by time_scale.
  if (time_scale == 0) {
    kernel.reporter().Raise(CheckId::kZeroTimeScale, "checkout_param was given time_scale 0");
    return refuse(PF_Err_BAD_CALLBACK_PARAM);
  }
  Instance* instance = ledger->instance();
  // A command without an instance has no time scale to convert to, so what_time is used unchanged.
  const A_long time =
      instance != nullptr ? InInstanceUnits(*instance, what_time, time_scale) : what_time;
  if (definitions.At(index).param_type == PF_Param_LAYER) {
    // CheckoutLayer records its own success together with the frame, so ParamCheckedOut is called
    // in the other branch alone.
    if (PF_Err err = CheckoutLayer(*ledger, time, param)) return refuse(err);
  } else {
    *param = instance != nullptr ? ParamAt(definitions, instance->values, index, time)
                                 : definitions.At(index);
    ledger->ParamCheckedOut(param);
  }
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  CommandLedger* ledger = ServiceLedger("checkin_param");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "checkin_param");
  const std::optional<PF_Err> fault = ledger->kernel().Enter("checkin_param", {AddressArg(param)});
  // The check-in counts even when a fault is planned, and a param the ledger does not accept
  // outranks that fault.
  if (!ledger->ParamCheckedIn(param)) return PF_Err_BAD_CALLBACK_PARAM;
  return fault ? *fault : PF_Err_NONE;
}

// Once past the ledger check, a nonzero result comes from a planned fault alone, which is how
// cancellation is played out.
PF_Err Abort(PF_ProgPtr effect_ref) {
  CommandLedger* ledger = ServiceLedger("abort");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "abort");
  Kernel& kernel = ledger->kernel();
  // When not observed, the call returns before Enter, so it is neither logged nor able to fail.
  if (!kernel.Observed()) return PF_Err_NONE;
  const std::optional<PF_Err> fault = kernel.Enter("abort", {});
  return fault ? *fault : PF_Err_NONE;
}

PF_Err Progress(PF_ProgPtr effect_ref, A_long current, A_long total) {
  CommandLedger* ledger = ServiceLedger("progress");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "progress");
  Kernel& kernel = ledger->kernel();
  const std::optional<PF_Err> fault = kernel.Enter("progress", {current, total});
  // The observer is optional. It sees the numbers before a planned fault is returned, so a
  // cancelled render still shows its last progress.
  if (kernel.progress_observer) kernel.progress_observer(current, total);
  return fault ? *fault : PF_Err_NONE;
}

}  // namespace

PF_InteractCallbacks InteractCallbacks() {
  static constexpr char kInteractName[] = "in_data->inter";
  return PF_InteractCallbacks{
      .checkout_param = CheckoutParam,
      .checkin_param = CheckinParam,
      .add_param = AddParam,
      .abort = Abort,
      .progress = Progress,
      VELM_UNPROVIDED(kInteractName, PF_InteractCallbacks, register_ui),
      VELM_UNPROVIDED(kInteractName, PF_InteractCallbacks, checkout_layer_audio),
      VELM_UNPROVIDED(kInteractName, PF_InteractCallbacks, checkin_layer_audio),
      VELM_UNPROVIDED(kInteractName, PF_InteractCallbacks, get_audio_data),
      .reserved_str = {},
      .reserved = {},
  };
}

}  // namespace headless
