// The cores this process may run on: its affinity mask (taskset), or its control group's processor
// quota (a container's or a job's CPU limit) when that is lower.
#pragma once

namespace cli {

int UsableCores();

}  // namespace cli
