// The stub in every slot of a host table that this host does not provide. A plug-in that calls
// one has taken the wrong slot (or a service this host lacks): the call is reported, naming the
// table, the slot and its name, and fails with PF_Err_INVALID_CALLBACK.
#pragma once

#include <cstddef>

#include "hostapi/host_api.h"

namespace headless {

int ReportUnprovided(const char* table, std::size_t slot, const char* name);

// The slot number of member within the table type, as the host counts slots (one pointer each).
#define VELM_SLOT_OF(Type, member) (offsetof(Type, member) / sizeof(void*))

// A designated initialiser for an unprovided slot of a table of type Type, reported as table.
#define VELM_UNPROVIDED(table, Type, member)                                         \
  .member = []() -> int {                                                            \
    return ::headless::ReportUnprovided(table, VELM_SLOT_OF(Type, member), #member); \
  }

}  // namespace headless
