// The host's callbacks and suites. Each service finds the running command's ledger through the
// thread, records what the plug-in acquires and gives back through the ledger's operations, and
// raises the checks its arguments fail.
#pragma once

#include "headless/kernel/command_ledger.h"
#include "headless/kernel/kernel.h"

namespace headless {

// Every suite and callback table, offered to and installed into kernel.
void InstallServices(Kernel& kernel);

// The suites, each offered under its names and versions.
void InstallMemoryServices(Kernel& kernel);
void InstallAnsiServices(Kernel& kernel);
void InstallWorldServices(Kernel& kernel);
void InstallSamplingSuites(Kernel& kernel);
void InstallAegpServices(Kernel& kernel);
void InstallParamUtilsServices(Kernel& kernel);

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

// The ledger of the running command; says so, where a person will see it, and returns null
// when a service is called outside any command.
CommandLedger* ServiceLedger(const char* op);
// Raises the check for an effect_ref other than the running command's.
void CheckEffectRef(CommandLedger& ledger, PF_ProgPtr effect_ref, const char* op);

// The effect instance that effect_ref stands for: that of the running command, whose in_data
// carries it. Raises the check and returns null for any other effect_ref, or a command without
// instance.
Instance* EffectInstance(CommandLedger& ledger, const char* op, PF_ProgPtr effect_ref);

}  // namespace headless
