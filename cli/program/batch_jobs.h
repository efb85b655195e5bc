// How many inputs of a batch render at once: as many as the cores, while each job's estimated
// need fits in its share of the one memory budget of the process.
#pragma once

#include <cstddef>
#include <string>

#include "cli/program/options.h"

namespace cli {

// What one input's run holds at least, about, for a picture of width x height with these
// options: its sheets and the host's worlds beside them, a few frames decoded ahead, one decoder,
// the encoder of a --range video and the frames a Current-mode range keeps for later sheets.
std::size_t JobNeedBytes(int width, int height, const Options& options);

struct JobPlan {
  std::size_t jobs = 1;
  std::size_t share = 0;  // of the budget, for each job
  std::string note;       // why fewer jobs run than asked for, or empty
};

// asked 0: the default. A job that cannot fit alone still runs, alone; more jobs asked for
// than fit are lowered to those that fit, and the note says so.
JobPlan PlanJobs(std::size_t budget, std::size_t need, std::size_t cores, std::size_t inputs,
                 std::size_t asked);

}  // namespace cli
