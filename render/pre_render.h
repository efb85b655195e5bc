#pragma once

#include "hostapi/host_api.h"

namespace velm {

// Smart pre-render: reads the five parameters at the current time into a RenderSettings record
// in a new handle, given to the host as pre-render data, asks for the input layer (checkout id 0)
// over the requested area and reports the result areas.
//
// The record's handle is unlocked before returning. When the call fails after the handle was
// made, the handle is disposed of and pre_render_data cleared, so that no render can reach it;
// on success the SmartRender of the same request disposes of it.
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);

}  // namespace velm
