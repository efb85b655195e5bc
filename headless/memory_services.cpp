// Memory handles, through "PF Handle Suite" (versions 1 and 2) and the utils callback.
#include "headless/services.h"
#include "headless/unprovided_slot.h"

namespace headless {
namespace {

std::int64_t Address(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

// Shared by the suite and the utils callback, which differ only in the name they log and fault
// under, so a fault planned for one leaves the other working.
PF_Handle NewHandle(const char* op, A_HandleSize size) {
  Host* host = ServiceHost(op);
  if (host == nullptr) return nullptr;
  if (host->Enter(op, {static_cast<std::int64_t>(size)})) return nullptr;
  // ServiceHost has already established that a command is running, so CurrentCommand() is not null
  // here. The serial ties the handle to that command.
  return host->handles().New(static_cast<std::size_t>(size), CurrentCommand()->serial);
}

PF_Handle SuiteNewHandle(A_HandleSize size) { return NewHandle("host_new_handle", size); }

}  // namespace

PF_Handle UtilsNewHandle(A_HandleSize size) { return NewHandle("utils.host_new_handle", size); }

void* LockHandle(PF_Handle handle) {
  Host* host = ServiceHost("host_lock_handle");
  if (host == nullptr) return nullptr;
  // A planned fault returns null before the table is touched, so the lock count does not rise.
  if (host->Enter("host_lock_handle", {Address(handle)})) return nullptr;
  return host->handles().Lock(handle);
}

void UnlockHandle(PF_Handle handle) {
  Host* host = ServiceHost("host_unlock_handle");
  if (host == nullptr) return;
  // This function returns nothing, so a planned fault cannot be passed on; its result is dropped
  // and the unlock goes ahead.
  host->Enter("host_unlock_handle", {Address(handle)});
  host->handles().Unlock(handle);
}

void DisposeHandle(PF_Handle handle) {
  Host* host = ServiceHost("host_dispose_handle");
  if (host == nullptr) return;
  host->Enter("host_dispose_handle", {Address(handle)});
  host->handles().Dispose(handle);
}

A_HandleSize HandleSize(PF_Handle handle) {
  Host* host = ServiceHost("host_get_handle_size");
  if (host == nullptr) return 0;
  // Zero stands both for a failed call and for a call outside any command.
  if (host->Enter("host_get_handle_size", {Address(handle)})) return 0;
  return host->handles().Size(handle);
}

namespace {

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

void InstallMemoryServices(Host& host) {
  host.OfferSuite(kPFHandleSuite, 1, &kHandleSuite);
  host.OfferSuite(kPFHandleSuite, 2, &kHandleSuite);
}

}  // namespace headless
