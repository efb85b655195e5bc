// Memory handles, through "PF Handle Suite" (versions 1 and 2) and the utils callback. Each
// handle made, locked, unlocked or disposed of goes through the running command's ledger.
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// Shared by the suite and the utils callback, which differ in the logged name. Null means that
// there was no ledger or that a fault was planned, and then no handle is made.
PF_Handle NewHandle(const char* op, A_HandleSize size) {
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return nullptr;
  if (ledger->kernel().Enter(op, {static_cast<std::int64_t>(size)})) return nullptr;
  return ledger->HandleMade(static_cast<std::size_t>(size));
}

PF_Handle SuiteNewHandle(A_HandleSize size) { return NewHandle("host_new_handle", size); }

}  // namespace

PF_Handle UtilsNewHandle(A_HandleSize size) { return NewHandle("utils.host_new_handle", size); }

void* LockHandle(PF_Handle handle) {
  CommandLedger* ledger = ServiceLedger("host_lock_handle");
  if (ledger == nullptr) return nullptr;
  // A failed lock is passed to the ledger as a refusal, so it is kept apart from a real lock. The
  // caller gets null.
  if (ledger->kernel().Enter("host_lock_handle", {AddressArg(handle)})) {
    ledger->LockRefused(handle);
    return nullptr;
  }
  return ledger->HandleLocked(handle);
}

void UnlockHandle(PF_Handle handle) {
  CommandLedger* ledger = ServiceLedger("host_unlock_handle");
  if (ledger == nullptr) return;
  // The function returns nothing, so a fault could not reach the plug-in. The result is ignored
  // and the unlock takes place.
  ledger->kernel().Enter("host_unlock_handle", {AddressArg(handle)});
  ledger->HandleUnlocked(handle);
}

void DisposeHandle(PF_Handle handle) {
  CommandLedger* ledger = ServiceLedger("host_dispose_handle");
  if (ledger == nullptr) return;
  // As with unlocking, a planned fault does not stop the disposal.
  ledger->kernel().Enter("host_dispose_handle", {AddressArg(handle)});
  ledger->HandleDisposed(handle);
}

A_HandleSize HandleSize(PF_Handle handle) {
  CommandLedger* ledger = ServiceLedger("host_get_handle_size");
  if (ledger == nullptr) return 0;
  Kernel& kernel = ledger->kernel();
  // Zero is the answer both without a ledger and on a fault, so a caller cannot tell these from an
  // empty handle.
  if (kernel.Enter("host_get_handle_size", {AddressArg(handle)})) return 0;
  return kernel.handles().Size(handle);
}

namespace {

// Carries no version, because one table serves both.
constexpr char kHandleName[] = "\"PF Handle Suite\"";
const PF_HandleSuite kHandleSuite = {
    .host_new_handle = SuiteNewHandle,
    .host_lock_handle = LockHandle,
    .host_unlock_handle = UnlockHandle,
    .host_dispose_handle = DisposeHandle,
    .host_get_handle_size = HandleSize,
    VELM_UNPROVIDED(kHandleName, PF_HandleSuite, host_resize_handle),
};

}  // namespace

// Versions 1 and 2 share the same table, so a change to a slot reaches plug-ins asking for either.
void InstallMemoryServices(Kernel& kernel) {
  kernel.OfferSuite(kPFHandleSuite, 1, &kHandleSuite);
  kernel.OfferSuite(kPFHandleSuite, 2, &kHandleSuite);
}

}  // namespace headless
