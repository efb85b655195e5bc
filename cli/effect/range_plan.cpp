#include "cli/effect/range_plan.h"

#include <algorithm>

#include "cli/effect/planned_frames.h"
#include "params/param_ids.h"

namespace cli {

RangePlan PlanRange(const EffectControls& controls, const MediaTiming& timing, std::int64_t first,
                    std::int64_t last) {
  RangePlan plan;
  plan.uses = PlannedFrames(controls, timing, first);
  if (controls.mode != velm::MODE_CURRENT) {
    // The first entry is the current frame, which the sheet itself does not show.
    plan.one_sheet = true;
    for (std::int64_t frame = first + 1; frame <= last && plan.one_sheet; ++frame) {
      const std::vector<std::int64_t> next = PlannedFrames(controls, timing, frame);
      plan.one_sheet =
          std::equal(next.begin() + 1, next.end(), plan.uses.begin() + 1, plan.uses.end());
    }
    if (plan.one_sheet) return plan;
  }
  for (std::int64_t frame = first + 1; frame <= last; ++frame) {
    const std::vector<std::int64_t> next = PlannedFrames(controls, timing, frame);
    plan.uses.insert(plan.uses.end(), next.begin(), next.end());
  }
  return plan;
}

}  // namespace cli
