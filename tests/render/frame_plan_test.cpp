// The frame plan and cell geometry: worked examples, rounding, and hostile values.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "render/frame_plan.h"

namespace {

using velm::CellRect;
using velm::FramePlan;
using velm::FramePlanInputs;

// The int32 extremes serve both as edge counts for the grid and as overflow bait for the plan's
// times and cells.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The result is the smallest g of at least 1 with g * g >= count, so zero and negative counts
// still give a usable divisor. For kMax, 46340 squared is 2147395600, just too small, while 46341
// squared no longer fits an int32, so the comparison needs a wider type.
TEST(GridSide, IsTheSmallestSquareThatHoldsCount) {
  const struct {
    std::int32_t count, grid;
  } cases[] = {{kMin, 1}, {-1, 1}, {0, 1},  {1, 1},    {2, 2},    {4, 2},       {5, 3},
               {9, 3},    {16, 4}, {17, 5}, {100, 10}, {101, 11}, {kMax, 46341}};
  for (const auto& c : cases) EXPECT_EQ(velm::GridSide(c.count), c.grid) << "count " << c.count;
}

// Radius is in 16.16 fixed point, where 0x8000 is half a pixel, and equals (grid - 1) * 0x8000. A
// count of 16 gives grid 4 and 3 * 0x8000 = 0x18000, or 1.5 pixels; a count of 1 gives grid 1 and
// no offset.
TEST(Plan, RadiusIsHalfTheBlockLessHalfAPixel) {
  FramePlanInputs in;
  for (const auto& [count, radius] :
       {std::pair{1, 0}, {2, 0x8000}, {16, 0x18000}, {100, 9 * 0x8000}}) {
    in.count = count;
    EXPECT_EQ(velm::Plan(in).radius, radius) << "count " << count;
  }
}

struct TimesCase {
  const char* label;
  FramePlanInputs in;
  // Expected time of each frame from index 0 on; the length of this list decides how many frames
  // are checked.
  std::vector<std::int32_t> times;
};

// In normal mode the first time is start * span and the step is the remaining distance divided by
// count - 1, so the last frame lands on the end. Half to end starts at 450 and steps by (900 -
// 450) / 2 = 225. In mode 2 the first time is the current time and the step is per times the frame
// length: 250, then 250 + 2 * 100 = 450.
TEST(FrameTime, NormalAndCurrentModes) {
  // 10 frames of 100 units: span 900.
  const TimesCase cases[] = {
      {"two frames, start to end", {2, 1, 0.0, 1.0, 1, 0, 100, 1000}, {0, 900}},
      {"four frames", {4, 1, 0.0, 1.0, 1, 0, 100, 1000}, {0, 300, 600, 900}},
      {"start after end runs backwards", {3, 1, 1.0, 0.0, 1, 0, 100, 1000}, {900, 450, 0}},
      {"half to end", {3, 1, 0.5, 1.0, 1, 0, 100, 1000}, {450, 675, 900}},
      {"mode 3 plans as normal", {2, 3, 0.0, 1.0, 5, 250, 100, 1000}, {0, 900}},
      {"span 0", {3, 1, 0.0, 1.0, 1, 0, 100, 100}, {0, 0, 0}},
      {"truncation toward zero", {3, 1, 0.0, 1.0, 1, 0, 1, 4}, {0, 1, 3}},
      {"current, per 2", {3, 2, 0.0, 1.0, 2, 250, 100, 1000}, {250, 450, 650}},
      {"current, per 0", {3, 2, 0.0, 1.0, 0, 250, 100, 1000}, {250, 250, 250}},
      {"current, per -1 may go negative",
       {4, 2, 0.0, 1.0, -1, 100, 100, 1000},
       {100, 0, -100, -200}},
  };
  for (const TimesCase& c : cases) {
    const FramePlan plan = velm::Plan(c.in);
    for (std::size_t j = 0; j < c.times.size(); ++j) {
      EXPECT_EQ(velm::FrameTime(plan, static_cast<std::int32_t>(j)), c.times[j])
          << c.label << ", frame " << j;
    }
  }
}

// With one frame count - 1 is 0, so there is no interval to divide; frame 0 gives the first time
// itself, 0.5 * 900 = 450, and the end fraction plays no part.
TEST(FrameTime, SingleFrameShowsFirstTime) {
  FramePlanInputs in{1, 1, 0.5, 1.0, 1, 0, 100, 1000};
  EXPECT_EQ(velm::FrameTime(velm::Plan(in), 0), 450);
  in.mode = 2;
  in.current_time = 321;
  EXPECT_EQ(velm::FrameTime(velm::Plan(in), 0), 321);
}

TEST(FrameTime, ProductsAreFormedInDoubleFromTheInt32Span) {
  // 0.011999969482421876 * 1000 = 11.99996..., truncated to 11; the step is a double.
  FramePlanInputs in{3, 1, 0x13333 / 65536.0 * 0.01, 1.0, 1, 0, 1, 1001};
  const FramePlan plan = velm::Plan(in);
  EXPECT_EQ(plan.first_time, 11);
  // The step is taken from the truncated first time, giving 494.5; the untruncated 11.99997 would
  // give about 494.00002. Frame 1 comes out as 505 either way, so only this check tells the two
  // apart.
  EXPECT_DOUBLE_EQ(plan.step, (1000.0 - 11.0) / 2.0);
  EXPECT_EQ(velm::FrameTime(plan, 1), 11 + 494);
}

// An edge is index * size / grid rounded down, and a cell's right edge uses the same formula as
// its neighbour's left, so rounding leaves neither gap nor overlap. For height 61 the edges are 0,
// 20, 40 and 61, the last row taking the spare pixel.
TEST(CellRectFor, CellsTileTheOutputWithoutGaps) {
  FramePlanInputs in;
  in.count = 9;
  const FramePlan plan = velm::Plan(in);  // grid 3
  const CellRect expected[] = {
      {0, 0, 33, 20}, {33, 0, 66, 20}, {66, 0, 100, 20}, {0, 20, 33, 40}, {66, 40, 100, 61}};
  const int frames[] = {0, 1, 2, 3, 8};
  for (int i = 0; i < 5; ++i) {
    const CellRect cell = velm::CellRectFor(plan, frames[i], 100, 61);
    EXPECT_EQ(cell.x0, expected[i].x0) << "frame " << frames[i];
    EXPECT_EQ(cell.y0, expected[i].y0) << "frame " << frames[i];
    EXPECT_EQ(cell.x1, expected[i].x1) << "frame " << frames[i];
    EXPECT_EQ(cell.y1, expected[i].y1) << "frame " << frames[i];
  }
}

TEST(CellRectFor, RowBandsOfA1080HighLayerWithGrid7) {
  FramePlanInputs in;
  in.count = 49;
  const FramePlan plan = velm::Plan(in);
  // Multiplying before dividing matters here: 4 * 1080 / 7 is 617, whereas four bands of 154 would
  // end at 616 and the seventh at 1078, short of the layer's bottom.
  const std::int32_t bands[] = {0, 154, 308, 462, 617, 771, 925, 1080};
  for (int r = 0; r < 7; ++r) {
    const CellRect cell = velm::CellRectFor(plan, r * 7, 1920, 1080);
    EXPECT_EQ(cell.y0, bands[r]) << "row " << r;
    EXPECT_EQ(cell.y1, bands[r + 1]) << "row " << r;
  }
}

// Two frames need grid 2, so each cell is half the width and half the height, and the lower 540
// rows hold no frame.
TEST(CellRectFor, SplitTwoOnFullHdFillsTheTopRow) {
  FramePlanInputs in;
  in.count = 2;
  const FramePlan plan = velm::Plan(in);
  const CellRect left = velm::CellRectFor(plan, 0, 1920, 1080);
  const CellRect right = velm::CellRectFor(plan, 1, 1920, 1080);
  EXPECT_EQ((std::vector<int>{left.x0, left.y0, left.x1, left.y1}),
            (std::vector<int>{0, 0, 960, 540}));
  EXPECT_EQ((std::vector<int>{right.x0, right.y0, right.x1, right.y1}),
            (std::vector<int>{960, 0, 1920, 540}));
}

// The row is passed before the column, so raising the last argument moves x. The final pixel
// samples 99 * 4 + 1.5 = 397.5, still inside the 400-pixel source.
TEST(SamplePoint, StepsOneBlockPerPixelFromTheBlockCentre) {
  FramePlanInputs in;
  in.count = 16;
  const FramePlan plan = velm::Plan(in);                       // grid 4, radius 0x18000
  const CellRect cell = velm::CellRectFor(plan, 5, 400, 400);  // x0 100, y0 100
  const auto first = velm::SamplePoint(plan, cell, 100, 100);
  const auto next = velm::SamplePoint(plan, cell, 100, 101);
  const auto below = velm::SamplePoint(plan, cell, 101, 100);
  EXPECT_EQ(first.x, 0x18000);
  EXPECT_EQ(first.y, 0x18000);
  EXPECT_EQ(next.x, 0x18000 + (4 << 16));
  EXPECT_EQ(next.y, 0x18000);
  EXPECT_EQ(below.y, 0x18000 + (4 << 16));
  const auto last = velm::SamplePoint(plan, cell, 199, 199);
  EXPECT_EQ(last.x, ((99 * 4) << 16) + 0x18000);
}

// Values the parameters' limits never let through, from a damaged project or a hostile host:
// each has a defined, saturated result (run under the sanitizers, UB would fail the build's test).
TEST(Plan, HostileInputsSaturateInsteadOfOverflowing) {
  // C++ leaves converting NaN, infinity or 1e300 to an integer undefined, so such fractions need a
  // defined value before the cast.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FramePlanInputs cases[] = {
      {kMax, 2, 0, 1, kMax, kMax, kMax, kMin}, {kMin, 2, 0, 1, kMin, kMin, kMin, kMax},
      {kMax, 1, 1.0, 0.0, 1, 0, kMin, kMax},   {100, 1, nan, inf, 1, 0, 1, kMax},
      {100, 1, -inf, 1e300, 1, 0, kMin, kMax}, {0, 1, 0, 1, 1, 0, 0, 0},
      {-5, 2, 0, 1, 7, kMax, kMax, 0},
  };
  for (const FramePlanInputs& in : cases) {
    const FramePlan plan = velm::Plan(in);
    // Cell geometry divides by grid, so a zero here would break the calls that follow.
    EXPECT_GE(plan.grid, 1);
    for (std::int32_t j : {0, 1, 99, kMax}) (void)velm::FrameTime(plan, j);
    for (std::int32_t j : {0, kMax, kMin}) {
      const CellRect cell = velm::CellRectFor(plan, j, 30000, kMax);
      (void)velm::SamplePoint(plan, cell, kMax, kMin);
      (void)velm::SamplePoint(plan, cell, kMin, kMax);
    }
  }
  FramePlanInputs wide{2, 2, 0, 1, kMax, kMax, kMax, 0};
  const FramePlan plan = velm::Plan(wide);
  EXPECT_EQ(velm::FrameTime(plan, 1), kMax) << "kMax + kMax * kMax saturates";
  // Saturation applies at each operation: kMin * kMax becomes kMin, then kMax + kMin is -1.
  // Clamping only the final sum would give kMin instead.
  wide.per = kMin;
  EXPECT_EQ(velm::FrameTime(velm::Plan(wide), 1), -1) << "the step saturates to kMin first";
}

}  // namespace
