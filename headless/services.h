// The host's callbacks and suites, each installed into the host that offers it.
#pragma once

#include "headless/host.h"

namespace headless {

void InstallBasicSuite(SPBasicSuite& basic);
void InstallMemoryServices(Host& host, PF_UtilCallbacks& utils);
void InstallAnsiServices(Host& host, PF_UtilCallbacks& utils);
void InstallInteractCallbacks(PF_InteractCallbacks& inter);
void InstallWorldServices(Host& host, PF_UtilCallbacks& utils);
void InstallSamplingSuites(Host& host);
void InstallSmartCallbacks(PF_PreRenderCallbacks& pre_render, PF_SmartRenderCallbacks& render);
void InstallAegpServices(Host& host);
void InstallParamUtilsServices(Host& host);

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
