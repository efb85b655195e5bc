/*
 * Estimates the bytes one render holds and divides the memory budget by that to choose how many
 * run at once.
 */
#include "cli/program/batch_jobs.h"

#include <algorithm>

#include "cli/base/out_of_memory.h"
#include "cli/media_out/video_writer.h"
#include "cli/program/input_clip.h"
#include "params/param_ids.h"

namespace cli {
namespace {

constexpr std::size_t kSheetsHeld = 6;             // as a lane holds (render_input.cpp)
constexpr std::size_t kFramesAhead = 8;            // decoded ahead, to keep a decoder busy
constexpr std::size_t kDecoderBytesPerPixel = 24;  // one decoder's pictures (DecoderBytes)

std::string Megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

std::size_t JobNeedBytes(int width, int height, const Options& options) {
  const headless::Depth depth = DepthOf(options.depth_bits);
  const auto pixels =
      static_cast<std::size_t>(std::max(width, 1)) * static_cast<std::size_t>(std::max(height, 1));
  const std::size_t frame = WorldBytes(std::max(width, 1), std::max(height, 1), depth);
  std::size_t need = (kSheetsHeld + kFramesAhead) * frame + kDecoderBytesPerPixel * pixels;
  if (options.output_kind == OutputKind::kVideo)
    need += VideoWriterBytes(std::max(width, 1), std::max(height, 1), depth);
  // These frames come on top of the fixed ones, at least one even when split is below 1.
  if (options.mode == velm::MODE_CURRENT)
    need += static_cast<std::size_t>(std::max<A_long>(options.split, 1)) * frame;
  return need;
}

JobPlan PlanJobs(std::size_t budget, std::size_t need, std::size_t cores, std::size_t inputs,
                 std::size_t asked) {
  JobPlan plan;
  const std::size_t most = std::max<std::size_t>(1, std::min(cores, inputs));
  // A budget of 8 GB and a need of 3 GB fit 2 jobs; a need of 9 GB divides to 0 and is raised to
  // 1. A budget or need of 0 sets no memory limit.
  const std::size_t fit =
      budget == 0 || need == 0 ? inputs : std::max<std::size_t>(1, budget / need);
  if (asked == 0) {
    plan.jobs = std::min(most, fit);
  } else {
    // An explicit count may exceed the cores; only the inputs and the memory bound it.
    plan.jobs = std::max<std::size_t>(1, std::min(asked, inputs));
    if (plan.jobs > fit) {
      plan.note = "--jobs " + std::to_string(asked) + ": each job needs about " + Megabytes(need) +
                  " and the memory budget is " + Megabytes(budget) + ", so " + std::to_string(fit) +
                  " run at a time (raise --memory to run more)";
      plan.jobs = fit;
    }
  }
  // Divided by the jobs that run, so fewer jobs get larger shares. RunBatch passes at least one
  // input, which keeps the divisor above 0.
  plan.share = budget / plan.jobs;
  return plan;
}

}  // namespace cli
