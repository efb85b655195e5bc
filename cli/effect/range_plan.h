// The frames every sheet of an output range asks for, known before any is rendered.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/effect/effect_session.h"
#include "cli/media_in/media_timing.h"

namespace cli {

struct RangePlan {
  std::vector<std::int64_t> uses;  // in the order the sheets ask for them, repeats included
  // Normal mode: the frames do not depend on the time, so every sheet is the first sheet and
  // uses holds only its frames.
  bool one_sheet = false;
};

// The sheets at frames first to last.
RangePlan PlanRange(const EffectControls& controls, const MediaTiming& timing, std::int64_t first,
                    std::int64_t last);

}  // namespace cli
