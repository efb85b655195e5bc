// The one function through which the host drives an effect library.
#pragma once

#include "hostapi/pf_smart.h"

#define PF_ENTRY_POINT_NAME "EntryPointFunc"

typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                    PF_ParamDef* params[], PF_LayerDef* output, void* extra);
