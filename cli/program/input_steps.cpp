#include "cli/program/input_steps.h"

#include "cli/program/batch.h"
#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

constexpr std::size_t kShownFailures = 8;

}  // namespace

std::size_t MemoryBudgetBytes(const Options& options, std::size_t batch_share) {
  return options.memory != 0 ? options.memory
         : IsBatch(options)  ? batch_share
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
  return Status::Error(text);
}

Status FramesMet(const ClipLayer& layer, const Status& rendered) {
  const std::string out_of_memory = layer.out_of_memory();
  return !out_of_memory.empty() ? Status::Error(out_of_memory)
         : !rendered.ok()       ? rendered
                                : CheckFrames(layer);
}

}  // namespace cli
