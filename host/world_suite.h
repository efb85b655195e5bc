// "PF World Suite" is taken outside the SuiteCache: its failures are reported to the user
// through return_msg instead of ending the command with a thrown code.
#pragma once

#include "hostapi/host_api.h"

namespace velm {

inline constexpr char kDefaultAcquireMessage[] = "Not able to acquire AEFX Suite.";
inline constexpr char kDefaultReleaseMessage[] = "Not able to release AEFX Suite.";

// Sets *suite and returns 0, or shows message and returns PF_Err_BAD_CALLBACK_PARAM.
PF_Err AcquireWorldSuite(const PF_InData* in_data, PF_OutData* out_data,
                         const PF_WorldSuite2** suite,
                         const char* message = kDefaultAcquireMessage);

// Returns 0, or shows message and returns PF_Err_BAD_CALLBACK_PARAM when there is no basic suite.
PF_Err ReleaseWorldSuite(const PF_InData* in_data, PF_OutData* out_data,
                         const char* message = kDefaultReleaseMessage);

}  // namespace velm
