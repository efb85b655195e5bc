// The smart-render protocol: pre-render and render extras with their callback tables.
#pragma once

#include "hostapi/pf_data.h"

#include "hostapi/pack_begin.h"

// Serves in both directions: the host states what it wants of the effect in output_request, and
// the effect passes one to checkout_layer to state what it wants of an input.
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
  A_long reserved[4];
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  PF_Boolean solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};

// Receives the pointer that pre-render stored in pre_render_data; the host calls it when done with
// that data, so the render must not free it.
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

// The GPU members that the 13.x interface appends are storage here: this effect renders on the
// CPU only. The 12.x-era host ends the input at bitdepth.
struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
#if !VELM_HOSTAPI_LEGACY32
  void* gpu_data;
  A_long what_gpu;
  A_u_long device_index;
#endif
};

struct PF_PreRenderOutput {
  // The area this render yields, which must lie within max_result_rect, the most the effect could
  // yield.
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  A_short flags;
  void* pre_render_data;
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
  // Returns rectangles and scale but no pixels. The effect chooses checkout_id, and the render
  // passes the same number to checkout_layer_pixels to reach this layer's pixels.
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* result);
  PF_UnusedSlot GuidMixInPtr;
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  // The pointer pre-render left in its output. It stands ahead of the GPU members, so both layouts
  // have it.
  void* pre_render_data;
#if !VELM_HOSTAPI_LEGACY32
  void* gpu_data;
  A_long what_gpu;
  A_u_long device_index;
#endif
};

struct PF_SmartRenderCallbacks {
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id,
                                  PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};

#include "hostapi/pack_end.h"
