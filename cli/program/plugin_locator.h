// Where the renderer finds the effect library, and a check that it is one.
#pragma once

#include <string>

#include "cli/base/status.h"

namespace cli {

inline constexpr char kPluginEnvironment[] = "VELMORANDASTINE_PLUGIN";
inline constexpr char kPluginFileName[] = "velmorandastine64.so";

// The --plugin value when given; else $VELMORANDASTINE_PLUGIN; else velmorandastine64.so
// beside the running program, or where an installation puts it (../lib/velmorandastine/ from the
// program's folder), when it exists there; else the library this program was built with.
std::string LocatePlugin(const std::string& option);

// Loads the library once to tell, in words, why it cannot serve (missing, not a library, no
// entry point); the host then loads it for real.
Status ProbePlugin(const std::string& path);

}  // namespace cli
