// The interaction callbacks: parameters, cancellation and progress.
#include "headless/services.h"

namespace headless {
namespace {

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

}  // namespace

void InstallInteractCallbacks(PF_InteractCallbacks& inter) { inter.add_param = AddParam; }

}  // namespace headless
