// Which host operations fail, and how: the n-th call of an operation (counted since the last
// Reset), optionally that call and every later one, with an error code or a null result.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/pf_basic.h"

namespace headless {

struct Fault {
  std::string op;                      // operation name as it appears in the call log
  int occurrence = 1;                  // 1-based
  bool and_later = false;              // also fail every later call of op
  PF_Err code = PF_Err_OUT_OF_MEMORY;  // for operations that return an error; others return null
};

class FaultPlan {
 public:
  void Add(Fault fault);
  // The basic suite refuses this suite at every acquisition.
  void RefuseSuite(const std::string& name, A_long version);
  // Forget the rules and the counts.
  void Clear();
  // Restart the per-operation counts, keeping the rules.
  void ResetCounts();

  // Counts one call of op and returns its occurrence number and the fault, if one fires.
  std::pair<int, std::optional<PF_Err>> Hit(const std::string& op);
  bool SuiteRefused(const std::string& name, A_long version) const;
  // No rule at all: operations may skip counting.
  bool Empty() const { return empty_.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::set<std::pair<std::string, A_long>> refused_;
  std::map<std::string, int> counts_;
  std::atomic<bool> empty_{true};
};

}  // namespace headless
