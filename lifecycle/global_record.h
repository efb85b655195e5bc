// The global data: one record for the loaded plug-in, shared by every instance of the effect,
// kept in a host handle that the host hands back with every command.
#pragma once

#include <cstddef>

#include "hostapi/host_api.h"

namespace velm {

struct GlobalRecord {
  // 1 from global setup on, and again after every parameter pass that ends without error.
  A_Boolean ready;
  // What AEGP_RegisterWithAEGP returned; every AEGP call that asks for a plug-in id passes it.
  AEGP_PluginID plugin_id;
};
static_assert(offsetof(GlobalRecord, ready) == 0 && offsetof(GlobalRecord, plugin_id) == 4 &&
                  sizeof(GlobalRecord) == 8,
              "ready, then the plug-in id on its natural boundary");

}  // namespace velm
