/*
 * Finds the tightest memory and CPU limits that the process's control groups set, from cgroup v2
 * or v1 files. The group's path is taken from the self_cgroup text and widened to a list of
 * folders up to the mount; each folder's limit files are parsed, and the smallest value is kept
 * with the file it came from. Zero in a limit field means none was found. A file that is absent or
 * doesn't parse is passed over, so the walk goes on to the parent.
 */
#include "cli/base/container_limits.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace cli {
namespace {

// Deeper than any real hierarchy; the walk up a group's path stops here.
constexpr int kMaxDepth = 64;

// Limits at or above this are "no limit" (v1 writes a page-rounded INT64_MAX).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 60;

bool ReadWords(const std::string& path, std::vector<std::string>* words) {
  std::ifstream file(path);
  if (!file) return false;
  words->clear();
  for (std::string word; file >> word;) words->push_back(word);
  return !words->empty();
}

// Takes digits only, so the word "max" fails and counts as no limit. Nineteen digits stay below
// 2^64, so n cannot overflow.
bool ToNumber(const std::string& text, std::uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = n;
  return true;
}

// The group path after "0::" (v2) or after the line whose controllers include controller (v1).
std::string GroupPath(const std::string& self_cgroup, const std::string& controller) {
  std::istringstream lines(self_cgroup);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    // The added commas make whole names match: "cpu" is found in ",cpu,cpuacct," but not in
    // ",cpuset,". The empty list of a v2 line becomes ",,".
    const std::string names = "," + line.substr(first + 1, second - first - 1) + ",";
    const bool wanted = controller.empty()
                            ? line.compare(0, first, "0") == 0 && names == ",,"
                            : names.find("," + controller + ",") != std::string::npos;
    if (wanted) return line.substr(second + 1);
  }
  return "/";
}

// The folders from the group's own up to the hierarchy's root, those that exist; inside a
// container's namespace the path may name a folder the mount does not show, and the root is the
// group's own.
std::vector<std::string> GroupFolders(const std::string& mount, std::string path) {
  std::vector<std::string> folders;
  for (int depth = 0; depth < kMaxDepth && !path.empty() && path != "/"; ++depth) {
    folders.push_back(mount + path);
    // "/a/b" becomes "/a", then empty, which ends the loop. A path with no slash would never
    // shrink; only kMaxDepth stops it.
    path = path.substr(0, path.find_last_of('/'));
  }
  folders.push_back(mount);
  return folders;
}

// A parent's limit binds its children too, hence the minimum over all folders. On a tie the first
// file read, the deepest group's, stays.
void TakeMemory(std::uint64_t bytes, const std::string& file, ContainerLimits* limits) {
  if (bytes == 0 || bytes >= kNoLimit) return;
  if (limits->memory_bytes == 0 || bytes < limits->memory_bytes) {
    limits->memory_bytes = static_cast<std::size_t>(bytes);
    limits->memory_file = file;
  }
}

void TakeQuota(std::uint64_t quota, std::uint64_t period, const std::string& file,
               ContainerLimits* limits) {
  if (quota == 0 || period == 0 || quota >= kNoLimit) return;
  // Rounds up, so a quota of 150000 per 100000 gives 2 cores and 50000 gives 1, never 0, which
  // would read as unset. The cap keeps the value within int.
  const auto cores =
      static_cast<int>(std::min<std::uint64_t>((quota + period - 1) / period, 1 << 20));
  if (limits->cores == 0 || cores < limits->cores) {
    limits->cores = cores;
    limits->cores_file = file;
  }
}

void ReadV2(const std::string& root, const std::string& self_cgroup, ContainerLimits* limits) {
  std::vector<std::string> words;
  std::uint64_t a = 0, b = 0;
  for (const std::string& folder : GroupFolders(root, GroupPath(self_cgroup, ""))) {
    const std::string memory = folder + "/memory.max";
    if (ReadWords(memory, &words) && ToNumber(words[0], &a)) TakeMemory(a, memory, limits);
    const std::string cpu = folder + "/cpu.max";
    if (ReadWords(cpu, &words) && words.size() == 2 && ToNumber(words[0], &a) &&
        ToNumber(words[1], &b)) {
      TakeQuota(a, b, cpu, limits);
    }
  }
}

void ReadV1(const std::string& root, const std::string& self_cgroup, ContainerLimits* limits) {
  std::vector<std::string> words;
  std::uint64_t a = 0, b = 0;
  const std::string memory_mount = root + "/memory";
  for (const std::string& folder : GroupFolders(memory_mount, GroupPath(self_cgroup, "memory"))) {
    const std::string file = folder + "/memory.limit_in_bytes";
    if (ReadWords(file, &words) && ToNumber(words[0], &a)) TakeMemory(a, file, limits);
  }
  // A quota of -1 is no quota; it fails ToNumber and is passed over.
  for (const char* mount : {"/cpu", "/cpu,cpuacct"}) {
    for (const std::string& folder : GroupFolders(root + mount, GroupPath(self_cgroup, "cpu"))) {
      const std::string quota = folder + "/cpu.cfs_quota_us";
      // The quota must be in a before the second ReadWords, which overwrites words.
      if (ReadWords(quota, &words) && ToNumber(words[0], &a) &&
          ReadWords(folder + "/cpu.cfs_period_us", &words) && ToNumber(words[0], &b)) {
        TakeQuota(a, b, quota, limits);
      }
    }
  }
}

}  // namespace

ContainerLimits ReadContainerLimits(const std::string& cgroup_root,
                                    const std::string& self_cgroup) {
  ContainerLimits limits;
  // The root of a v2 hierarchy holds this file; a v1 layout, with a mount for each controller,
  // does not.
  if (std::ifstream(cgroup_root + "/cgroup.controllers")) {
    ReadV2(cgroup_root, self_cgroup, &limits);
  } else {
    ReadV1(cgroup_root, self_cgroup, &limits);
  }
  return limits;
}

const ContainerLimits& ProcessContainerLimits() {
  // Read once, at the first call; later changes to the limits go unseen. If the file cannot be
  // opened the text is empty, and GroupPath falls back to the root.
  static const ContainerLimits limits = [] {
    std::ifstream file("/proc/self/cgroup");
    std::stringstream text;
    text << file.rdbuf();
    return ReadContainerLimits("/sys/fs/cgroup", text.str());
  }();
  return limits;
}

}  // namespace cli
