/*
 * Formats the effect's name, version and tagline into return_msg with a sprintf supplied by the
 * host, taken from a suite or from in_data's callbacks as a compile-time constant decides.
 */
#include "entry/about.h"

#include "host/suite_cache.h"
#include "identity/effect_info.h"

namespace velm {

PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
             PF_LayerDef* /*output*/) {
  if constexpr (kBuild32) {
    SuiteCache suites(in_data->pica_basicP);
    suites.Get<PF_ANSISuite1>().sprintf(out_data->return_msg, "%s, v%d.%d\r%s", kEffectName,
                                        kVersionMajor, kVersionMinor, kAboutTagline);
  } else {
    // Here the bug number follows the minor one without a dot.
    in_data->utils->ansi.calls.sprintf(out_data->return_msg, "%s, v%d.%d%d\r%s", kEffectName,
                                       kVersionMajor, kVersionMinor, kVersionBug, kAboutTagline);
  }
  return PF_Err_NONE;
}

}  // namespace velm
