#include "cli/program/input_steps.h"

#include "cli/program/input_clip.h"
#include "cli/program/plugin_locator.h"
#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

constexpr std::size_t kShownFailures = 8;

}  // namespace

Status InputSteps::OpenPluginAndClip(std::unique_ptr<FrameSource>* clip, VideoFrameSource** video) {
  depth_ = DepthOf(options_.depth_bits);
  plugin_ = LocatePlugin(options_.plugin);
  Status status = ProbePlugin(plugin_);
  if (!status.ok()) return status;
  doing_->Set("opening " +
              (options_.input.empty() ? std::string("the built-in clip") : options_.input));
  if (!options_.input.empty())
    bar_.SetTaskName(task_, options_.input == "-" ? "standard input" : "input " + options_.input);
  // A run of one input may use the machine's share; inputs rendered side by side share theirs.
  budget_.emplace(MemoryBudgetBytes(options_, run_.cache_budget_bytes));
  std::string note;
  status = OpenClip(options_, depth_, renames_, clip, video, &note);
  if (*video != nullptr) (*video)->set_budget(&*budget_);
  if (!status.ok()) return status;
  if (!note.empty()) Tell(note);
  return Status::Ok();
}

std::size_t MemoryBudgetBytes(const Options& options, std::size_t batch_share) {
  // A batch's jobs share the one budget (--memory or the default) between them. Each job's
  // options name one input, so only the share tells a job from a run of its own.
  return batch_share != 0      ? batch_share
         : options.memory != 0 ? options.memory
                               : DefaultMemoryBudget();
}

Status CheckFrames(const ClipLayer& layer) {
  const auto& failures = layer.failures();
  if (failures.empty()) return Status::Ok();
  std::string text = std::to_string(failures.size()) + " frame" +
                     (failures.size() == 1 ? "" : "s") + " of " + layer.source().name() +
                     " could not be used, so nothing was written:";
  for (std::size_t i = 0; i < failures.size() && i < kShownFailures; ++i)
    text += "\n  " + failures[i];
  if (failures.size() > kShownFailures)
    text += "\n  ... and " + std::to_string(failures.size() - kShownFailures) + " more";
  return Status::InputError(text);
}

Status FramesMet(const ClipLayer& layer, const Status& rendered) {
  const std::string out_of_memory = layer.out_of_memory();
  return !out_of_memory.empty() ? Status::Retryable(out_of_memory)
         : !rendered.ok()       ? rendered
                                : CheckFrames(layer);
}

}  // namespace cli
