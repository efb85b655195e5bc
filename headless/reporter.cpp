/*
 * Prints violations at once under kWarn and otherwise keeps them, in order, until Clear.
 */
#include "headless/reporter.h"

#include <cstdio>

namespace headless {

void Reporter::Violation(const std::string& message) {
  // strictness_ is read without the mutex because nothing changes it after construction.
  if (strictness_ == Strictness::kWarn) {
    std::fprintf(stderr, "headless host: %s\n", message.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.push_back(message);
}

std::vector<std::string> Reporter::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

void Reporter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.clear();
}

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

}  // namespace headless
