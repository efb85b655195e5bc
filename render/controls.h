// The effect's five controls as the user sets them (Split, Mode, Start, End, Per), and how they
// become the frame plan's inputs. The plug-in's pre-render, the command-line renderer and the
// tests all hold the controls in this one struct and turn percents into fractions one way.
#pragma once

#include <cstdint>

#include "params/param_ids.h"
#include "render/frame_plan.h"

namespace velm {

struct Controls {
  A_long split = kSplitSpec.dephault;
  A_long mode = kModeDefault;
  PF_Fixed start = kStartDefault;  // percent, 16.16 fixed point
  PF_Fixed end = kEndDefault;      // percent, 16.16 fixed point
  A_long per = kPerSpec.dephault;
};

// Percent in 16.16 fixed point to a fraction: the product with 0.01, not a division by 100,
// which differs in the last bit for some values.
inline double PercentToFraction(PF_Fixed percent) {
  return static_cast<double>(percent) / 65536.0 * 0.01;
}

// The frame plan's inputs for controls at current_time of a layer of total_time.
inline FramePlanInputs PlanInputs(const Controls& controls, std::int32_t current_time,
                                  std::int32_t time_step, std::int32_t total_time) {
  FramePlanInputs in;
  in.count = controls.split;
  in.mode = controls.mode;
  in.start_fraction = PercentToFraction(controls.start);
  in.end_fraction = PercentToFraction(controls.end);
  in.per = controls.per;
  in.current_time = current_time;
  in.time_step = time_step;
  in.total_time = total_time;
  return in;
}

}  // namespace velm
