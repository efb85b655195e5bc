// The AEGP suites: the host's project-level interface, reached with a plug-in id. Each is
// declared slot for slot to its end; slots this project never calls are PF_UnusedSlot.
#pragma once

#include "hostapi/pf_basic.h"

// Lays out five host suites as structs of function pointers, onto which the pointer returned by
// the host is cast. A call finds its function by position alone, so the order and number of
// members are the contract. The typed slots form a chain: registering gives a plug-in id, the id
// and an effect_ref give an effect reference, that and a parameter index give a stream reference,
// and a flag can be set on the stream. Both kinds of reference are disposed of through slots
// declared here.
#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPEffectSuite "AEGP Effect Suite"

// Filled in by AEGP_RegisterWithAEGP and passed on to the calls that make effect and stream
// references.
typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;
// Declared without a body, so effect and stream handles are distinct pointer types and the
// compiler rejects one passed for the other.
struct AEGP_EffectRef;
typedef AEGP_EffectRef* AEGP_EffectRefH;
struct AEGP_StreamRef;
typedef AEGP_StreamRef* AEGP_StreamRefH;

typedef A_u_long AEGP_DynStreamFlags;
// The fixed underlying type lets the enumerator be passed directly as a flag argument. The value 2
// is a single bit, as the one_flag parameter expects.
enum : AEGP_DynStreamFlags {
  AEGP_DynStreamFlag_HIDDEN = 2,
};

#include "hostapi/pack_begin.h"

// "AEGP Utility Suite", version 7.
struct AEGP_UtilitySuite7 {
  // Uncalled slots hold their places: seven come before AEGP_RegisterWithAEGP, which puts it at
  // byte 7 * 8 = 56 with 8-byte pointers. Dropping one would make the call reach its neighbour.
  PF_UnusedSlot AEGP_ReportInfo;
  PF_UnusedSlot AEGP_GetDriverPluginInitFuncVersion;
  PF_UnusedSlot AEGP_GetDriverImplementationVersion;
  PF_UnusedSlot AEGP_StartQuietErrors;
  PF_UnusedSlot AEGP_EndQuietErrors;
  PF_UnusedSlot AEGP_StartUndoGroup;
  PF_UnusedSlot AEGP_EndUndoGroup;
  // The new id comes back through plugin_id; the returned A_Err says only whether the call
  // succeeded.
  A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                 AEGP_PluginID* plugin_id);
  PF_UnusedSlot AEGP_GetMainHWND;
  PF_UnusedSlot AEGP_ShowHideAllFloaters;
  PF_UnusedSlot AEGP_PaintPalGetForeColor;
  PF_UnusedSlot AEGP_PaintPalGetBackColor;
  PF_UnusedSlot AEGP_PaintPalSetForeColor;
  PF_UnusedSlot AEGP_PaintPalSetBackColor;
  PF_UnusedSlot AEGP_CharPalGetFillColor;
  PF_UnusedSlot AEGP_CharPalGetStrokeColor;
  PF_UnusedSlot AEGP_CharPalSetFillColor;
  PF_UnusedSlot AEGP_CharPalSetStrokeColor;
  PF_UnusedSlot AEGP_CharPalIsFillColorUIFrontmost;
  PF_UnusedSlot AEGP_ConvertFpLongToHSFRatio;
  PF_UnusedSlot AEGP_ConvertHSFRatioToFpLong;
  PF_UnusedSlot AEGP_CauseIdleRoutinesToBeCalled;
  PF_UnusedSlot AEGP_GetSuppressInteractiveUI;
  PF_UnusedSlot AEGP_WriteToOSConsole;
  PF_UnusedSlot AEGP_WriteToDebugLog;
};

// "AEGP PF Interface Suite", version 1.
struct AEGP_PFInterfaceSuite1 {
  PF_UnusedSlot AEGP_GetEffectLayer;
  // The reference comes back through effectPH and belongs to the caller, who returns it through
  // AEGP_DisposeEffect in the separate effect suite.
  A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                      AEGP_EffectRefH* effectPH);
  PF_UnusedSlot AEGP_ConvertEffectToCompTime;
  PF_UnusedSlot AEGP_GetEffectCamera;
  PF_UnusedSlot AEGP_GetEffectCameraMatrix;
};

