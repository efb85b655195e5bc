// The effect suites that the host offers through the basic suite, with their names. Each is
// declared slot for slot to its end; slots this project never calls are PF_UnusedSlot.
#pragma once

#include "hostapi/pf_data.h"

#define kPFHandleSuite "PF Handle Suite"
#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFANSISuite "PF ANSI Suite"
#define kPFWorldSuite "PF World Suite"
#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSamplingFloatSuite "PF SamplingFloat Suite"

#include "hostapi/pack_begin.h"

// "PF Handle Suite": version 2 in the 13.x interface; version 1 of the 12.x interface is taken to
// begin with the same slots (the 12.x headers do not declare it).
struct PF_HandleSuite {
  PF_Handle (*host_new_handle)(A_HandleSize size);
  void* (*host_lock_handle)(PF_Handle handle);
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  A_HandleSize (*host_get_handle_size)(PF_Handle handle);
  PF_UnusedSlot host_resize_handle;
};

// "PF Param Utils Suite": version 2 in the 13.x interface, whose first slots are those of
// version 1 (the state functions that later versions replaced).
struct PF_ParamUtilsSuite {
  PF_UnusedSlot PF_UpdateParamUI;
  PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_State* state);
  PF_Err (*PF_HasParamChanged)(PF_ProgPtr effect_ref, const PF_State* state,
                               PF_ParamIndex param_index, A_Boolean* changedPB);
  PF_UnusedSlot PF_HaveInputsChangedOverTimeSpan;
  PF_UnusedSlot PF_IsIdenticalCheckout;
  PF_UnusedSlot PF_FindKeyframeTime;
  PF_UnusedSlot PF_GetKeyframeCount;
  PF_UnusedSlot PF_CheckoutKeyframe;
  PF_UnusedSlot PF_CheckinKeyframe;
  PF_UnusedSlot PF_KeyIndexToTime;
};

// "PF ANSI Suite", version 1: the ANSI block of the utils callbacks as a suite.
typedef PF_ANSICallbacks PF_ANSISuite1;

// "PF World Suite", version 2.
struct PF_WorldSuite2 {
  PF_UnusedSlot PF_NewWorld;
  PF_UnusedSlot PF_DisposeWorld;
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

struct PF_CompositeMode {
  A_long xfer;
  A_long rand_seed;
  A_u_char opacity;
  PF_Boolean rgb_only;
  A_u_short opacitySu;
};

// Sampling parameters: the radii are 16.16 fixed point; src is the world sampled.
struct PF_SampPB {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  PF_EffectWorld* src;
  A_long samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  PF_CompositeMode comp_mode;
  PF_PixelPtr mask0;
  A_u_char* fcm_table;
  A_u_char* fcd_table;
  A_long reserved[8];
};

// "PF Sampling8 Suite", "PF Sampling16 Suite", "PF SamplingFloat Suite", each version 1:
// area_sample takes one area sample at the 16.16 point (x, y) of params->src.
struct PF_Sampling8Suite1 {
  PF_UnusedSlot nn_sample;
  PF_UnusedSlot subpixel_sample;
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel* dst_pixel);
};
struct PF_Sampling16Suite1 {
  PF_UnusedSlot nn_sample16;
  PF_UnusedSlot subpixel_sample16;
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                          PF_Pixel16* dst_pixel);
};
struct PF_SamplingFloatSuite1 {
  PF_UnusedSlot nn_sample_float;
  PF_UnusedSlot subpixel_sample_float;
  PF_Err (*area_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB* params, PF_PixelFloat* dst_pixel);
};

#include "hostapi/pack_end.h"
