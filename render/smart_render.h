#pragma once

#include "hostapi/host_api.h"

namespace velm {

// The render's own error: a world too narrow for the input's width, or of another height.
enum : PF_Err { ERR_WORLD_MISMATCH = 255 };

// Smart render: takes the RenderSettings record from the pre-render data (then unlocks and
// disposes of its handle), clears the output to transparent black and draws the contact sheet:
// the single frame copied whole, or each planned frame area-sampled into its cell, in the depth
// of the input world. "PF World Suite" is released on every way out.
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

}  // namespace velm