// "AEGP Stream Suite", version 7.
struct AEGP_StreamSuite7 {
  PF_UnusedSlot AEGP_IsStreamLegal;
  PF_UnusedSlot AEGP_CanVaryOverTime;
  PF_UnusedSlot AEGP_GetValidInterpolations;
  PF_UnusedSlot AEGP_GetNewLayerStream;
  PF_UnusedSlot AEGP_GetEffectNumParamStreams;
  // Needs an effect reference that is still held. The stream it returns is a reference of its own
  // and must be given back through AEGP_DisposeStream below.
  A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                          PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
  PF_UnusedSlot AEGP_GetNewMaskStream;
  // Slot 7, at byte 56 with 8-byte pointers and byte 28 with 4-byte ones.
  A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
  PF_UnusedSlot AEGP_GetStreamName;
  PF_UnusedSlot AEGP_GetStreamUnitsText;
  PF_UnusedSlot AEGP_GetStreamProperties;
  PF_UnusedSlot AEGP_IsStreamTimevarying;
  PF_UnusedSlot AEGP_GetStreamType;
  PF_UnusedSlot AEGP_GetNewStreamValue;
  PF_UnusedSlot AEGP_DisposeStreamValue;
  PF_UnusedSlot AEGP_SetStreamValue;
  PF_UnusedSlot AEGP_GetLayerStreamValue;
  PF_UnusedSlot AEGP_GetExpressionState;
  PF_UnusedSlot AEGP_SetExpressionState;
  PF_UnusedSlot AEGP_GetExpression;
  PF_UnusedSlot AEGP_SetExpression;
  PF_UnusedSlot AEGP_DuplicateStreamRef;
};

// "AEGP Dynamic Stream Suite", version 2.
struct AEGP_DynamicStreamSuite2 {
  PF_UnusedSlot AEGP_GetNewStreamRefForLayer;
  PF_UnusedSlot AEGP_GetStreamDepth;
  PF_UnusedSlot AEGP_GetStreamGroupingType;
  PF_UnusedSlot AEGP_GetNumStreamsInGroup;
  PF_UnusedSlot AEGP_GetDynamicStreamFlags;
  // Changes one flag per call: a non-zero set turns it on and zero turns it off. Both booleans are
  // single bytes, undoable first, so swapped arguments would still compile.
  A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                     A_Boolean undoable, A_Boolean set);
  PF_UnusedSlot AEGP_GetNewStreamRefByIndex;
  PF_UnusedSlot AEGP_GetNewStreamRefByMatchname;
  PF_UnusedSlot AEGP_DeleteStream;
  PF_UnusedSlot AEGP_ReorderStream;
  PF_UnusedSlot AEGP_DuplicateStream;
  PF_UnusedSlot AEGP_SetStreamName;
  PF_UnusedSlot AEGP_CanAddStream;
  PF_UnusedSlot AEGP_AddStream;
  PF_UnusedSlot AEGP_GetMatchName;
  PF_UnusedSlot AEGP_GetNewParentStreamRef;
  PF_UnusedSlot AEGP_GetStreamIsModified;
};

// "AEGP Effect Suite", version 2.
struct AEGP_EffectSuite2 {
  PF_UnusedSlot AEGP_GetLayerNumEffects;
  PF_UnusedSlot AEGP_GetLayerEffectByIndex;
  PF_UnusedSlot AEGP_GetInstalledKeyFromLayerEffect;
  PF_UnusedSlot AEGP_GetEffectParamUnionByIndex;
  PF_UnusedSlot AEGP_GetEffectFlags;
  PF_UnusedSlot AEGP_SetEffectFlags;
  PF_UnusedSlot AEGP_ReorderEffect;
  PF_UnusedSlot AEGP_EffectCallGeneric;
  // The counterpart of AEGP_GetNewEffectForEffect, in slot 8 of this table. It ends the reference,
  // not the effect applied to the layer.
  A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
  // Slots after the last one called do not move it, but they give the table its full size, so that
  // a host built on this declaration can fill every place.
  PF_UnusedSlot AEGP_ApplyEffect;
  PF_UnusedSlot AEGP_DeleteLayerEffect;
  PF_UnusedSlot AEGP_GetNumInstalledEffects;
  PF_UnusedSlot AEGP_GetNextInstalledEffect;
  PF_UnusedSlot AEGP_GetEffectName;
  PF_UnusedSlot AEGP_GetEffectMatchName;
  PF_UnusedSlot AEGP_GetEffectCategory;
  PF_UnusedSlot AEGP_DuplicateEffect;
};
#include "hostapi/pack_end.h"
