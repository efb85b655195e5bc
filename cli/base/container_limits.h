// The memory and processor limits of the control group this process runs in (a container's, a
// Slurm job's, a systemd slice's), read from cgroup v2 (memory.max, cpu.max) or v1
// (memory.limit_in_bytes, cpu.cfs_quota_us over cpu.cfs_period_us), so that the renderer plans
// for its limit rather than for the machine it shares.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

struct ContainerLimits {
  std::size_t memory_bytes = 0;  // 0: none
  std::string memory_file;       // the file it came from, for -v
  int cores = 0;                 // whole cores the quota allows, rounded up; 0: none
  std::string cores_file;
};

// Reads the limits under cgroup_root (normally /sys/fs/cgroup), for the groups named in
// self_cgroup (the text of /proc/self/cgroup): v2 when cgroup_root has cgroup.controllers, else
// v1. A group's ancestors' limits hold too, so the lowest on the way up to the root is taken.
ContainerLimits ReadContainerLimits(const std::string& cgroup_root, const std::string& self_cgroup);

// This process's limits, read once.
const ContainerLimits& ProcessContainerLimits();

}  // namespace cli
