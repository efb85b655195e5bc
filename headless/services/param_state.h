// The parameter state the host reports for an instance: 16 opaque bytes that change whenever a
// non-layer parameter's value at that time changes.
#pragma once

#include "headless/kernel/command.h"
#include "headless/kernel/kernel.h"

namespace headless {

PF_State ParamState(const Kernel& kernel, const Instance& instance, A_long time);

}  // namespace headless
