// The smart-render callbacks: the pre-render's checkout_layer, and the render's input pixels
// (checkout id 0, the current-time input) and output world.
#include "headless/services.h"
#include "headless/unprovided_slot.h"
#include "headless/smart_request.h"

namespace headless {
namespace {

// The request of the running command when it is cmd; else a report naming op, and null.
SmartRequest* RequestOf(Host& host, PF_Cmd cmd, const char* op) {
  CommandContext* context = CurrentCommand();
  // Both conditions are needed: smart is null when the command has no request, and the command
  // number keeps pre-render calls and render calls apart. CurrentCommand is dereferenced
  // unchecked, so callers come here only after ServiceHost has given them a host.
  if (context->smart != nullptr && context->command->cmd == cmd) return context->smart;
  host.reporter().Violation(std::string(op) + " was called outside a " + CommandName(cmd) +
                            "; it belongs to that command only");
  return nullptr;
}

// The checks run from the outside in: host, effect reference, planned fault, command, pointers,
// parameter index. Only a call that passes all of them reaches AnswerCheckoutLayer, and until then
// result is left unwritten.
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* result) {
  Host* host = ServiceHost("checkout_layer");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "checkout_layer");
  // An error from Enter ends the call before the command and argument checks, so the plug-in gets
  // that code unchanged and none of the later violations is raised.
  if (auto fault = host->Enter("checkout_layer",
                               {index, checkout_id, what_time, time_step, time_scale})) {
    return *fault;
  }
  SmartRequest* request = RequestOf(*host, PF_Cmd_SMART_PRE_RENDER, "checkout_layer");
  // RequestOf has already reported the wrong command, so nothing is raised a second time here.
  if (request == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (req == nullptr || result == nullptr) {
    host->reporter().Violation("checkout_layer was given no request or no result to fill");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The range test has to come first, because At throws for an index outside the list. With 3
  // definitions, 0 to 2 go on to the type test, while -1 and 3 stop before it.
  if (index < 0 || index >= host->definitions().Count() ||
      host->definitions().At(index).param_type != PF_Param_LAYER) {
    host->reporter().Violation("checkout_layer was asked for parameter " + std::to_string(index) +
                               ", which is not a layer");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return request->AnswerCheckoutLayer(index, checkout_id, *req, what_time, time_step, time_scale,
                                      result);
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id,
                           PF_EffectWorld** pixels) {
  Host* host = ServiceHost("checkout_layer_pixels");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "checkout_layer_pixels");
  if (auto fault = host->Enter("checkout_layer_pixels", {checkout_id})) return *fault;
  SmartRequest* request = RequestOf(*host, PF_Cmd_SMART_RENDER, "checkout_layer_pixels");
  if (request == nullptr || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Both halves must hold: id 1 is refused even if the pre-render checked it out, and id 0 is
  // refused if the pre-render did not.
  if (checkout_id != 0 || !request->WasCheckedOut(checkout_id)) {
    host->reporter().Violation("checkout_layer_pixels was asked for checkout id " +
                               std::to_string(checkout_id) +
                               "; this host offers the input the pre-render checked out under "
                               "id 0 only");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  *pixels = request->HandInput(*CurrentCommand());
  return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
  Host* host = ServiceHost("checkin_layer_pixels");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "checkin_layer_pixels");
  const std::optional<PF_Err> fault = host->Enter("checkin_layer_pixels", {checkout_id});
  return fault ? *fault : PF_Err_NONE;
}

// Follows the order of CheckoutLayerPixels. The caller's pointer is written only on the last step,
// so after an error it still holds its earlier value.
PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  Host* host = ServiceHost("checkout_output");
  if (host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*host, effect_ref, "checkout_output");
  if (auto fault = host->Enter("checkout_output", {})) return *fault;
  SmartRequest* request = RequestOf(*host, PF_Cmd_SMART_RENDER, "checkout_output");
  if (request == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = request->HandOutput(*CurrentCommand());
  return PF_Err_NONE;
}

}  // namespace

// A slot missing from the initialiser would be null, and calling it would crash the plug-in, so
// GuidMixInPtr is filled as well. kPreRenderName has static storage and so outlives this call, as
// the returned table does.
PF_PreRenderCallbacks PreRenderCallbacks() {
  static constexpr char kPreRenderName[] = "extra->cb (pre-render)";
  return PF_PreRenderCallbacks{
      .checkout_layer = CheckoutLayer,
      VELM_UNPROVIDED(kPreRenderName, PF_PreRenderCallbacks, GuidMixInPtr),
  };
}

PF_SmartRenderCallbacks SmartRenderCallbacks() {
  // Designated initialisers must keep the struct's declaration order, so a further slot goes in at
  // its declared place.
  return PF_SmartRenderCallbacks{
      .checkout_layer_pixels = CheckoutLayerPixels,
      .checkin_layer_pixels = CheckinLayerPixels,
      .checkout_output = CheckoutOutput,
  };
}

}  // namespace headless
