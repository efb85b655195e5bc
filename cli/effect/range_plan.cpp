/*
 * Gathers the frames a range of sheets will read by planning each sheet in turn, and detects when
 * one sheet can stand for all of them.
 */
#include "cli/effect/range_plan.h"

#include "cli/effect/planned_frames.h"
#include "params/param_ids.h"

namespace cli {

RangePlan PlanRange(const EffectControls& controls, const MediaTiming& timing, std::int64_t first,
                    std::int64_t last) {
  RangePlan plan;
  const PlannedFrames first_sheet = PlanFrames(controls, timing, first);
  plan.uses = first_sheet.InOrderOfUse();
  if (controls.mode != velm::MODE_CURRENT) {
    // The sheets are one when their cells are: the current frame is not shown.
    plan.one_sheet = true;
    // Stops at the first sheet whose cells differ; the loop below then starts again from first + 1
    // and appends each sheet's frames, its current frame included.
    for (std::int64_t frame = first + 1; frame <= last && plan.one_sheet; ++frame)
      plan.one_sheet = PlanFrames(controls, timing, frame).cells == first_sheet.cells;
    if (plan.one_sheet) return plan;
  }
  for (std::int64_t frame = first + 1; frame <= last; ++frame) {
    const std::vector<std::int64_t> next = PlanFrames(controls, timing, frame).InOrderOfUse();
    plan.uses.insert(plan.uses.end(), next.begin(), next.end());
  }
  return plan;
}

}  // namespace cli
