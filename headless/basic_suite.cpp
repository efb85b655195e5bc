// The basic suite: hands out the suites a host offers, counting each acquisition and release
// against the running command.
#include <cstring>

#include "headless/services.h"
#include "headless/unprovided_slot.h"

namespace headless {
namespace {

// Clears the caller's pointer before any step that can fail, so every refusal past the argument
// check leaves it null. The suite is counted as held only once a table has been found and handed
// out.
SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
  Host* host = ServiceHost("AcquireSuite");
  if (host == nullptr || name == nullptr || suite == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *suite = nullptr;
  const std::optional<PF_Err> fault = host->Enter("AcquireSuite", {version}, name);
  if (fault) return *fault;
  if (host->faults().SuiteRefused(name, version)) return PF_Err_BAD_CALLBACK_PARAM;
  const void* table = host->FindSuite(name, version);
  if (table == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *suite = table;
  // Counts are kept per name and version, and a pair not seen before starts at zero. Two
  // acquisitions of one suite therefore need two releases.
  ++CurrentCommand()->suites_held[{name, version}];
  return kSPNoError;
}

SPErr ReleaseSuite(const char* name, A_long version) {
  Host* host = ServiceHost("ReleaseSuite");
  if (host == nullptr || name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The fault is kept until the end rather than returned here: the release still lowers the count,
  // so a suite given back during a faulted call is not left counted as held.
  const std::optional<PF_Err> fault = host->Enter("ReleaseSuite", {version}, name);
  CommandContext* context = CurrentCommand();
  auto held = context->suites_held.find({name, version});
  // An entry stays in the map at zero after its last release, so finding it does not prove that
  // the suite is held.
  if (held == context->suites_held.end() || held->second <= 0) {
    host->reporter().Violation(std::string("\"") + name + "\" version " + std::to_string(version) +
                               " was released but not held; release only what you acquired");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  --held->second;
  return fault ? *fault : kSPNoError;
}

}  // namespace

SPBasicSuite BasicSuite() {
  static constexpr char kBasicName[] = "\"SP Basic Suite\"";
  return SPBasicSuite{
      .AcquireSuite = AcquireSuite,
      .ReleaseSuite = ReleaseSuite,
      VELM_UNPROVIDED(kBasicName, SPBasicSuite, IsEqual),
      VELM_UNPROVIDED(kBasicName, SPBasicSuite, AllocateBlock),
      VELM_UNPROVIDED(kBasicName, SPBasicSuite, FreeBlock),
      VELM_UNPROVIDED(kBasicName, SPBasicSuite, ReallocateBlock),
      VELM_UNPROVIDED(kBasicName, SPBasicSuite, Undefined),
  };
}

}  // namespace headless
