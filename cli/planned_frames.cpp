/*
 * Turns a sheet's controls and the clip's timing into a frame plan, then into a list of frame
 * indexes: the current frame first, then one for each cell.
 */
#include "cli/planned_frames.h"

namespace cli {

velm::FramePlan SheetPlan(const EffectControls& controls, const MediaTiming& timing, std::int64_t current_frame) {
  velm::FramePlanInputs in;
  in.count = controls.split;
  in.mode = controls.mode;
  // Start and End as fractions, the way the plug-in's pre-render turns them.
  in.start_fraction = static_cast<double>(controls.start) / 65536.0 * 0.01;
  // A stored 3276800 divides to 50.0 and scales to 0.5.
  in.end_fraction = static_cast<double>(controls.end) / 65536.0 * 0.01;
  in.per = controls.per;
  in.current_time = FrameStart(timing, current_frame);
  in.time_step = timing.time_step;
  in.total_time = timing.total_time;
  return velm::Plan(in);
}

std::vector<std::int64_t> PlannedFrames(const EffectControls& controls, const MediaTiming& timing,
                                        std::int64_t current_frame) {
  const velm::FramePlan plan = SheetPlan(controls, timing, current_frame);
  // Repeats stay in the list: a cell may fall on the current frame or on another cell's.
  std::vector<std::int64_t> frames{current_frame};
  const std::int32_t cells = plan.grid == 1 ? 1 : plan.count;
  for (std::int32_t j = 0; j < cells; ++j) frames.push_back(FrameIndexAt(timing, velm::FrameTime(plan, j)));
  return frames;
}

}  // namespace cli
