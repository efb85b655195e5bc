#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Writes the effect's name, version and tagline into return_msg.
PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

}  // namespace velm
