// The basic suite: hands out the suites a host offers, counting each acquisition and release
// in the running command's ledger.
#include <cstring>

#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
  CommandLedger* ledger = ServiceLedger("AcquireSuite");
  if (ledger == nullptr || name == nullptr || suite == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  *suite = nullptr;
  // The output was set to null above, so a fault, a refusal or an unknown suite leaves null there
  // and not a stale pointer.
  const std::optional<PF_Err> fault = kernel.Enter("AcquireSuite", {version}, name);
  if (fault) return *fault;
  if (kernel.faults().SuiteRefused(name, version)) return PF_Err_BAD_CALLBACK_PARAM;
  const void* table = kernel.FindSuite(name, version);
  if (table == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *suite = table;
  // Counted last, so an acquisition that failed needs no release.
  ledger->SuiteAcquired(name, version);
  return kSPNoError;
}

SPErr ReleaseSuite(const char* name, A_long version) {
  CommandLedger* ledger = ServiceLedger("ReleaseSuite");
  if (ledger == nullptr || name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const std::optional<PF_Err> fault = ledger->kernel().Enter("ReleaseSuite", {version}, name);
  // Runs even when a fault is planned: the release counts and the fault is returned afterwards. A
  // release the ledger rejects gives PF_Err_BAD_CALLBACK_PARAM instead of the fault.
  if (!ledger->SuiteReleased(name, version)) return PF_Err_BAD_CALLBACK_PARAM;
  return fault ? *fault : kSPNoError;
}

}  // namespace

SPBasicSuite BasicSuite() {
  // Static, so the label outlives the call that builds the table.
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
