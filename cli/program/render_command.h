// The whole command: options to a finished output file, or a message and an exit status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/base/container_limits.h"
#include "cli/base/status.h"

namespace cli {

// The exit codes a scheduler's failure policy can act on (the README's table).
enum ExitStatus {
  kExitDone = 0,       // every input done or skipped
  kExitFailed = 1,     // a render failed for another reason (the plug-in, the output refused, ...)
  kExitUsage = 2,      // the command line is wrong; nothing was started
  kExitInput = 3,      // an input can never succeed: missing, unreadable, not video, damaged
  kExitRetryable = 4,  // worth a retry: out of memory, an I/O or network error
};

// With -v, a line for each control group limit that is lower than the machine's (its memory,
// the cores the process may run on) and so sets a default.
std::vector<std::string> LimitNotes(const ContainerLimits& limits, std::size_t machine_bytes,
                                    int allowed_cores, std::size_t default_budget);

// The code of one failed input's status.
int ExitCodeOf(const Status& status);
// The more serious of two codes, which a batch exits with: usage, then retryable (a retry with
// --skip-existing finishes what is left), then other failures, then inputs that never succeed.
int MoreSerious(int a, int b);

// args excludes the program name. Messages go to stderr, --help to stdout.
int RunCommand(const std::vector<std::string>& args);

}  // namespace cli
