// One parameter checked out through the interact callbacks. The definition is cleared before the
// checkout and, once handed to checkout_param (whatever that returned), checked back in: by
// Checkin, whose result the caller weighs, or else when the guard goes out of scope.
#pragma once

#include "hostapi/host_api.h"

namespace velm {

class ParamCheckout {
 public:
  ParamCheckout() = default;
  ~ParamCheckout();
  ParamCheckout(const ParamCheckout&) = delete;
  ParamCheckout& operator=(const ParamCheckout&) = delete;

  PF_Err Checkout(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step,
                  A_u_long time_scale);
  // Checks in a definition handed to checkout_param; 0 when there is none.
  PF_Err Checkin();

  const PF_ParamDef& def() const { return def_; }
  PF_ParamDef& def() { return def_; }

 private:
  const PF_InData* in_data_ = nullptr;  // set while the definition is out
  PF_ParamDef def_{};
};

}  // namespace velm
