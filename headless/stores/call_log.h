// An ordered record of every host operation the plug-in called, with its arguments.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace headless {

struct Call {
  std::string op;                  // the operation's name, e.g. "host_new_handle"
  std::vector<std::int64_t> args;  // integer arguments; pointers as their address
  std::string text;                // a text argument (suite name, format, ...), if any
  int occurrence = 0;              // 1 for the first call of op since the log was cleared
};

class CallLog {
 public:
  void Record(Call call);
  void Clear();
  std::vector<Call> Calls() const;
  std::vector<Call> Calls(const std::string& op) const;
  int Count(const std::string& op) const;
  // Operation names in call order, e.g. for EXPECT_THAT(..., ElementsAre(...)).
  std::vector<std::string> Ops() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace headless
