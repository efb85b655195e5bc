#pragma once

#include "hostapi/host_api.h"

namespace velm {

// What the user is shown when the change tracking of a pass fails.
inline constexpr char kTrackingErrorText[] = "ERROR";

// One pass for a parameter change or a controls update: shows the controls that "Mode" uses and
// hides the others, renews the parameter-state snapshot when the host reports a change, and asks
// the host to refresh the controls.
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                         PF_LayerDef* output, void* extra);

}  // namespace velm
