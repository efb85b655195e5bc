/*
 * Runs commands against a loaded effect and gathers every departure from the expected answer as
 * text, so that one call reports all problems instead of stopping at the first. Each command is
 * prepared afresh, so nothing written to one command's out_data reaches the next.
 */
#include "tests/support/conformance.h"

#include <climits>
#include <cstring>

namespace velm_test {

std::vector<std::string> UnhandledCommandProblems(headless::Host& host) {
  std::vector<std::string> problems;
  for (PF_Cmd cmd : {2, 3, 7, 9, 10, 11, 12, 15, 16, 18, 22, 25, 1000, -1, INT_MIN}) {
    const std::string name = "command " + std::to_string(cmd);
    headless::Command command = host.Prepare(cmd);
    // A non-zero pattern makes a write of zeros show too; the copy to compare with must be taken
    // after this fill.
    std::memset(&command.out_data, 0x5A, sizeof command.out_data);
    const PF_OutData before = command.out_data;
    // Cleared after Prepare, so that the log holds only what Run causes.
    host.log().Clear();
    const PF_Err err = host.Run(command);
    if (err != PF_Err_NONE) problems.push_back(name + " returned " + std::to_string(err));
    if (std::memcmp(&before, &command.out_data, sizeof before) != 0) {
      problems.push_back(name + " changed out_data");
    }
    if (!host.log().Ops().empty()) {
      problems.push_back(name + " called the host (" + host.log().Ops().front() + ")");
    }
  }
  return problems;
}

std::vector<std::string> InfallibleCommandProblems(headless::Host& host) {
  static const char kText[] = "abc";
  std::vector<std::string> problems;
  for (PF_Cmd cmd : {PF_Cmd_ABOUT, PF_Cmd_COMPLETELY_GENERAL}) {
    headless::Command command = host.Prepare(cmd);
    // This command gets a text to work on; the cast only fits extra's type.
    if (cmd == PF_Cmd_COMPLETELY_GENERAL) command.extra = const_cast<char*>(kText);
    const PF_Err err = host.Run(command);
    if (err != PF_Err_NONE) {
      problems.push_back(std::string(headless::CommandName(cmd)) + " returned " +
                         std::to_string(err) + " with every service supplied");
    }
  }
  return problems;
}

}  // namespace velm_test
