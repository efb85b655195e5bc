/*
 * Appends each call to one vector under a mutex and answers queries by scanning it in call order.
 * Queries return copies, so a caller can go through them while other threads keep recording.
 */
#include "headless/stores/call_log.h"

namespace headless {

// Stores the call as given: occurrence is the caller's to fill in, not derived from the log.
void CallLog::Record(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::vector<Call> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<Call> CallLog::Calls(const std::string& op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Call> matching;
  for (const Call& call : calls_) {
    if (call.op == op) matching.push_back(call);
  }
  return matching;
}

int CallLog::Count(const std::string& op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const Call& call : calls_) n += call.op == op ? 1 : 0;
  return n;
}

std::vector<std::string> CallLog::Ops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> ops;
  ops.reserve(calls_.size());
  for (const Call& call : calls_) ops.push_back(call.op);
  return ops;
}

}  // namespace headless
