// The host as its services see it: the stores (handles, AEGP references, parameter definitions),
// the call log and fault plan every service call passes through, the suites on offer, and the
// reporter. The driver (headless/driver/host.h) owns one and sends the commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/report/reporter.h"
#include "headless/stores/aegp_registry.h"
#include "headless/stores/call_log.h"
#include "headless/stores/fault_plan.h"
#include "headless/stores/handle_table.h"
#include "headless/stores/param_store.h"
#include "hostapi/host_api.h"

namespace headless {

struct HostOptions {
  // How strict each check is; the renderer warns, tests fail.
  CheckLevels strictness = Strictness::kFail;
};

class Kernel {
 public:
  explicit Kernel(const HostOptions& options);
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  Reporter& reporter() { return reporter_; }
  const Reporter& reporter() const { return reporter_; }
  CallLog& log() { return log_; }
  FaultPlan& faults() { return faults_; }
  HandleTable& handles() { return handles_; }
  AegpRegistry& aegp() { return aegp_; }
  const AegpRegistry& aegp() const { return aegp_; }
  ParamDefinitions& definitions() { return definitions_; }
  const ParamDefinitions& definitions() const { return definitions_; }
  SPBasicSuite* basic_suite() { return &basic_suite_; }
  PF_UtilCallbacks* utils() { return &utils_; }

  // The basic suite and the utils callbacks that every command's in_data carries.
  void InstallTables(const SPBasicSuite& basic_suite, const PF_UtilCallbacks& utils) {
    basic_suite_ = basic_suite;
    utils_ = utils;
  }
  // Offer a suite table under name and version (the services install theirs at construction).
  void OfferSuite(const std::string& name, A_long version, const void* table);
  const void* FindSuite(const std::string& name, A_long version) const;

  // Logs one call and tells whether the fault plan makes it fail.
  std::optional<PF_Err> Enter(const char* op, std::vector<std::int64_t> args,
                              std::string text = {});
  // Whether an operation needs logging or counting at all (the per-pixel fast path).
  bool Observed() const { return log_enabled_.load(std::memory_order_relaxed) || !faults_.Empty(); }
  void set_log_enabled(bool enabled) { log_enabled_ = enabled; }
  // Called on every progress report the plug-in makes (the renderer's progress bar).
  std::function<void(A_long current, A_long total)> progress_observer;

 private:
  Reporter reporter_;
  CallLog log_;
  FaultPlan faults_;
  HandleTable handles_;
  AegpRegistry aegp_;
  ParamDefinitions definitions_;
  SPBasicSuite basic_suite_{};
  PF_UtilCallbacks utils_{};
  std::map<std::pair<std::string, A_long>, const void*> suites_;
  std::atomic<bool> log_enabled_{true};
};

}  // namespace headless
