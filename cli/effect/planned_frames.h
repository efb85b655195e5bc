// The frames the effect will ask for while rendering one sheet, from the same frame plan the
// plug-in follows: the renderer hands them to the clip ahead of time. A wrong guess costs only
// time, since every frame is still fetched when the plug-in checks it out.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/effect/effect_session.h"
#include "cli/media_in/media_timing.h"
#include "render/frame_plan.h"

namespace cli {

// The plan the plug-in makes for the sheet with the current time at current_frame.
velm::FramePlan SheetPlan(const EffectControls& controls, const MediaTiming& timing,
                          std::int64_t current_frame);

// One sheet's frames. The plug-in checks out the current frame before any cell's, though the
// sheet does not show it (unless a cell shows the same frame).
struct PlannedFrames {
  std::int64_t current = 0;
  std::vector<std::int64_t> cells;  // each cell's frame, in the order the plug-in draws them

  // Every frame the plug-in asks for, in its order: the current frame, then the cells'.
  std::vector<std::int64_t> InOrderOfUse() const;
};

PlannedFrames PlanFrames(const EffectControls& controls, const MediaTiming& timing,
                         std::int64_t current_frame);

}  // namespace cli
