// The host's memory handles. Every block has guard bytes on both sides; a disposed handle stays
// known (its block poisoned), so that a lock, unlock or dispose after disposal is reported
// instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/report/reporter.h"
#include "hostapi/pf_basic.h"

namespace headless {

// Where an address lies within a live handle's block.
struct BlockSpan {
  PF_Handle handle = nullptr;
  std::size_t offset = 0;  // from the start of the block
  std::size_t size = 0;    // of the whole block
  std::size_t BytesFromAddress() const { return size - offset; }
};

class HandleTable {
 public:
  explicit HandleTable(Reporter& reporter) : reporter_(reporter) {}
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // made_by: the serial of the command that makes it, kept for leak reports.
  PF_Handle New(std::size_t size, std::uint64_t made_by);
  void* Lock(PF_Handle handle);
  // Whether a lock was given back (an unlock of an unlocked handle is reported).
  bool Unlock(PF_Handle handle);
  void Dispose(PF_Handle handle);
  std::size_t Size(PF_Handle handle);

  bool IsLive(PF_Handle handle) const;
  bool IsKnown(PF_Handle handle) const;
  // Handles made by command made_by that are still live.
  std::vector<PF_Handle> LiveMadeBy(std::uint64_t made_by) const;
  std::vector<PF_Handle> Live() const;
  int LockCount(PF_Handle handle) const;
  // The live block that address lies in, if any (an address one past a block's end is not in it).
  std::optional<BlockSpan> BlockContaining(const void* address) const;
  // Reports every live block whose guard bytes were overwritten.
  void CheckGuards();
  // A copy of a live block's bytes (empty for an unknown or disposed handle).
  std::vector<unsigned char> Bytes(PF_Handle handle) const;

 private:
  struct Record {
    std::unique_ptr<void*> cell;         // what the PF_Handle points at: the block's address
    std::vector<unsigned char> storage;  // guard, block, guard
    std::size_t size = 0;
    int locks = 0;
    bool disposed = false;
    std::uint64_t made_by = 0;
    unsigned char* block();
  };
  Record* Find(PF_Handle handle, const char* op);
  void CheckGuards(Record& record, const char* when);

  Reporter& reporter_;
  mutable std::mutex mutex_;
  std::unordered_map<PF_Handle, std::unique_ptr<Record>> records_;
};

}  // namespace headless
