// What every kind of one input's run shares: the note of what it is busy with (for the message
// when memory runs out), its task on the progress bar, and the check of the layer's frames.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "cli/base/status.h"
#include "cli/effect/clip_layer.h"
#include "cli/program/options.h"
#include "cli/program/progress_bar.h"

namespace cli {

// What the run is busy with, for the message when memory runs out at a place that cannot say.
struct Doing {
  std::string what;
  std::size_t bytes = 0;
  void Set(std::string text, std::size_t size = 0) {
    what = std::move(text);
    bytes = size;
  }
};

// The task of one input on the progress bar; it ends on every way out, as failed unless marked.
struct TaskEnd {
  ProgressBar& bar;
  int task;
  bool succeeded;
  ~TaskEnd() { bar.EndTask(task, succeeded); }
};

// The decoded frames' budget: --memory, else the machine's share for a run of one input, else
// batch_share (inputs rendered side by side share theirs).
std::size_t MemoryBudgetBytes(const Options& options, std::size_t batch_share);

// Fails, listing the first few, when frames of the layer could not be used.
Status CheckFrames(const ClipLayer& layer);

// What a layer's frames met in a render: memory running out comes first (a render stopped by
// it says no more than that), then the render's own failure, then frames that could not be used.
Status FramesMet(const ClipLayer& layer, const Status& rendered);

}  // namespace cli
