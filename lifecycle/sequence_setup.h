#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Setup and resetup alike: disposes of whatever sequence data the host passed in and leaves a
// new initial form of the parameter-state snapshot in out_data->sequence_data.
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);

// Disposes of the sequence data the host passed in, if any; always returns PF_Err_NONE.
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);

}  // namespace velm
