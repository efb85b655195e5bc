// One input to one output file: the clip opened, the effect applied in the headless host at
// each output time, the renderer's decorations added and the file written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/base/status.h"
#include "cli/program/options.h"
#include "cli/program/progress_bar.h"

namespace cli {

// What a run learnt of its clip and made of it, for a batch's report.
struct RenderFacts {
  double clip_seconds = -1;  // -1: the clip was not opened
  int clip_width = 0, clip_height = 0;
  std::int64_t frames = 0;  // clip frames on the output: the cells of every sheet
};

struct InputRun {
  ProgressBar* bar = nullptr;  // shared by every input of the run; also prints the notes
  // A batch's job: its share of the batch's memory budget; 0 for a run of its own.
  std::size_t cache_budget_bytes = 0;
  std::string note_prefix =
      "velmorandastine: ";       // before each note (with many inputs, their name too)
  RenderFacts* facts = nullptr;  // filled in when given
  bool summary_ends_bar =
      false;  // the run's one input: the bar is cleared for good before its summary
};

// options.input to options.output, a file name (not a pattern). Notes and the summary go
// through run.bar; a failure comes back as the status.
Status RenderInput(const Options& options, const InputRun& run);

}  // namespace cli
