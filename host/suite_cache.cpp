/*
 * Fills suite slots on demand for Get and TryGet and releases the filled ones at the end. Guards
 * that hold a reference to the cache must be destroyed before it, since their destructors still
 * ask it for suites.
 */
#include "host/suite_cache.h"

namespace velm {
namespace {

// Each slot's id, so that the destructor can release a filled slot under its own name and version.
constexpr SuiteId kSlotIds[kSuiteSlotCount] = {
    SuiteTraits<PF_HandleSuite>::id,      SuiteTraits<PF_ParamUtilsSuite>::id,
    SuiteTraits<PF_ANSISuite1>::id,       SuiteTraits<PF_Sampling8Suite1>::id,
    SuiteTraits<PF_Sampling16Suite1>::id, SuiteTraits<PF_SamplingFloatSuite1>::id,
    SuiteTraits<AEGP_UtilitySuite7>::id,  SuiteTraits<AEGP_PFInterfaceSuite1>::id,
    SuiteTraits<AEGP_StreamSuite7>::id,   SuiteTraits<AEGP_DynamicStreamSuite2>::id,
    SuiteTraits<AEGP_EffectSuite2>::id,
};

}  // namespace

SuiteCache::SuiteCache(SPBasicSuite* basic) : basic_(basic) {
  // Tested once here, so the other methods use basic_ without a test.
  if (basic_ == nullptr) throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
}

SuiteCache::~SuiteCache() {
  for (int i = 0; i < kSuiteSlotCount; ++i) {
    // A filled slot was acquired exactly once, so one release balances it.
    if (slots_[i] != nullptr) basic_->ReleaseSuite(kSlotIds[i].name, kSlotIds[i].version);
  }
}

const void* SuiteCache::Acquire(SuiteId id, int slot) noexcept {
  const void* suite = nullptr;
  const SPErr err = basic_->AcquireSuite(id.name, id.version, &suite);
  if (err != kSPNoError || suite == nullptr) {
    // Only TryGet reads this mark; Get asks the host again after a refusal.
    refused_[slot] = true;
    return nullptr;
  }
  return suite;
}

}  // namespace velm
