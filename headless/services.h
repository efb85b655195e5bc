// The host's callbacks and suites, each installed into the host that offers it.
#pragma once

#include "headless/host.h"

namespace headless {

// The suites, each offered to the host under its names and versions.
void InstallMemoryServices(Host& host);
void InstallAnsiServices(Host& host);
void InstallWorldServices(Host& host);
void InstallSamplingSuites(Host& host);
void InstallAegpServices(Host& host);
void InstallParamUtilsServices(Host& host);

// The callback tables, each full length: the host's services and a reporting stub in every
// slot this host does not provide.
SPBasicSuite BasicSuite();
PF_UtilCallbacks UtilCallbacks();
PF_InteractCallbacks InteractCallbacks();
PF_PreRenderCallbacks PreRenderCallbacks();
PF_SmartRenderCallbacks SmartRenderCallbacks();

// The services behind the utils callbacks (util_callbacks.cpp gathers them).
PF_Handle UtilsNewHandle(A_HandleSize size);
void* LockHandle(PF_Handle handle);
void UnlockHandle(PF_Handle handle);
void DisposeHandle(PF_Handle handle);
A_HandleSize HandleSize(PF_Handle handle);
PF_ANSICallbacks UtilsAnsiCallbacks();
PF_Err UtilsFill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                 PF_EffectWorld* world);
PF_Err UtilsCopy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r);

// The world the running command handed out at that address, or null (and a report naming op).
const HandedWorld* FindHandedWorld(Host& host, const PF_EffectWorld* world, const char* op);

// The host of the running command; reports and returns null when a service is called outside one.
Host* ServiceHost(const char* op);
// Reports an effect_ref other than the running command's.
void CheckEffectRef(Host& host, PF_ProgPtr effect_ref, const char* op);

// The effect instance that effect_ref stands for: that of the running command, whose in_data
// carries it. Reports and returns null for any other effect_ref, or a command without instance.
Instance* EffectInstance(Host& host, const char* op, PF_ProgPtr effect_ref);

}  // namespace headless
