// The whole command: options to a finished output file, or a message and an exit status.
#pragma once

#include <string>
#include <vector>

namespace cli {

enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

// args excludes the program name. Messages go to stderr, --help to stdout.
int RunCommand(const std::vector<std::string>& args);

}  // namespace cli
