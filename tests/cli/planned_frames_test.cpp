// The frames a sheet will need, from the frame plan: the current frame, then each cell's; and
// those of a range of sheets.
#include <gtest/gtest.h>

#include "cli/effect/planned_frames.h"
#include "cli/effect/range_plan.h"
#include "params/param_ids.h"

namespace {

TEST(PlannedFrames, FollowTheFramePlanInBothModes) {
  cli::MediaTiming t;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 48, &t).ok());
  const struct {
    const char* label;
    cli::EffectControls controls;
    std::int64_t current;
    std::vector<std::int64_t> cells;
  } cases[] = {
      {"normal, whole clip", {4, velm::MODE_NORMAL, 0, 0x640000, 1}, 7, {0, 15, 31, 47}},
      {"normal, 50 to 0", {3, velm::MODE_NORMAL, 0x320000, 0, 1}, 0, {23, 11, 0}},
      {"current, per -2 runs before the clip",
       {3, velm::MODE_CURRENT, 0, 0x640000, -2},
       2,
       {2, 0, -2}},
      {"current, per 0", {2, velm::MODE_CURRENT, 0, 0x640000, 0}, 9, {9, 9}},
      {"split 1 shows only the first frame",
       {1, velm::MODE_NORMAL, 0x320000, 0x640000, 1},
       3,
       {23}},
  };
  for (const auto& c : cases) {
    const cli::PlannedFrames frames = cli::PlanFrames(c.controls, t, c.current);
    EXPECT_EQ(frames.current, c.current) << c.label;
    EXPECT_EQ(frames.cells, c.cells) << c.label;
  }
}

TEST(PlannedFrames, AreUsedCurrentFrameFirst) {
  const cli::PlannedFrames frames{7, {0, 15, 31}};
  EXPECT_EQ(frames.InOrderOfUse(), (std::vector<std::int64_t>{7, 0, 15, 31}));
  EXPECT_EQ((cli::PlannedFrames{3, {}}.InOrderOfUse()), std::vector<std::int64_t>{3});
}

// A Normal-mode range shows one sheet, though each sheet's current frame differs; in Current
// mode each sheet's frames follow the last's.
TEST(PlannedFrames, ARangeInNormalModeIsOneSheet) {
  cli::MediaTiming t;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 48, &t).ok());
  const cli::RangePlan normal = cli::PlanRange({4, velm::MODE_NORMAL, 0, 0x640000, 1}, t, 5, 7);
  EXPECT_TRUE(normal.one_sheet);
  EXPECT_EQ(normal.uses, (std::vector<std::int64_t>{5, 0, 15, 31, 47}));
  const cli::RangePlan current = cli::PlanRange({2, velm::MODE_CURRENT, 0, 0x640000, 3}, t, 3, 4);
  EXPECT_FALSE(current.one_sheet);
  EXPECT_EQ(current.uses, (std::vector<std::int64_t>{3, 3, 6, 4, 4, 7}));
}

}  // namespace
