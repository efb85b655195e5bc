#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Declares "Split", "Mode", "Start", "End" and "Per", in index order, then the parameter count.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);

}  // namespace velm
