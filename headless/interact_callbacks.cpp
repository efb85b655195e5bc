// The interaction callbacks: parameters, cancellation and progress.
#include "headless/services.h"
#include "headless/unprovided_slot.h"
#include "headless/smart_request.h"
#include "headless/world_convert.h"

namespace headless {
namespace {

// Gives a pointer the integer form that call log arguments have.
std::int64_t Address(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// The call is logged before def is checked, so a null definition shows up in the log with an empty
// name. Definitions go to the host, not to an instance, and Prepare reads them from there for
// later commands.
PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  Host* host = ServiceHost("add_param");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  (void)effect_ref;
  if (auto fault = host->Enter("add_param", {index}, def != nullptr ? def->name : "")) {
    return *fault;
  }
  if (def == nullptr || !host->definitions().Add(index, *def)) return PF_Err_BAD_CALLBACK_PARAM;
  return PF_Err_NONE;
}

// what_time in units of 1/time_scale second, in the instance's units (rounded down).
A_long InInstanceUnits(const Instance& instance, A_long what_time, A_u_long time_scale) {
  if (time_scale == instance.time_scale) return what_time;
  // The product is formed in 64 bits because a 32-bit time multiplied by a scale can overflow 32
  // bits.
  const std::int64_t scaled = static_cast<std::int64_t>(what_time) * instance.time_scale;
  const std::int64_t divisor = time_scale;
  std::int64_t t = scaled / divisor;
  // Integer division rounds toward zero, so negative times with a remainder need one step down.
  // With an instance scale of 24, time -7 at scale 30 gives -168 / 30 = -5, remainder -18, and
  // becomes -6; time 7 gives 5.
  if (scaled % divisor != 0 && scaled < 0) --t;
  return static_cast<A_long>(t);
}

// The layer's frame at time in the depth of the running render (the frame's own outside one).
PF_Err CheckoutLayer(Host& host, CommandContext& context, A_long time, PF_ParamDef* param) {
  Instance* instance = context.command->instance;
  if (instance == nullptr || instance->layer == nullptr) {
    host.reporter().Violation("checkout_param of the layer in a command whose instance has no "
                              "layer source; the test must set Instance::layer");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  std::shared_ptr<const OwnedWorld> frame = instance->layer->FrameAt(time);
  if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Inside a smart render request the frame must match the request's depth; the converted frame
  // then replaces the layer's own in the bookkeeping below.
  if (context.smart != nullptr) frame = InDepth(std::move(frame), context.smart->depth());
  *param = host.definitions().At(0);
  param->u.ld = *frame->world();
  // The key is the address inside the caller's definition, because that is the world the plug-in
  // will pass back. The writable flag keeps its default of false.
  context.worlds[&param->u.ld] = HandedWorld{frame->shape().depth, frame->format()};
  // The shared pointer keeps the frame alive until its check-in, even if the layer source lets go
  // of it. It is a list because one definition may be checked out into more than once.
  context.layers_out[param].push_back(std::move(frame));
  return PF_Err_NONE;
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                     A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
  Host* host = ServiceHost("checkout_param");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CommandContext& context = *CurrentCommand();
  CheckEffectRef(*host, effect_ref, "checkout_param");
  // A failed checkout is remembered, so a plug-in that checks in on its error path is not blamed
  // for it. A null definition cannot be recorded.
  const auto refuse = [&](PF_Err err) {
    if (param != nullptr) ++context.failed_checkouts[param];
    return err;
  };
  if (auto fault = host->Enter("checkout_param", {index, what_time, time_step, time_scale})) {
    return refuse(*fault);
  }
  if (param == nullptr) {
    host->reporter().Violation("checkout_param was given no definition to fill");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (index < 0 || index >= host->definitions().Count()) {
    host->reporter().Violation("checkout_param was asked for parameter " + std::to_string(index) +
                               " of " + std::to_string(host->definitions().Count()));
    return refuse(PF_Err_BAD_CALLBACK_PARAM);
  }
  // This has to be refused before InInstanceUnits, which divides by time_scale.
  if (time_scale == 0) {
    host->reporter().Violation("checkout_param was given time_scale 0; pass in_data->time_scale");
    return refuse(PF_Err_BAD_CALLBACK_PARAM);
  }
  Instance* instance = context.command->instance;
  const A_long time = instance != nullptr ? InInstanceUnits(*instance, what_time, time_scale)
                                          : what_time;
  if (host->definitions().At(index).param_type == PF_Param_LAYER) {
    if (PF_Err err = CheckoutLayer(*host, context, time, param)) return refuse(err);
  } else {
    *param = instance != nullptr ? ParamAt(host->definitions(), instance->values, index, time)
                                 : host->definitions().At(index);
  }
  // Counted only once the checkout has succeeded. Account reports what is still counted when the
  // command ends.
  ++context.params_out[param];
  return PF_Err_NONE;
}

// A check-in gives back the latest checkout into that definition; the world of a layer checked
// out there is unknown to the host's world services from then on.
PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  Host* host = ServiceHost("checkin_param");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CommandContext& context = *CurrentCommand();
  CheckEffectRef(*host, effect_ref, "checkin_param");
  // A planned fault changes only the returned code. The check-in below is still carried out, so
  // Account does not report the parameter as left out.
  const std::optional<PF_Err> fault = host->Enter("checkin_param", {Address(param)});
  auto out = context.params_out.find(param);
  if (out != context.params_out.end() && out->second > 0) {
    // Two checkouts into one definition need two check-ins; the entry goes when the count reaches
    // zero.
    if (--out->second == 0) context.params_out.erase(out);
    auto layers = context.layers_out.find(param);
    if (layers != context.layers_out.end()) {
      // The newest frame is the one being given back, so its guards are checked before it is
      // dropped from the list.
      if (!layers->second.back()->GuardsIntact()) {
        host->reporter().Violation("a layer frame checked out into " + Hex(param) +
                                   " was written outside its pixels; a layer is for reading");
      }
      layers->second.pop_back();
      if (layers->second.empty()) {
        context.layers_out.erase(layers);
        context.worlds.erase(&param->u.ld);
        // The samplers remember the last source they checked. Without this reset they could go on
        // accepting a world that has just been checked in.
        context.sampled_world = nullptr;
      }
    }
  } else if (auto failed = context.failed_checkouts.find(param);
             failed != context.failed_checkouts.end()) {
    if (--failed->second == 0) context.failed_checkouts.erase(failed);
  } else {
    host->reporter().Violation("checkin_param was given " + Hex(param) +
                               ", which holds no checked-out parameter; check in only what "
                               "checkout_param filled, once");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return fault ? *fault : PF_Err_NONE;
}

PF_Err Abort(PF_ProgPtr effect_ref) {
  Host* host = ServiceHost("abort");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "abort");
  // Plug-ins may poll this very often, so with logging off and no faults planned the call skips
  // the bookkeeping. A planned fault is how a cancellation reaches the plug-in, since a nonzero
  // result means stop.
  if (!host->Observed()) return PF_Err_NONE;
  const std::optional<PF_Err> fault = host->Enter("abort", {});
  return fault ? *fault : PF_Err_NONE;
}

PF_Err Progress(PF_ProgPtr effect_ref, A_long current, A_long total) {
  Host* host = ServiceHost("progress");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "progress");
  const std::optional<PF_Err> fault = host->Enter("progress", {current, total});
  // The observer is told even when a fault is about to be returned.
  if (host->progress_observer) host->progress_observer(current, total);
  return fault ? *fault : PF_Err_NONE;
}

}  // namespace

// Prepare puts the returned table into in_data by value. The slots follow the struct's declaration
// order, as C++ requires of designated initializers.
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
