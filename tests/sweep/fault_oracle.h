// What the plug-in must answer when one host call fails: the ways each call can fail, and the
// result of the command for a failure of each call, keyed by command and operation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "headless/stores/call_log.h"
#include "hostapi/host_api.h"

namespace velm_sweep {

// The error code the sweep's host answers with, and its cancellation at an abort poll.
inline constexpr PF_Err kHostError = 0x4242;
inline constexpr PF_Err kCancelled = 0x4243;

enum class FaultKind {
  kError,   // the call returns kHostError (for AcquireSuite: the suite is refused)
  kNull,    // a null pointer, handle or locked address (AcquireSuite: success, but no suite)
  kCancel,  // abort reports the user's cancellation
};
const char* FaultKindName(FaultKind kind);

// Every way op can fail; none for calls that have no result to fail with.
std::vector<FaultKind> WaysToFail(const std::string& op);
// The code that the host's fault plan returns for kind.
PF_Err FaultCode(FaultKind kind);

// The oracle's answer for one faulted call.
struct Expectation {
  PF_Err result = PF_Err_NONE;
  // Host reports that are a documented consequence of this failure (substrings); any other
  // report fails the run.
  std::vector<std::string> tolerated;
  std::optional<std::string> return_msg;  // what return_msg must then hold
  std::optional<A_long> out_flags;        // what out_flags must then be exactly
};

// The calls of one faulted run: the faulted call, and every call the run made with the calls
// the fault plan failed among them.
struct FaultedRun {
  std::string command;  // the oracle's key: "GlobalSetup", "SmartRender", ...
  headless::Call call;  // the call the fault was planted on
  FaultKind kind = FaultKind::kError;
  bool and_later = false;
  std::vector<headless::Call> failed;  // every call that failed in this run, in order
};

Expectation Expect(const FaultedRun& run);

}  // namespace velm_sweep
