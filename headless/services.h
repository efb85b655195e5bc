// The host's callbacks and suites, each installed into the host that offers it.
#pragma once

#include "headless/host.h"

namespace headless {

void InstallBasicSuite(SPBasicSuite& basic);
void InstallMemoryServices(Host& host, PF_UtilCallbacks& utils);
void InstallAnsiServices(Host& host, PF_UtilCallbacks& utils);
void InstallInteractCallbacks(PF_InteractCallbacks& inter);

// The host of the running command; reports and returns null when a service is called outside one.
Host* ServiceHost(const char* op);

}  // namespace headless
