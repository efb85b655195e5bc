/*
 * Works out how many bytes of decoded frames may be held, from the machine's memory and the
 * container limit or from a size given as text. DefaultMemoryBudget only measures; MemoryBudgetFor
 * does the arithmetic. room() reads counters that all holders share, so under concurrent use its
 * answer is a snapshot.
 */
#include "cli/scheduling/memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <unistd.h>

#include "cli/base/container_limits.h"

namespace cli {

std::size_t MemoryBudget::room() const {
  if (limit_ == 0) return std::numeric_limits<std::size_t>::max();
  const std::size_t taken = used_.load() + aside_.load();
  // Hold and SetAside check no limit, so taken can exceed it; the comparison keeps the unsigned
  // subtraction from wrapping.
  return taken < limit_ ? limit_ - taken : 0;
}

std::size_t MemoryBudgetFor(double machine_bytes, std::size_t limit_bytes) {
  constexpr double kGiB = 1024.0 * 1024 * 1024;
  const auto limit = static_cast<double>(limit_bytes);
  // A 1 GiB limit gives 512 MiB: its quarter is raised to 1 GiB, then cut to half the limit.
  if (limit > 0 && (machine_bytes <= 0 || limit < machine_bytes)) {
    // Under a lower limit the floor of 1 GiB could itself be past it: half the limit at most.
    return static_cast<std::size_t>(std::min(std::max(kGiB, limit / 4), limit / 2));
  }
  return static_cast<std::size_t>(std::max(kGiB, machine_bytes / 4));
}

std::size_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  const double machine =
      pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : 0;
  return MemoryBudgetFor(machine, ProcessContainerLimits().memory_bytes);
}

Status ParseByteSize(const std::string& text, std::size_t* bytes) {
  const Status bad = Status::Error("a size in bytes, such as 512M or 2G");
  if (text.empty()) return bad;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value) || value <= 0) return bad;
  std::string unit(end);
  // "MB" becomes "M", but a lone "B" is refused below.
  if (unit.size() == 2 && (unit[1] == 'B' || unit[1] == 'b')) unit.pop_back();
  double scale = 1;
  if (unit.size() == 1) {
    switch (std::toupper(static_cast<unsigned char>(unit[0]))) {
      case 'K': scale = 1024.0; break;
      case 'M': scale = 1024.0 * 1024; break;
      case 'G': scale = 1024.0 * 1024 * 1024; break;
      case 'T': scale = 1024.0 * 1024 * 1024 * 1024; break;
      default: return bad;
    }
  } else if (!unit.empty()) {
    return bad;
  }
  const double total = value * scale;
  // Checked before the cast, which is undefined for a double beyond size_t's range; *bytes stays
  // untouched on failure.
  if (total < 1 || total > 1e18) return bad;
  *bytes = static_cast<std::size_t>(total);
  return Status::Ok();
}

}  // namespace cli
