/*
 * Looks up suites by name and version, and passes service calls through the fault plan and the
 * log.
 */
#include "headless/kernel/kernel.h"

namespace headless {

Kernel::Kernel(const HostOptions& options) : reporter_(options.strictness), handles_(reporter_) {}

void Kernel::OfferSuite(const std::string& name, A_long version, const void* table) {
  suites_[{name, version}] = table;
}

const void* Kernel::FindSuite(const std::string& name, A_long version) const {
  auto it = suites_.find({name, version});
  return it == suites_.end() ? nullptr : it->second;
}

std::optional<PF_Err> Kernel::Enter(const char* op, std::vector<std::int64_t> args,
                                    std::string text) {
  // The fault plan counts the call even with the log off, so turning logging off does not shift
  // occurrence numbers.
  auto [occurrence, fault] = faults_.Hit(op);
  if (log_enabled_) log_.Record(Call{op, std::move(args), std::move(text), occurrence});
  return fault;
}

}  // namespace headless
