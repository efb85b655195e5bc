// How many inputs of a batch render at once: from the memory budget and each job's estimated
// need, a job too large for the budget alone, and more jobs asked for than fit.
#include <gtest/gtest.h>

#include <string>

#include "cli/base/out_of_memory.h"
#include "cli/program/batch_jobs.h"
#include "cli/program/input_steps.h"
#include "cli/program/options.h"
#include "params/param_ids.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(BatchJobs, TheJobCountComesFromTheBudgetAndEachJobsNeed) {
  struct Case {
    std::size_t budget, need, cores, inputs, asked;
    std::size_t jobs;
    bool noted;  // told that fewer run than asked for
  };
  const Case cases[] = {
      {8192 * kMiB, 100 * kMiB, 15, 8, 0, 8, false},     // the inputs are the bound
      {8192 * kMiB, 100 * kMiB, 4, 32, 0, 4, false},     // the cores are
      {2048 * kMiB, 700 * kMiB, 15, 8, 0, 2, false},     // the budget is
      {1024 * kMiB, 3000 * kMiB, 15, 8, 0, 1, false},    // too large alone: still one, alone
      {8192 * kMiB, 300 * kMiB, 15, 32, 32, 27, true},   // --jobs above what fits: lowered
      {8192 * kMiB, 300 * kMiB, 15, 32, 20, 20, false},  // --jobs that fits: as asked
      {1024 * kMiB, 3000 * kMiB, 15, 8, 4, 1, true},     // --jobs, none fits: one, alone
      {8192 * kMiB, 100 * kMiB, 15, 3, 8, 3, false},     // no more jobs than inputs
  };
  for (const Case& c : cases) {
    const cli::JobPlan plan = cli::PlanJobs(c.budget, c.need, c.cores, c.inputs, c.asked);
    EXPECT_EQ(plan.jobs, c.jobs) << c.budget / kMiB << " MB for jobs of " << c.need / kMiB;
    EXPECT_EQ(!plan.note.empty(), c.noted) << plan.note;
    EXPECT_EQ(plan.share, c.budget / plan.jobs) << "the jobs share the one budget";
    if (plan.jobs > 1) {
      EXPECT_LE(plan.jobs * c.need, c.budget) << "the jobs fit together";
    }
  }
}

TEST(BatchJobs, TheNoteSaysWhatWasAskedWhatFitsAndTheWayOut) {
  const cli::JobPlan plan = cli::PlanJobs(1024 * kMiB, 300 * kMiB, 15, 32, 32);
  EXPECT_EQ(plan.note,
            "--jobs 32: each job needs about 300 MB and the memory budget is 1024 MB, so 3 run "
            "at a time (raise --memory to run more)");
}

TEST(BatchJobs, AJobNeedsMoreForLargerPicturesAndForWhatItKeeps) {
  cli::Options normal;
  normal.split = 100;
  cli::Options current = normal;
  current.mode = velm::MODE_CURRENT;
  cli::Options video = normal;
  video.output_kind = cli::OutputKind::kVideo;
  const std::size_t hd = cli::JobNeedBytes(1920, 1080, normal);
  EXPECT_GE(hd, 14 * cli::WorldBytes(1920, 1080, headless::Depth::k8)) << "sheets and frames";
  EXPECT_GT(cli::JobNeedBytes(3840, 2160, normal), 3 * hd);
  EXPECT_GE(cli::JobNeedBytes(1920, 1080, current),
            hd + 100 * cli::WorldBytes(1920, 1080, headless::Depth::k8))
      << "a Current-mode range keeps frames for later sheets";
  EXPECT_GT(cli::JobNeedBytes(1920, 1080, video), hd) << "the encoder's buffers";
}

// A job's options name its one input: the share it was given is its budget, --memory or not.
TEST(BatchJobs, AJobsBudgetIsItsShareOfTheWhole) {
  cli::Options job;
  job.input = "clip.mp4";
  job.inputs = {"clip.mp4"};
  EXPECT_EQ(cli::MemoryBudgetBytes(job, 740 * kMiB), 740 * kMiB);
  job.memory = 8192 * kMiB;
  EXPECT_EQ(cli::MemoryBudgetBytes(job, 740 * kMiB), 740 * kMiB);
  EXPECT_EQ(cli::MemoryBudgetBytes(job, 0), 8192 * kMiB) << "a run of its own: --memory";
}

TEST(OutOfMemoryAdvice, UnderAnAddressSpaceLimitTheMessageNamesItAndTheWayOut) {
  EXPECT_EQ(cli::AddressSpaceAdvice(0), "") << "no limit, nothing to add";
  const std::string advice = cli::AddressSpaceAdvice(std::size_t{1000000} * 1024);
  EXPECT_NE(advice.find("limited to 976.6 MB (ulimit -v)"), std::string::npos) << advice;
  EXPECT_NE(advice.find("lower --memory or --jobs, or raise the limit"), std::string::npos);
}

}  // namespace
