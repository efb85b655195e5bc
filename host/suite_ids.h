// The name and version under which each host suite is requested in this build.
#pragma once

#include "host/variant.h"
#include "hostapi/host_api.h"

namespace velm {

// Ties each suite table type at compile time to the name and version asked of the host and to a
// fixed slot number. SuiteCache reads both through SuiteTraits, so naming a table type is enough
// to get the right request and storage place. The version must match the layout declared for the
// type, because the cache casts the host's untyped pointer straight to it.
struct SuiteId {
  const char* name;
  A_long version;
};

// The choice follows kBuild32, so a native build with VELM_VARIANT_32 set to 1 also asks for
// version 1.
inline constexpr SuiteId kHandleSuiteId{kPFHandleSuite, kBuild32 ? 1 : 2};
inline constexpr SuiteId kParamUtilsSuiteId{kPFParamUtilsSuite, kBuild32 ? 1 : 2};
inline constexpr SuiteId kANSISuiteId{kPFANSISuite, 1};
// Has no SuiteTraits entry and no slot: world_suite.cpp passes this id to the basic suite itself.
inline constexpr SuiteId kWorldSuiteId{kPFWorldSuite, 2};
inline constexpr SuiteId kSampling8SuiteId{kPFSampling8Suite, 1};
inline constexpr SuiteId kSampling16SuiteId{kPFSampling16Suite, 1};
inline constexpr SuiteId kSamplingFloatSuiteId{kPFSamplingFloatSuite, 1};
inline constexpr SuiteId kUtilitySuiteId{kAEGPUtilitySuite, 7};
inline constexpr SuiteId kPFInterfaceSuiteId{kAEGPPFInterfaceSuite, 1};
inline constexpr SuiteId kStreamSuiteId{kAEGPStreamSuite, 7};
inline constexpr SuiteId kDynamicStreamSuiteId{kAEGPDynamicStreamSuite, 2};
inline constexpr SuiteId kEffectSuiteId{kAEGPEffectSuite, 2};

// Binds each suite table type to its id and to its slot in a SuiteCache.
template <typename Suite>
struct SuiteTraits;

// A table type without such a specialization fails to compile in Get or TryGet.
#define VELM_SUITE_TRAITS(Type, Id, Slot) \
  template <>                             \
  struct SuiteTraits<Type> {              \
    static constexpr SuiteId id = Id;     \
    static constexpr int slot = Slot;     \
  }

// Slot numbers must match the order of kSlotIds in suite_cache.cpp: the destructor releases slot i
// under entry i, so swapping two numbers would release one suite under another's name.
VELM_SUITE_TRAITS(PF_HandleSuite, kHandleSuiteId, 0);
VELM_SUITE_TRAITS(PF_ParamUtilsSuite, kParamUtilsSuiteId, 1);
VELM_SUITE_TRAITS(PF_ANSISuite1, kANSISuiteId, 2);
VELM_SUITE_TRAITS(PF_Sampling8Suite1, kSampling8SuiteId, 3);
VELM_SUITE_TRAITS(PF_Sampling16Suite1, kSampling16SuiteId, 4);
VELM_SUITE_TRAITS(PF_SamplingFloatSuite1, kSamplingFloatSuiteId, 5);
VELM_SUITE_TRAITS(AEGP_UtilitySuite7, kUtilitySuiteId, 6);
VELM_SUITE_TRAITS(AEGP_PFInterfaceSuite1, kPFInterfaceSuiteId, 7);
VELM_SUITE_TRAITS(AEGP_StreamSuite7, kStreamSuiteId, 8);
VELM_SUITE_TRAITS(AEGP_DynamicStreamSuite2, kDynamicStreamSuiteId, 9);
VELM_SUITE_TRAITS(AEGP_EffectSuite2, kEffectSuiteId, 10);

#undef VELM_SUITE_TRAITS

// The highest slot plus one, 10 + 1; it sizes the cache's arrays and the id table.
inline constexpr int kSuiteSlotCount = 11;

}  // namespace velm
