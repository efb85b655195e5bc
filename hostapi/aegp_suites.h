// The AEGP suites: the host's project-level interface, reached with a plug-in id.
#pragma once

#include "hostapi/pf_basic.h"

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPEffectSuite "AEGP Effect Suite"

typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;
struct AEGP_EffectRef;
typedef AEGP_EffectRef* AEGP_EffectRefH;
struct AEGP_StreamRef;
typedef AEGP_StreamRef* AEGP_StreamRefH;

typedef A_long AEGP_DynStreamFlags;
enum : AEGP_DynStreamFlags {
  AEGP_DynStreamFlag_HIDDEN = 2,
};

// "AEGP Utility Suite", version 7.
struct AEGP_UtilitySuite7 {
  A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                 AEGP_PluginID* plugin_id);
};

// "AEGP PF Interface Suite", version 1.
struct AEGP_PFInterfaceSuite1 {
  A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                      AEGP_EffectRefH* effectPH);
};

// "AEGP Stream Suite", version 7.
struct AEGP_StreamSuite7 {
  A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                          PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
  A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
};

// "AEGP Dynamic Stream Suite", version 2.
struct AEGP_DynamicStreamSuite2 {
  A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                     A_Boolean undoable, A_Boolean set);
};

// "AEGP Effect Suite", version 2.
struct AEGP_EffectSuite2 {
  A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
};
