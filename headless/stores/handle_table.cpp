/*
 * Allocates guarded blocks and hands out handles that point at a cell holding the block's address.
 * Lock, Unlock, Dispose and Size go through Find, which reports unknown and disposed handles,
 * while the const queries answer without reporting. Guard bytes are checked at unlock, at dispose
 * and when CheckGuards is called for the whole table. Disposal keeps the record and its storage
 * until the table is destroyed, so an old handle is never confused with a new one. One mutex
 * covers the map and the records.
 */
#include "headless/stores/handle_table.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define HEADLESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEADLESS_ASAN 1
#endif
#endif
#ifdef HEADLESS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace headless {
namespace {

// A block of 10 bytes takes 74 bytes of storage: guard at 0 to 31, block at 32 to 41, guard at 42
// to 73.
constexpr std::size_t kGuardBytes = 32;
constexpr unsigned char kGuardByte = 0xFD;
constexpr unsigned char kDisposedByte = 0xDD;

}  // namespace

unsigned char* HandleTable::Record::block() { return storage.data() + kGuardBytes; }

HandleTable::~HandleTable() {
#ifdef HEADLESS_ASAN
  // Disposed storage is still poisoned here. The poison has to be lifted before the members are
  // destroyed, or the allocator would get back memory that is marked unusable.
  for (auto& entry : records_) {
    ASAN_UNPOISON_MEMORY_REGION(entry.second->storage.data(), entry.second->storage.size());
  }
#endif
}

PF_Handle HandleTable::New(std::size_t size, std::uint64_t made_by) {
  auto record = std::make_unique<Record>();
  record->size = size;
  record->made_by = made_by;
  // The whole storage is filled with the guard value first, then the block alone is zeroed, which
  // leaves a guard on each side.
  record->storage.assign(size + 2 * kGuardBytes, kGuardByte);
  std::fill_n(record->block(), size, 0);
  // The handle is the address of this cell, so dereferencing it yields the block. Storage must not
  // be resized after this point, or the cell would point at freed memory.
  record->cell = std::make_unique<void*>(record->block());
  PF_Handle handle = record->cell.get();
  std::lock_guard<std::mutex> lock(mutex_);
  records_.emplace(handle, std::move(record));
  return handle;
}

// The caller must hold mutex_. Raise runs under that lock too, so the reporter must not call back
// into this table.
HandleTable::Record* HandleTable::Find(PF_Handle handle, const char* op) {
  auto it = records_.find(handle);
  if (it == records_.end()) {
    reporter_.Raise(CheckId::kUnknownHandle, std::string(op) + " was given " + Hex(handle) +
                                                 ", which is not a handle this host made");
    return nullptr;
  }
  if (it->second->disposed) {
    reporter_.Raise(CheckId::kDisposedHandle, std::string(op) + " was given handle " + Hex(handle) +
                                                  " after it was disposed");
    return nullptr;
  }
  return it->second.get();
}

void* HandleTable::Lock(PF_Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record* record = Find(handle, "host_lock_handle");
  if (record == nullptr) return nullptr;
  // Locks nest: two locks return the same address and need two unlocks.
  ++record->locks;
  return record->block();
}

bool HandleTable::Unlock(PF_Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record* record = Find(handle, "host_unlock_handle");
  if (record == nullptr) return false;
  // Checked before the lock count, so an overrun is reported even when the unlock itself is
  // refused.
  CheckGuards(*record, "at unlock");
  if (record->locks == 0) {
    reporter_.Raise(CheckId::kUnlockOfUnlocked,
                    "host_unlock_handle was given handle " + Hex(handle) + ", which is not locked");
    return false;
  }
  --record->locks;
  return true;
}

void HandleTable::Dispose(PF_Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record* record = Find(handle, "host_dispose_handle");
  if (record == nullptr) return;
  // Has to come before the fill and the poisoning, as the guards can't be read once the storage is
  // poisoned.
  CheckGuards(*record, "at dispose");
  record->disposed = true;
  // Without AddressSanitizer a stale read still stands out, since it finds this pattern in place
  // of the old contents.
  std::fill_n(record->block(), record->size, kDisposedByte);
#ifdef HEADLESS_ASAN
  ASAN_POISON_MEMORY_REGION(record->storage.data(), record->storage.size());
#endif
}

std::size_t HandleTable::Size(PF_Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record* record = Find(handle, "host_get_handle_size");
  // An empty block gives 0 as well, so 0 alone does not tell whether the handle was valid.
  return record != nullptr ? record->size : 0;
}

bool HandleTable::IsLive(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = records_.find(handle);
  return it != records_.end() && !it->second->disposed;
}

bool HandleTable::IsKnown(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.count(handle) != 0;
}

std::vector<PF_Handle> HandleTable::LiveMadeBy(std::uint64_t made_by) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PF_Handle> live;
  for (const auto& entry : records_) {
    if (!entry.second->disposed && entry.second->made_by == made_by) live.push_back(entry.first);
  }
  return live;
}

std::vector<PF_Handle> HandleTable::Live() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PF_Handle> live;
  for (const auto& entry : records_) {
    if (!entry.second->disposed) live.push_back(entry.first);
  }
  return live;
}

int HandleTable::LockCount(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = records_.find(handle);
  return it == records_.end() ? 0 : it->second->locks;
}

std::optional<BlockSpan> HandleTable::BlockContaining(const void* address) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : records_) {
    const Record& record = *entry.second;
    if (record.disposed) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(record.storage.data() + kGuardBytes);
    // The first test keeps the unsigned subtraction from wrapping. For a block at 1000 of 16
    // bytes, 1015 gives offset 15 and 1016 is outside; an empty block contains no address.
    if (at >= start && at - start < record.size) {
      return BlockSpan{entry.first, static_cast<std::size_t>(at - start), record.size};
    }
  }
  return std::nullopt;
}

void HandleTable::CheckGuards() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : records_) {
    // Disposed blocks are skipped because their guards may be poisoned.
    if (!entry.second->disposed) CheckGuards(*entry.second, "at the end of the command");
  }
}

void HandleTable::CheckGuards(Record& record, const char* when) {
  const unsigned char* before = record.storage.data();
  const unsigned char* after = record.block() + record.size;
  const auto intact = [](const unsigned char* guard) {
    return std::all_of(guard, guard + kGuardBytes, [](unsigned char b) { return b == kGuardByte; });
  };
  if (intact(before) && intact(after)) return;
  reporter_.Raise(CheckId::kBlockOverrun, "the block of handle " + Hex(record.cell.get()) + " (" +
                                              std::to_string(record.size) +
                                              " bytes) was written outside its bounds, seen " +
                                              when);
  // Restoring both guards means one overrun is reported once, not again at every later check.
  std::fill_n(record.storage.data(), kGuardBytes, kGuardByte);
  std::fill_n(record.block() + record.size, kGuardBytes, kGuardByte);
}

std::vector<unsigned char> HandleTable::Bytes(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = records_.find(handle);
  if (it == records_.end() || it->second->disposed) return {};
  const unsigned char* block = it->second->storage.data() + kGuardBytes;
  return std::vector<unsigned char>(block, block + it->second->size);
}

}  // namespace headless
