// The effect suites that the host offers through the basic suite, with their names.
#pragma once

#include "hostapi/pf_data.h"

#define kPFHandleSuite "PF Handle Suite"
#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFANSISuite "PF ANSI Suite"
#define kPFWorldSuite "PF World Suite"
#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSamplingFloatSuite "PF SamplingFloat Suite"

// "PF Handle Suite", versions 1 and 2 (the same operations).
struct PF_HandleSuite {
  PF_Handle (*host_new_handle)(A_HandleSize size);
  void* (*host_lock_handle)(PF_Handle handle);
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  A_HandleSize (*host_get_handle_size)(PF_Handle handle);
};

// "PF Param Utils Suite", versions 1 and 2 (the same operations).
struct PF_ParamUtilsSuite {
  PF_Err (*PF_HasParamChanged)(PF_ProgPtr effect_ref, const PF_State* state,
                               PF_ParamIndex param_index, A_Boolean* changedPB);
  PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_State* state);
};

// "PF ANSI Suite", version 1.
struct PF_ANSISuite1 {
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dst, const A_char* src);
};

// "PF World Suite", version 2.
struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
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
  A_long comp_mode;
  A_long reserved[8];
};

// "PF Sampling8 Suite", "PF Sampling16 Suite", "PF SamplingFloat Suite", each version 1:
// one area sample at the 16.16 point (x, y) of params->src.
struct PF_Sampling8Suite1 {
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel* dst_pixel);
};
struct PF_Sampling16Suite1 {
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                          PF_Pixel16* dst_pixel);
};
struct PF_SamplingFloatSuite1 {
  PF_Err (*area_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB* params, PF_PixelFloat* dst_pixel);
};
