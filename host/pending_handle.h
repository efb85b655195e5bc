// A host handle the effect has made but not yet handed to the host. Whatever way the handler
// leaves, a handle that was not kept is disposed of; the disposal has no result to pass on.
#pragma once

#include "host/suite_cache.h"

namespace velm {

class PendingHandle {
 public:
  explicit PendingHandle(SuiteCache& suites, PF_Handle handle = nullptr)
      : suites_(suites), handle_(handle) {}
  ~PendingHandle() {
    if (handle_ == nullptr) return;
    if (const PF_HandleSuite* handles = suites_.TryGet<PF_HandleSuite>()) {
      handles->host_dispose_handle(handle_);
    }
  }
  PendingHandle(const PendingHandle&) = delete;
  PendingHandle& operator=(const PendingHandle&) = delete;

  // Takes charge of a handle just made (null when none could be made).
  void Hold(PF_Handle handle) { handle_ = handle; }
  PF_Handle get() const { return handle_; }
  // The host holds the handle from now on; the guard gives it up and returns it.
  PF_Handle Keep() {
    PF_Handle kept = handle_;
    handle_ = nullptr;
    return kept;
  }

 private:
  SuiteCache& suites_;
  PF_Handle handle_;
};

}  // namespace velm
