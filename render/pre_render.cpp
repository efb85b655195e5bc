/*
 * Prepares a render by storing the parameter values in a host handle and requesting the input
 * layer. PreRender allocates and locks the record before any checkout, so running out of memory
 * leaves nothing to check in. The record and result areas are written only once the parameters and
 * the layer have been checked out. Parameter check-ins follow on success and failure alike, and
 * their errors count before the handle is given away. RecordHandle then unlocks the handle on
 * return.
 */
#include "render/pre_render.h"

#include <cstring>

#include "host/param_checkout.h"
#include "host/suite_cache.h"
#include "params/param_ids.h"
#include "render/controls.h"
#include "render/quotient.h"
#include "render/render_settings.h"
#include "render/union_lrect.h"

namespace velm {
namespace {

// Relies on the value parameters being consecutive from PARAM_SPLIT up to PARAM_COUNT.
constexpr int kValueParamCount = PARAM_COUNT - PARAM_SPLIT;

// The record's handle: unlocked on every way out, and disposed of unless Keep() hands it over.
class RecordHandle {
 public:
  explicit RecordHandle(const PF_HandleSuite& suite)
      : suite_(suite), handle_(suite.host_new_handle(sizeof(RenderSettings))) {}
  ~RecordHandle() {
    if (handle_ == nullptr) return;
    if (locked_) suite_.host_unlock_handle(handle_);
    if (!kept_) suite_.host_dispose_handle(handle_);
  }
  RecordHandle(const RecordHandle&) = delete;
  RecordHandle& operator=(const RecordHandle&) = delete;

  PF_Handle handle() const { return handle_; }
  const PF_HandleSuite& suite() const { return suite_; }
  RenderSettings* Lock() {
    void* block = suite_.host_lock_handle(handle_);
    // Set only on success, so the destructor does not unlock a handle whose lock failed.
    locked_ = block != nullptr;
    return static_cast<RenderSettings*>(block);
  }
  void Keep() { kept_ = true; }

 private:
  // A reference, so the suite must outlive this guard; PreRender declares its SuiteCache first,
  // which makes it the later one destroyed.
  const PF_HandleSuite& suite_;
  PF_Handle handle_;
  bool locked_ = false;
  bool kept_ = false;
};

// values[i] holds parameter PARAM_SPLIT + i.
void WriteRecord(RenderSettings& record, const PF_RationalScale& downsample_x,
                 const ParamCheckout (&values)[kValueParamCount]) {
  const auto value = [&values](PF_ParamIndex index) -> const PF_ParamDefUnion& {
    return values[index - PARAM_SPLIT].def().u;
  };
  // The order follows the members of Controls, and each union member must match its parameter's
  // kind.
  const Controls controls{value(PARAM_SPLIT).sd.value, value(PARAM_MODE).pd.value,
                          value(PARAM_START).fd.value, value(PARAM_END).fd.value,
                          value(PARAM_PER).sd.value};
  std::memset(&record, 0, sizeof record);
  record.scale_x =
      Quotient(static_cast<double>(downsample_x.num), static_cast<double>(downsample_x.den));
  record.count = controls.split;
  record.mode = controls.mode;
  // 25 percent arrives as 1638400 and is stored as 0.25.
  record.start_fraction = PercentToFraction(controls.start);
  record.end_fraction = PercentToFraction(controls.end);
  record.per = controls.per;
}

}  // namespace

PF_Err PreRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_PreRenderExtra* extra) {
  // A copy, so the flag set below does not change the host's own request.
  PF_RenderRequest request = extra->input->output_request;
  SuiteCache suites(in_data->pica_basicP);
  RecordHandle record(suites.Get<PF_HandleSuite>());
  if (record.handle() == nullptr) return PF_Err_OUT_OF_MEMORY;
  RenderSettings* settings = record.Lock();
  if (settings == nullptr) return PF_Err_OUT_OF_MEMORY;
  extra->output->pre_render_data = record.handle();

  PF_Err err = PF_Err_NONE;
  ParamCheckout values[kValueParamCount];
  // Stops at the first failure, leaving the later entries without a checkout.
  for (int i = 0; i < kValueParamCount && err == PF_Err_NONE; ++i) {
    err = values[i].Checkout(in_data, PARAM_SPLIT + i, in_data->current_time, in_data->time_step,
                             in_data->time_scale);
  }
  if (err == PF_Err_NONE) {
    request.preserve_rgb_of_zero_alpha = true;
    PF_CheckoutResult checkout;
    std::memset(&checkout, 0, sizeof checkout);
    err = extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, kInputCheckoutId, &request,
                                    in_data->current_time, in_data->time_step, in_data->time_scale,
                                    &checkout);
    if (err == PF_Err_NONE) {
      // Has to precede the check-ins, because it reads the definitions while they are checked out.
      WriteRecord(*settings, in_data->downsample_x, values);
      UnionLRect(checkout.result_rect, extra->output->result_rect);
      UnionLRect(checkout.max_result_rect, extra->output->max_result_rect);
    }
  }
  // Runs over the whole array, including entries whose checkout failed or was not attempted. The
  // first error is the one returned, and a check-in error alone also fails the call.
  for (ParamCheckout& value : values) {
    const PF_Err checkin_err = value.Checkin();
    if (err == PF_Err_NONE) err = checkin_err;
  }

  if (err == PF_Err_NONE) {
    // From here on the record is the host's, with or without a render to read it: the host
    // releases it by calling this deleter, its own host_dispose_handle, on its own handle.
    extra->output->delete_pre_render_data_func =
        reinterpret_cast<PF_DeletePreRenderDataFunc>(record.suite().host_dispose_handle);
    // After this the destructor still unlocks the handle but no longer disposes of it.
    record.Keep();
  } else {
    extra->output->pre_render_data = nullptr;  // the guard disposes of the handle
  }
  return err;
}

}  // namespace velm
