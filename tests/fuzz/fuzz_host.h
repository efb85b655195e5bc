// The plug-in libraries the fuzz targets drive, kept loaded for the whole process so that the
// host made for every input finds them loaded already.
#pragma once

#include <string>

#include "headless/driver/host.h"

namespace velm_fuzz {

// The 64-bit or the 32-bit variant's path.
const std::string& PluginPath(bool is32);

// Aborts, printing them, when the host reported anything.
void CheckNoViolations(const headless::Host& host, const char* when);

}  // namespace velm_fuzz
