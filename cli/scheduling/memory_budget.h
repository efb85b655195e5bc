// The bytes of decoded frames the renderer may hold at once, shared by the decoding workers
// (frames decoded and not yet taken) and the layer's cache (frames kept for a later use).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "cli/base/status.h"

namespace cli {

class MemoryBudget {
 public:
  // limit 0: no limit.
  explicit MemoryBudget(std::size_t limit = 0) : limit_(limit) {}

  bool Fits(std::size_t bytes) const { return limit_ == 0 || used_.load() + bytes <= limit_; }
  void Hold(std::size_t bytes) { used_ += bytes; }
  void Release(std::size_t bytes) { used_ -= bytes; }
  std::size_t used() const { return used_.load(); }
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// A quarter of the machine's memory, at least 1 GiB; under a lower control group limit a quarter
// of that, at least 1 GiB but at most half the limit. machine_bytes 0: unknown; limit 0: none.
std::size_t MemoryBudgetFor(double machine_bytes, std::size_t limit_bytes);
// MemoryBudgetFor this machine and this process's control group.
std::size_t DefaultMemoryBudget();
// "512M", "2G", "1.5G", "300000000": bytes (K, M, G, T are powers of 1024).
Status ParseByteSize(const std::string& text, std::size_t* bytes);

}  // namespace cli
