// The result of an operation that can fail: success, or a message for the user and what kind of
// failure it is, so that a batch can tell an input that can never succeed from a run worth
// retrying without reading the message.
#pragma once

#include <string>
#include <utility>

namespace cli {

enum class FailureKind {
  kOther,      // the render failed for a reason that is neither of the below (the plug-in, ...)
  kInput,      // the input can never succeed: missing, unreadable, not media, damaged
  kRetryable,  // worth a retry: out of memory, an I/O error, a network error
};

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message, FailureKind kind = FailureKind::kOther) {
    return Status(std::move(message), kind);
  }
  static Status InputError(std::string message) {
    return Status(std::move(message), FailureKind::kInput);
  }
  static Status Retryable(std::string message) {
    return Status(std::move(message), FailureKind::kRetryable);
  }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }
  FailureKind kind() const { return kind_; }
  // The same failure in other words (a name put in, a path shown as the user knows it).
  Status Reworded(std::string message) const { return Status(std::move(message), kind_); }

 private:
  Status() = default;
  Status(std::string message, FailureKind kind)
      : failed_(true), message_(std::move(message)), kind_(kind) {}

  bool failed_ = false;
  std::string message_;
  FailureKind kind_ = FailureKind::kOther;
};

}  // namespace cli
