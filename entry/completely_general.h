#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Copies the NUL-terminated text at extra into return_msg, cut to the 255 characters it holds;
// a null extra leaves an empty text.
PF_Err CompletelyGeneral(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                         PF_LayerDef* output, void* extra);

}  // namespace velm
