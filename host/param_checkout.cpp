/*
 * Pairs each checkout_param with one checkin_param, using in_data_ as the mark that a check-in is
 * still owed. A repeated Checkout first returns the earlier definition and drops that result.
 */
#include "host/param_checkout.h"

#include <cstring>

namespace velm {

ParamCheckout::~ParamCheckout() { (void)Checkin(); }

PF_Err ParamCheckout::Checkout(const PF_InData* in_data, PF_ParamIndex index, A_long time,
                               A_long time_step, A_u_long time_scale) {
  (void)Checkin();
  std::memset(&def_, 0, sizeof def_);
  // Set before the call, so a checkout that fails is still checked in.
  in_data_ = in_data;
  return in_data->inter.checkout_param(in_data->effect_ref, index, time, time_step, time_scale,
                                       &def_);
}

PF_Err ParamCheckout::Checkin() {
  if (in_data_ == nullptr) return PF_Err_NONE;
  const PF_InData* in_data = in_data_;
  // Cleared before the call, so a failed check-in is not repeated by the destructor.
  in_data_ = nullptr;
  return in_data->inter.checkin_param(in_data->effect_ref, &def_);
}

}  // namespace velm
