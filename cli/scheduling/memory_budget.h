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

  // Whether bytes more fit beside what is held and what is set aside.
  bool Fits(std::size_t bytes) const {
    return limit_ == 0 || used_.load() + aside_.load() + bytes <= limit_;
  }
  void Hold(std::size_t bytes) {
    const std::size_t now = used_ += bytes;
    std::size_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
  }
  void Release(std::size_t bytes) { used_ -= bytes; }
  // Bytes a holder will grow to hold and does not hold yet (the planned frames' peak): what is
  // decoded ahead fits only beside them, so that it never pushes out frames kept for a later use.
  void SetAside(std::size_t bytes) { aside_ = bytes; }
  std::size_t used() const { return used_.load(); }
  // The most held at once so far.
  std::size_t peak() const { return peak_.load(); }
  std::size_t aside() const { return aside_.load(); }
  std::size_t limit() const { return limit_; }
  // What more fits beside what is held and set aside (limit 0: the most a size_t holds).
  std::size_t room() const;

 private:
  std::size_t limit_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> aside_{0};
  std::atomic<std::size_t> peak_{0};
};

// Holds bytes of a budget for as long as it lives (none when the budget is null).
class BudgetHold {
 public:
  BudgetHold() = default;
  BudgetHold(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {
    if (budget_ != nullptr) budget_->Hold(bytes_);
  }
  ~BudgetHold() {
    if (budget_ != nullptr) budget_->Release(bytes_);
  }
  BudgetHold(BudgetHold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
    other.budget_ = nullptr;
  }
  BudgetHold& operator=(BudgetHold&& other) noexcept {
    if (this != &other) {
      if (budget_ != nullptr) budget_->Release(bytes_);
      budget_ = other.budget_;
      bytes_ = other.bytes_;
      other.budget_ = nullptr;
    }
    return *this;
  }
  std::size_t bytes() const { return budget_ != nullptr ? bytes_ : 0; }

 private:
  MemoryBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

// A quarter of the machine's memory, at least 1 GiB; under a lower control group limit a quarter
// of that, at least 1 GiB but at most half the limit. machine_bytes 0: unknown; limit 0: none.
std::size_t MemoryBudgetFor(double machine_bytes, std::size_t limit_bytes);
// MemoryBudgetFor this machine and this process's control group.
std::size_t DefaultMemoryBudget();
// "512M", "2G", "1.5G", "300000000": bytes (K, M, G, T are powers of 1024).
Status ParseByteSize(const std::string& text, std::size_t* bytes);

}  // namespace cli
