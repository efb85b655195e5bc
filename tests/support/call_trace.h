// Compact views of the host's call log, for tests that check which calls a command made and in
// what order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "headless/stores/call_log.h"

namespace velm_test {

inline bool IsSuiteCall(const headless::Call& call) {
  return call.op == "AcquireSuite" || call.op == "ReleaseSuite";
}

// Every call but suite acquisitions and releases, in order: the operation's name, with its
// integer arguments for AEGP operations and handle sizes, e.g. "AEGP_DisposeStream(4)".
inline std::vector<std::string> ServiceTrace(const headless::CallLog& log) {
  std::vector<std::string> trace;
  for (const headless::Call& call : log.Calls()) {
    if (IsSuiteCall(call)) continue;
    std::string line = call.op;
    const bool with_args =
        call.op.rfind("AEGP_", 0) == 0 || call.op.find("new_handle") != std::string::npos;
    if (with_args) {
      line += "(";
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        line += (i != 0 ? "," : "") + std::to_string(call.args[i]);
      }
      line += ")";
    }
    trace.push_back(line);
  }
  return trace;
}

// Suite acquisitions and releases only, e.g. "acquire PF Handle Suite/2".
inline std::vector<std::string> SuiteTrace(const headless::CallLog& log) {
  std::vector<std::string> trace;
  for (const headless::Call& call : log.Calls()) {
    if (!IsSuiteCall(call)) continue;
    trace.push_back(std::string(call.op == "AcquireSuite" ? "acquire " : "release ") + call.text +
                    "/" + std::to_string(call.args.at(0)));
  }
  return trace;
}

// Every call with all its arguments, addresses numbered in the order they first appear, so that
// two runs that differ only in where the host's memory lies read the same.
inline std::vector<std::string> CanonicalCalls(const headless::CallLog& log) {
  // Which argument of an operation is an address.
  static const std::map<std::string, std::size_t> kAddressArg = {
      {"host_lock_handle", 0},     {"host_unlock_handle", 0}, {"host_dispose_handle", 0},
      {"host_get_handle_size", 0}, {"PF_HasParamChanged", 1}, {"PF_GetCurrentState", 0},
      {"AEGP_RegisterWithAEGP", 0}};
  std::map<std::int64_t, int> numbering;
  std::vector<std::string> calls;
  for (const headless::Call& call : log.Calls()) {
    std::string line = call.op + "[" + call.text + "]";
    auto address = kAddressArg.find(call.op);
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      std::int64_t arg = call.args[i];
      if (address != kAddressArg.end() && address->second == i && arg != 0) {
        arg = numbering.emplace(arg, static_cast<int>(numbering.size()) + 1).first->second;
        line += " @" + std::to_string(arg);
      } else {
        line += " " + std::to_string(arg);
      }
    }
    calls.push_back(line);
  }
  return calls;
}

}  // namespace velm_test
