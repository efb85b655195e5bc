/*
 * Turns the effect's settings and a current frame into the clip frames one sheet reads: the frame
 * plan gives each cell a time, and the clip's timing turns that time back into a frame index.
 */
#include "cli/effect/planned_frames.h"

#include "render/controls.h"

namespace cli {

velm::FramePlan SheetPlan(const EffectControls& controls, const MediaTiming& timing,
                          std::int64_t current_frame) {
  return velm::Plan(velm::PlanInputs(controls, FrameStart(timing, current_frame), timing.time_step,
                                     timing.total_time));
}

std::vector<std::int64_t> PlannedFrames::InOrderOfUse() const {
  std::vector<std::int64_t> uses;
  uses.reserve(cells.size() + 1);
  uses.push_back(current);
  uses.insert(uses.end(), cells.begin(), cells.end());
  return uses;
}

PlannedFrames PlanFrames(const EffectControls& controls, const MediaTiming& timing,
                         std::int64_t current_frame) {
  const velm::FramePlan plan = SheetPlan(controls, timing, current_frame);
  PlannedFrames frames;
  frames.current = current_frame;
  // A grid of 1 has a single cell, so plan.count does not apply there.
  const std::int32_t cells = plan.grid == 1 ? 1 : plan.count;
  for (std::int32_t j = 0; j < cells; ++j)
    frames.cells.push_back(FrameIndexAt(timing, velm::FrameTime(plan, j)));
  return frames;
}

}  // namespace cli
