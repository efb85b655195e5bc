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
    const int slot = SuiteTraits<Suite>::slot;
    if (slots_[slot] == nullptr) slots_[slot] = Acquire(SuiteTraits<Suite>::id, slot);
    if (slots_[slot] == nullptr) throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    return *static_cast<const Suite*>(slots_[slot]);
  }

  // The suite, or null when the host does not supply it; never throws, for the clean-up that
  // runs on the way out. A suite the host has refused once in this command is not asked again.
  template <typename Suite>
  const Suite* TryGet() noexcept {
    const int slot = SuiteTraits<Suite>::slot;
    if (slots_[slot] == nullptr && !refused_[slot]) {
      slots_[slot] = Acquire(SuiteTraits<Suite>::id, slot);
    }
    return static_cast<const Suite*>(slots_[slot]);
  }

 private:
  // The suite, or null (and the slot marked refused) when the host does not supply it.
  const void* Acquire(SuiteId id, int slot) noexcept;

  SPBasicSuite* basic_;
  const void* slots_[kSuiteSlotCount] = {};
  bool refused_[kSuiteSlotCount] = {};
};

}  // namespace velm
