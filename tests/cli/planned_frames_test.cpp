// The frames a sheet will need, from the frame plan: the current frame, then each cell's.
#include <gtest/gtest.h>

#include "cli/effect/planned_frames.h"
#include "params/param_ids.h"

namespace {

TEST(PlannedFrames, FollowTheFramePlanInBothModes) {
  cli::MediaTiming t;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 48, &t).ok());
  const struct {
    const char* label;
    cli::EffectControls controls;
    std::int64_t current;
    std::vector<std::int64_t> frames;
  } cases[] = {
      {"normal, whole clip", {4, velm::MODE_NORMAL, 0, 0x640000, 1}, 7, {7, 0, 15, 31, 47}},
      {"normal, 50 to 0", {3, velm::MODE_NORMAL, 0x320000, 0, 1}, 0, {0, 23, 11, 0}},
      {"current, per -2 runs before the clip",
       {3, velm::MODE_CURRENT, 0, 0x640000, -2},
       2,
       {2, 2, 0, -2}},
      {"current, per 0", {2, velm::MODE_CURRENT, 0, 0x640000, 0}, 9, {9, 9, 9}},
      {"split 1 shows only the first frame",
       {1, velm::MODE_NORMAL, 0x320000, 0x640000, 1},
       3,
       {3, 23}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::PlannedFrames(c.controls, t, c.current), c.frames) << c.label;
}

}  // namespace
