// One input to one output file: the clip opened, the effect applied in the headless host at
// each output time, the renderer's decorations added and the file written.
#pragma once

#include <cstddef>

#include "cli/base/status.h"
#include "cli/program/options.h"
#include "cli/program/progress_bar.h"

namespace cli {

inline constexpr std::size_t kCacheBudgetBytes = std::size_t{1} << 30;

struct InputRun {
  ProgressBar* bar = nullptr;  // shared by every input of the run; also prints the notes
  std::size_t cache_budget_bytes = kCacheBudgetBytes;
  std::string note_prefix =
      "velmorandastine: ";  // before each note (with many inputs, their name too)
};

// options.input to options.output, a file name (not a pattern). Notes and the summary go
// through run.bar; a failure comes back as the status.
Status RenderInput(const Options& options, const InputRun& run);

}  // namespace cli
