// The control group's limits, read from made folders laid out as cgroup v2 and v1 lay them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/base/container_limits.h"
#include "cli/program/render_command.h"
#include "cli/scheduling/memory_budget.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

// A fake hierarchy: each file's path under root and its text.
std::string MakeTree(const std::string& name, const std::map<std::string, std::string>& files) {
  const std::string root = cli_test::WorkDir() + "/cgroup_" + name;
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [path, text] : files) {
    fs::create_directories(fs::path(root + "/" + path).parent_path());
    std::ofstream(root + "/" + path) << text;
  }
  return root;
}

TEST(ContainerLimits, ReadsV2AndV1AndTakesTheLowestOnTheWayUp) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* self;
    std::size_t memory;
    std::string memory_file;
    int cores;
    std::string cores_file;
  } cases[] = {
      {"v2_container",
       {{"cgroup.controllers", "cpu memory"},
        {"memory.max", "2147483648\n"},
        {"cpu.max", "150000 100000\n"}},
       "0::/\n",
       2147483648u,
       "/memory.max",
       2,
       "/cpu.max"},
      {"v2_none",
       {{"cgroup.controllers", ""}, {"memory.max", "max\n"}, {"cpu.max", "max 100000\n"}},
       "0::/\n",
       0,
       "",
       0,
       ""},
      // The job's own group allows more than its parent: the parent's limit holds.
      {"v2_nested",
       {{"cgroup.controllers", ""},
        {"slurm/memory.max", "1073741824"},
        {"slurm/job_7/memory.max", "4294967296"},
        {"slurm/job_7/cpu.max", "300000 100000"},
        {"slurm/cpu.max", "max 100000"}},
       "0::/slurm/job_7\n",
       1073741824u,
       "/slurm/memory.max",
       3,
       "/slurm/job_7/cpu.max"},
      // Inside a namespace the path names a folder the mount does not show: the root is ours.
      {"v1_namespaced",
       {{"memory/memory.limit_in_bytes", "536870912\n"},
        {"cpu,cpuacct/cpu.cfs_quota_us", "50000\n"},
        {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       "12:cpu,cpuacct:/docker/ab\n4:memory:/docker/ab\n0::/\n",
       536870912u,
       "/memory/memory.limit_in_bytes",
       1,
       "/cpu,cpuacct/cpu.cfs_quota_us"},
      {"v1_none",
       {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"cpu/cpu.cfs_quota_us", "-1\n"},
        {"cpu/cpu.cfs_period_us", "100000\n"}},
       "4:memory:/\n1:cpu:/\n",
       0,
       "",
       0,
       ""},
      {"garbage",
       {{"cgroup.controllers", ""}, {"memory.max", "lots"}, {"cpu.max", "1 0"}},
       "0::/\n",
       0,
       "",
       0,
       ""},
      {"nothing", {}, "", 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string root = MakeTree(c.name, c.files);
    const cli::ContainerLimits limits = cli::ReadContainerLimits(root, c.self);
    EXPECT_EQ(limits.memory_bytes, c.memory) << c.name;
    EXPECT_EQ(limits.memory_file, c.memory_file.empty() ? "" : root + c.memory_file) << c.name;
    EXPECT_EQ(limits.cores, c.cores) << c.name;
    EXPECT_EQ(limits.cores_file, c.cores_file.empty() ? "" : root + c.cores_file) << c.name;
  }
}

TEST(ContainerLimits, VerboseSaysWhichLimitSetTheDefaults) {
  cli::ContainerLimits limits;
  limits.memory_bytes = std::size_t{2} << 30;
  limits.memory_file = "/sys/fs/cgroup/memory.max";
  limits.cores = 2;
  limits.cores_file = "/sys/fs/cgroup/cpu.max";
  const std::size_t machine = std::size_t{16} << 30;
  EXPECT_EQ(cli::LimitNotes(limits, machine, 8, std::size_t{1} << 30),
            (std::vector<std::string>{
                "memory: the limit 2.0 GB of /sys/fs/cgroup/memory.max, not the machine's 16.0 "
                "GB, sets the default --memory (1.0 GB)",
                "cores: the quota of /sys/fs/cgroup/cpu.max allows 2 of the 8 this process may "
                "run on"}));
  // Limits at or above what the machine gives change nothing, and say nothing.
  EXPECT_TRUE(cli::LimitNotes(limits, std::size_t{1} << 30, 2, 0).empty());
  EXPECT_TRUE(cli::LimitNotes(cli::ContainerLimits{}, machine, 8, 0).empty());
}

TEST(ContainerLimits, TheDefaultMemoryBudgetFollowsALowerLimit) {
  constexpr std::size_t kMiB = std::size_t{1} << 20, kGiB = std::size_t{1} << 30;
  const struct {
    double machine;
    std::size_t limit, budget;
  } cases[] = {
      {16.0 * kGiB, 0, 4 * kGiB},           // a quarter of the machine
      {2.0 * kGiB, 0, kGiB},                // at least 1 GiB
      {16.0 * kGiB, 8 * kGiB, 2 * kGiB},    // a quarter of the limit
      {16.0 * kGiB, 3 * kGiB, kGiB},        // at least 1 GiB ...
      {16.0 * kGiB, 1 * kGiB, 512 * kMiB},  // ... but never past half the limit
      {16.0 * kGiB, 32 * kGiB, 4 * kGiB},   // a limit above the machine changes nothing
      {0.0, 8 * kGiB, 2 * kGiB},            // the machine unknown
      {0.0, 0, kGiB},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::MemoryBudgetFor(c.machine, c.limit), c.budget)
        << c.machine << " bytes, limit " << c.limit;
  }
}

}  // namespace
