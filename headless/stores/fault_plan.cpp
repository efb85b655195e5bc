/*
 * Counts the calls of each operation and compares the count with the stored rules to decide
 * whether a call fails. Refused suites are a separate set that Hit does not consult.
 */
#include "headless/stores/fault_plan.h"

namespace headless {

void FaultPlan::Add(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(std::move(fault));
  empty_ = false;
}

void FaultPlan::RefuseSuite(const std::string& name, A_long version) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.insert({name, version});
}

void FaultPlan::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
  refused_.clear();
  counts_.clear();
  empty_ = true;
}

void FaultPlan::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}

std::pair<int, std::optional<PF_Err>> FaultPlan::Hit(const std::string& op) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int n = ++counts_[op];
  // The first matching rule in order of addition wins. With occurrence 2 and and_later set, call 1
  // passes and calls 2, 3 and onward fail; without and_later only call 2 does.
  for (const Fault& fault : faults_) {
    if (fault.op != op) continue;
    if (n == fault.occurrence || (fault.and_later && n > fault.occurrence)) return {n, fault.code};
  }
  return {n, std::nullopt};
}

bool FaultPlan::SuiteRefused(const std::string& name, A_long version) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_.count({name, version}) != 0;
}

}  // namespace headless
