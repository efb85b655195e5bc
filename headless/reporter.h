// Where the headless host says what a plug-in did wrong. Under kFail every violation is kept for
// the test to assert on; under kWarn (the command-line renderer) it is printed and forgotten.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace headless {

enum class Strictness { kFail, kWarn };

class Reporter {
 public:
  explicit Reporter(Strictness strictness) : strictness_(strictness) {}
  void Violation(const std::string& message);
  std::vector<std::string> Violations() const;
  void Clear();
  Strictness strictness() const { return strictness_; }

 private:
  Strictness strictness_;
  mutable std::mutex mutex_;
  std::vector<std::string> violations_;
};

std::string Hex(const void* pointer);

}  // namespace headless
