// What every kind of one input's run shares: the note of what it is busy with (for the message
// when memory runs out), its task on the progress bar, and the check of the layer's frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/base/status.h"
#include "cli/effect/clip_layer.h"
#include "cli/program/options.h"
#include "cli/program/progress_bar.h"
#include "cli/program/renames.h"
#include "cli/program/render_input.h"
#include "cli/scheduling/memory_budget.h"
#include "cli/scheduling/video_frame_source.h"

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

// The start of every kind of one input's run: what it was given, its task on the progress bar,
// and the plug-in, the memory budget and the clip it opens. A run's own members come after
// these and are let go before them: before the budget their frames count against, and before
// the progress task, which ends last.
class InputSteps {
 protected:
  InputSteps(const Options& options, const InputRun& run, Renames* renames, Doing* doing,
             std::int64_t task_frames)
      : options_(options),
        run_(run),
        bar_(*run.bar),
        renames_(renames),
        doing_(doing),
        task_(bar_.AddTask(task_frames)),
        task_end_{bar_, task_, false} {}

  void Tell(const std::string& text) { bar_.Say(run_.note_prefix + text); }
  // The plug-in found and tried, the memory budget made and the clip opened at the project's
  // depth (*video is the clip when it is a file); a note about the clip is told.
  Status OpenPluginAndClip(std::unique_ptr<FrameSource>* clip, VideoFrameSource** video);
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

  const Options& options_;
  const InputRun& run_;
  ProgressBar& bar_;
  Renames* renames_;
  Doing* doing_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  const int task_;
  TaskEnd task_end_;

  headless::Depth depth_ = headless::Depth::k8;
  std::string plugin_;
  std::optional<MemoryBudget> budget_;
};

// The budget of one input's run: in a batch, its job's share of the whole (batch_share, 0 for a
// run of its own); else --memory, or the machine's share.
std::size_t MemoryBudgetBytes(const Options& options, std::size_t batch_share);

// Fails, listing the first few, when frames of the layer could not be used.
Status CheckFrames(const ClipLayer& layer);

// What a layer's frames met in a render: memory running out comes first (a render stopped by
// it says no more than that), then the render's own failure, then frames that could not be used.
Status FramesMet(const ClipLayer& layer, const Status& rendered);

}  // namespace cli
