/*
 * Takes and gives back the world suite directly through the basic suite. No guard tracks it, so
 * the caller must match each successful acquire with one release. Both failure paths go through
 * ShowSuiteError, which fills out_data and supplies the error code.
 */
#include "host/world_suite.h"

#include "host/suite_ids.h"

namespace velm {
namespace {

PF_Err ShowSuiteError(const PF_InData* in_data, PF_OutData* out_data, const char* message) {
  // Or-ed in, so flags the command has already set survive.
  out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  in_data->utils->ansi.calls.sprintf(out_data->return_msg, message);
  return PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace

PF_Err AcquireWorldSuite(const PF_InData* in_data, PF_OutData* out_data,
                         const PF_WorldSuite2** suite, const char* message) {
  // Starts null so that a missing basic suite ends in the same failure test as a host that
  // supplies nothing.
  const void* acquired = nullptr;
  if (in_data->pica_basicP != nullptr) {
    in_data->pica_basicP->AcquireSuite(kWorldSuiteId.name, kWorldSuiteId.version, &acquired);
  }
  *suite = static_cast<const PF_WorldSuite2*>(acquired);
  // By now *suite is null on failure, not left at its old value.
  if (acquired == nullptr) return ShowSuiteError(in_data, out_data, message);
  return PF_Err_NONE;
}

PF_Err ReleaseWorldSuite(const PF_InData* in_data, PF_OutData* out_data, const char* message) {
  if (in_data->pica_basicP == nullptr) return ShowSuiteError(in_data, out_data, message);
  in_data->pica_basicP->ReleaseSuite(kWorldSuiteId.name, kWorldSuiteId.version);
  return PF_Err_NONE;
}

}  // namespace velm
