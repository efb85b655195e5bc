// The smart-render callbacks: the pre-render's checkout_layer, and the render's input pixels
// (checkout id 0, the current-time input) and output world.
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// The request of the running command when it is cmd; else a report naming op, and null.
SmartRenderRequest* RequestOf(CommandLedger& ledger, PF_Cmd cmd, const char* op) {
  // Both conditions are needed: the command may carry no request at all, and a pre-render callback
  // kept and called during the render, or the reverse, must not be answered from the request it
  // finds there.
  if (ledger.smart() != nullptr && ledger.cmd() == cmd) return ledger.smart();
  ledger.kernel().reporter().Raise(CheckId::kCallbackOutsideItsCommand,
                                   std::string(op) + " was called outside a " + CommandName(cmd));
  return nullptr;
}

// Checks the call and then leaves the answer to the request, whose result is returned unchanged. A
// foreign effect_ref is reported but does not end the call.
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* result) {
  CommandLedger* ledger = ServiceLedger("checkout_layer");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  CheckEffectRef(*ledger, effect_ref, "checkout_layer");
  // The call is entered before its command and arguments are checked, so a misplaced call has also
  // gone through Enter.
  if (auto fault =
          kernel.Enter("checkout_layer", {index, checkout_id, what_time, time_step, time_scale})) {
    return *fault;
  }
  SmartRenderRequest* request = RequestOf(*ledger, PF_Cmd_SMART_PRE_RENDER, "checkout_layer");
  if (request == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (req == nullptr || result == nullptr) {
    kernel.reporter().Raise(CheckId::kNullArgument,
                            "checkout_layer was given no request or no result to fill");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The range is tested first because At is evaluated only when the index lies within the
  // definitions. With three parameters, -1 and 3 are reported without a lookup, while 0 to 2 go on
  // to the type test.
  if (index < 0 || index >= kernel.definitions().Count() ||
      kernel.definitions().At(index).param_type != PF_Param_LAYER) {
    kernel.reporter().Raise(CheckId::kNotALayer, "checkout_layer was asked for parameter " +
                                                     std::to_string(index) +
                                                     ", which is not a layer");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return request->AnswerCheckoutLayer(index, checkout_id, *req, what_time, time_step, time_scale,
                                      result);
}

// Depends on the earlier pre-render: the pixels are handed out only for an id that was checked out
// there. The caller's pointer is written on success alone.
PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
  CommandLedger* ledger = ServiceLedger("checkout_layer_pixels");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "checkout_layer_pixels");
  if (auto fault = ledger->kernel().Enter("checkout_layer_pixels", {checkout_id})) return *fault;
  SmartRenderRequest* request = RequestOf(*ledger, PF_Cmd_SMART_RENDER, "checkout_layer_pixels");
  if (request == nullptr || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Two conditions must hold: the id is 0, and it was checked out. Id 5 is refused even if the
  // pre-render checked it out, and id 0 is refused if it did not.
  if (checkout_id != 0 || !request->WasCheckedOut(checkout_id)) {
    ledger->kernel().reporter().Raise(
        CheckId::kUnknownCheckoutId,
        "checkout_layer_pixels was asked for checkout id " + std::to_string(checkout_id));
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  *pixels = request->HandInput(*ledger);
  return PF_Err_NONE;
}

// The result is settled by Enter alone: its fault if there is one, otherwise success. The id is
// passed to Enter and used nowhere else.
PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
  CommandLedger* ledger = ServiceLedger("checkin_layer_pixels");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "checkin_layer_pixels");
  const std::optional<PF_Err> fault = ledger->kernel().Enter("checkin_layer_pixels", {checkout_id});
  return fault ? *fault : PF_Err_NONE;
}

// Takes no checkout id, so unlike the input pixels the output needs no matching checkout in the
// pre-render; being inside a smart render is enough.
PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  CommandLedger* ledger = ServiceLedger("checkout_output");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  CheckEffectRef(*ledger, effect_ref, "checkout_output");
  if (auto fault = ledger->kernel().Enter("checkout_output", {})) return *fault;
  SmartRenderRequest* request = RequestOf(*ledger, PF_Cmd_SMART_RENDER, "checkout_output");
  if (request == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = request->HandOutput(*ledger);
  return PF_Err_NONE;
}

}  // namespace

PF_PreRenderCallbacks PreRenderCallbacks() {
  // Must have static storage: the stub's lambda captures nothing, and could not name an automatic
  // array here. With a capture it would no longer convert to the plain function pointer a slot
  // holds.
  static constexpr char kPreRenderName[] = "extra->cb (pre-render)";
  return PF_PreRenderCallbacks{
      .checkout_layer = CheckoutLayer,
      VELM_UNPROVIDED(kPreRenderName, PF_PreRenderCallbacks, GuidMixInPtr),
  };
}

// Every slot named here has a service behind it, so no stub and no table name for reports are
// needed.
PF_SmartRenderCallbacks SmartRenderCallbacks() {
  return PF_SmartRenderCallbacks{
      .checkout_layer_pixels = CheckoutLayerPixels,
      .checkin_layer_pixels = CheckinLayerPixels,
      .checkout_output = CheckoutOutput,
  };
}

}  // namespace headless
