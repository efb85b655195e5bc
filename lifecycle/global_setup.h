#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Declares the version and capability flags, makes the global record and registers the effect
// with the host's AEGP interface for its plug-in id.
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);

}  // namespace velm
