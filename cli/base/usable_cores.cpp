#include "cli/base/usable_cores.h"

#include <algorithm>
#include <thread>

#include "cli/base/container_limits.h"

#include <sched.h>

namespace cli {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int allowed = sched_getaffinity(0, sizeof set, &set) == 0
                          ? CPU_COUNT(&set)
                          : static_cast<int>(std::thread::hardware_concurrency());
  const int quota = ProcessContainerLimits().cores;
  return std::max(1, quota > 0 ? std::min(allowed, quota) : allowed);
}

}  // namespace cli
