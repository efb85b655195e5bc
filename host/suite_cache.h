// Suites for one command: each is acquired from the basic suite at its first use and released
// when the cache goes out of scope, on a normal return and on a thrown code alike.
#pragma once

#include "host/suite_ids.h"

namespace velm {

class SuiteCache {
 public:
  // Throws PF_Err_BAD_CALLBACK_PARAM when the host passed no basic suite.
  explicit SuiteCache(SPBasicSuite* basic);
  ~SuiteCache();
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;

  // Throws PF_Err_BAD_CALLBACK_PARAM when the host does not supply the suite.
  template <typename Suite>
  const Suite& Get() {
    const void*& slot = slots_[SuiteTraits<Suite>::slot];
    if (slot == nullptr) slot = Acquire(SuiteTraits<Suite>::id);
    return *static_cast<const Suite*>(slot);
  }

 private:
  const void* Acquire(SuiteId id);

  SPBasicSuite* basic_;
  const void* slots_[kSuiteSlotCount] = {};
};

}  // namespace velm
