// The frame plan and cell geometry: worked examples, rounding, and hostile values.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/controls.h"
#include "render/frame_plan.h"

namespace {

using velm::CellRect;
using velm::Controls;
using velm::FramePlan;
using velm::FramePlanInputs;

// The two ends of int32 stand in the tables below as counts, times, steps and sizes, so that a
// product or sum formed in 32 bits would overflow. They are not symmetric: kMax + kMin is -1,
// which the last check of this file relies on.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Each perfect square is paired with the count after it, where the side must grow: 16 fits in 4 x
// 4, 17 needs 5. Counts of zero or less give 1, never 0. For kMax, 46340 squared is 2147395600,
// just too small, and 46341 squared no longer fits in int32, so the search for the side cannot
// square it in 32 bits.
TEST(GridSide, IsTheSmallestSquareThatHoldsCount) {
  const struct {
    std::int32_t count, grid;
  } cases[] = {{kMin, 1}, {-1, 1}, {0, 1},  {1, 1},    {2, 2},    {4, 2},       {5, 3},
               {9, 3},    {16, 4}, {17, 5}, {100, 10}, {101, 11}, {kMax, 46341}};
  for (const auto& c : cases) EXPECT_EQ(velm::GridSide(c.count), c.grid) << "count " << c.count;
}

// The radius is in 16.16 and comes to (grid - 1) * 0x8000. Count 16 has grid 4, so 4 / 2 - 1 / 2 =
// 1.5 pixels, or 0x18000; with grid 1 it is 0.
TEST(Plan, RadiusIsHalfTheBlockLessHalfAPixel) {
  FramePlanInputs in;
  for (const auto& [count, radius] :
       {std::pair{1, 0}, {2, 0x8000}, {16, 0x18000}, {100, 9 * 0x8000}}) {
    in.count = count;
    EXPECT_EQ(velm::Plan(in).radius, radius) << "count " << count;
  }
}

// One plan and its expected times, where times[j] belongs to frame j. The inputs are filled by
// position: count, mode, start, end, per, current_time, time_step, total_time; reordering the
// members of FramePlanInputs would silently change what each row means.
struct TimesCase {
  const char* label;
  FramePlanInputs in;
  std::vector<std::int32_t> times;
};

// In normal mode the first and last times are start and end taken of total_time - time_step, and
// the frames between are spread over count - 1 steps. In current mode frame j is current_time + j
// * per * time_step: 250 + 2 * 2 * 100 = 650. The "truncation toward zero" row has span 3 and step
// 1.5, so frame 1 shows 1.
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

// A layer's times: where it stands, its frame duration and its length.
struct LayerTimes {
  // All three are in the same time units, so current_time / time_step is the frame the layer
  // stands at and total_time / time_step its number of frames.
  std::int32_t current_time, time_step, total_time;
};

// The controls are filled by position as count, mode, start, end and per; a row that stops early,
// such as {3}, also tests the defaults of Controls. Times are pairs rather than a plain list so
// that a long split can be checked at a few chosen frames.
struct ControlsTimesCase {
  const char* label;
  Controls controls;
  LayerTimes layer;
  std::vector<std::pair<std::int32_t, std::int32_t>> times;  // frame j at that time
};

// From the controls as the user sets them, percentages in 16.16. Normal mode's span is the start
// of the layer's last frame (total_time - time_step) and each product is truncated.
TEST(FrameTime, WorkedOutByHandFromTheControls) {
  // In the rows below, a percentage is its whole number shifted left by 16: 0xA0000 is 10% and
  // 0x640000 is 100%. The falling row shows where truncation happens: the step is (47 - 212) / 4 =
  // -41.25, frame 1 adds the product truncated to -41 and gets 171, while truncating the sum
  // 170.75 would give 170.
  constexpr std::int32_t kCurrent = velm::kModeCurrentValue;
  const LayerTimes at40{40, 4, 240};          // 60 frames of 4 at frame 10: span 236
  const LayerTimes ntsc{10010, 1001, 60060};  // 60 frames at 29.97 fps: span 59059
  const ControlsTimesCase cases[] = {
      {"End 100% is the start of the last frame", {3}, at40, {{0, 0}, {1, 118}, {2, 236}}},
      {"Start 10% (23.6) to End 90% (212.4), a step of 63",
       {4, 1, 0xA0000, 0x5A0000},
       at40,
       {{0, 23}, {1, 86}, {2, 149}, {3, 212}}},
      {"Start 90% (212.4) after End 20% (47.2): a step of -41.25",
       {5, 1, 0x5A0000, 0x140000},
       at40,
       {{0, 212}, {1, 171}, {2, 130}, {3, 89}, {4, 47}}},
      // 236 / 99 in double is a little short, and 99 of it truncate to 235: the last cell shows
      // frame 58, not 59.
      {"split 100 over 236",
       {100},
       at40,
       {{0, 0}, {1, 2}, {2, 4}, {3, 7}, {50, 119}, {98, 233}, {99, 235}}},
      {"Normal ignores Per and the current time",
       {3, 1, 0, 0x640000, 7},
       {100, 4, 240},
       {{0, 0}, {1, 118}, {2, 236}}},
      {"29.97 fps, 25% (14764.75) to 75% (44294.25), a step of 29530 / 3",
       {4, 1, 0x190000, 0x4B0000},
       ntsc,
       {{0, 14764}, {1, 24607}, {2, 34450}, {3, 44294}}},
      {"Current, per 3: steps of 3 frames of 4",
       {5, kCurrent, 0, 0x640000, 3},
       at40,
       {{0, 40}, {1, 52}, {2, 64}, {3, 76}, {4, 88}}},
      {"Current ignores Start and End",
       {3, kCurrent, 0x320000, 0x140000, 1},
       at40,
       {{0, 40}, {1, 44}, {2, 48}}},
      {"Current runs past the layer's end unclamped",
       {3, kCurrent, 0, 0x640000, 100},
       {200, 4, 240},
       {{0, 200}, {1, 600}, {2, 1000}}},
      {"Current, per -4 runs before time 0",
       {6, kCurrent, 0, 0x640000, -4},
       at40,
       {{0, 40}, {1, 24}, {2, 8}, {3, -8}, {5, -40}}},
      {"Current at 29.97 fps, per 2",
       {4, kCurrent, 0, 0x640000, 2},
       ntsc,
       {{0, 10010}, {1, 12012}, {3, 16016}}},
  };
  for (const ControlsTimesCase& c : cases) {
    const LayerTimes& layer = c.layer;
    // PlanInputs turns the percentages into the fractions Plan takes, so these rows cover that
    // conversion as well as the timing, unlike the tests that fill FramePlanInputs directly.
    const FramePlan plan = velm::Plan(
        velm::PlanInputs(c.controls, layer.current_time, layer.time_step, layer.total_time));
    for (const auto& [j, time] : c.times) {
      EXPECT_EQ(velm::FrameTime(plan, j), time) << c.label << ", frame " << j;
    }
  }
}

// With count 1 there are no gaps to spread the span over, and count - 1 would be a zero divisor.
// Frame 0 must still show the first time: 0.5 * 900 = 450 in normal mode, and the current time
// itself in mode 2, where the start of 0.5 left in the inputs has no effect.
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
  // The step runs between the truncated end points, 11 and 1000, not between the exact products.
  // It keeps its fraction, 494.5, and only the product for a frame is cut, so frame 1 lies 494
  // after the first.
  EXPECT_DOUBLE_EQ(plan.step, (1000.0 - 11.0) / 2.0);
  EXPECT_EQ(velm::FrameTime(plan, 1), 11 + 494);
}

// Frames fill the grid row by row: frame j is in column j % 3 and row j / 3. A cell's x1 and y1
// equal the x0 and y0 of its neighbours, so no pixel is missed or drawn twice. The last column is
// 34 wide and the last row 21 high because they take up the rounding.
TEST(CellRectFor, CellsTileTheOutputWithoutGaps) {
  FramePlanInputs in;
  in.count = 9;
  const FramePlan plan = velm::Plan(in);  // grid 3
  const CellRect expected[] = {
      {0, 0, 33, 20}, {33, 0, 66, 20}, {66, 0, 100, 20}, {0, 20, 33, 40}, {66, 40, 100, 61}};
  const int frames[] = {0, 1, 2, 3, 8};
  // expected[i] belongs to frame frames[i], not to frame i: the fifth entry is frame 8. The two
  // arrays must stay the same length as this loop's bound.
  for (int i = 0; i < 5; ++i) {
    const CellRect cell = velm::CellRectFor(plan, frames[i], 100, 61);
    EXPECT_EQ(cell.x0, expected[i].x0) << "frame " << frames[i];
    EXPECT_EQ(cell.y0, expected[i].y0) << "frame " << frames[i];
    EXPECT_EQ(cell.x1, expected[i].x1) << "frame " << frames[i];
    EXPECT_EQ(cell.y1, expected[i].y1) << "frame " << frames[i];
  }
}

// The grid is given directly rather than through a count, so a row can name any cell of it,
// including those a smaller split would leave unused.
struct CellCase {
  const char* label;
  std::int32_t grid, width, height, j;
  CellRect cell;
};

// Edge i of a side is i * size / grid, rounded down; the last column and row end at the size.
TEST(CellRectFor, WorkedOutByHand) {
  const CellCase cases[] = {
      // 101 / 3: edges 0, 33, 67, 101.
      {"grid 3 on 101: cell 1", 3, 101, 101, 1, {33, 0, 67, 33}},
      {"grid 3 on 101: cell 2 starts at 67", 3, 101, 101, 2, {67, 0, 101, 33}},
      {"grid 3 on 101: the middle cell", 3, 101, 101, 4, {33, 33, 67, 67}},
      {"grid 3 on 101: the last cell", 3, 101, 101, 8, {67, 67, 101, 101}},
      // 41 / 3: 0, 13, 27, 41; 29 / 3: 0, 9, 19, 29. Split 7 puts frame 6 alone on the last row.
      {"grid 3 on 41 x 29: frame 5, last column", 3, 41, 29, 5, {27, 9, 41, 19}},
      {"grid 3 on 41 x 29: frame 6, alone on the last row", 3, 41, 29, 6, {0, 19, 13, 29}},
      // 1279 / 4: 0, 319, 639, 959, 1279; 719 / 4: 0, 179, 359, 539, 719. Split 10 ends on row 2.
      {"grid 4 on 1279 x 719: last column", 4, 1279, 719, 3, {959, 0, 1279, 179}},
      {"grid 4 on 1279 x 719: frame 9 of split 10", 4, 1279, 719, 9, {319, 359, 639, 539}},
      {"grid 4 on 1279 x 719: the last cell", 4, 1279, 719, 15, {959, 539, 1279, 719}},
      // 43 / 10: ..., 17, 21, 25, ..., 38, 43; 37 / 10: ..., 14, 18, ..., 33, 37.
      {"grid 10 on 43 x 37: frame 45", 10, 43, 37, 45, {21, 14, 25, 18}},
      {"grid 10 on 43 x 37: the last cell", 10, 43, 37, 99, {38, 33, 43, 37}},
      {"grid 2 on 7 x 5", 2, 7, 5, 1, {3, 0, 7, 2}},
      // 3 / 4: 0, 0, 1, 2, 3; 2 / 4: 0, 0, 1, 1, 2. Column 0 and rows 0 and 2 are empty.
      {"grid 4 on 3 x 2: cell 0 is empty", 4, 3, 2, 0, {0, 0, 0, 0}},
      {"grid 4 on 3 x 2: cell 6", 4, 3, 2, 6, {1, 0, 2, 1}},
      {"grid 4 on 3 x 2: cell 10 is empty", 4, 3, 2, 10, {1, 1, 2, 1}},
      {"grid 4 on 3 x 2: the last cell", 4, 3, 2, 15, {2, 1, 3, 2}},
      {"grid 1 is the whole layer", 1, 41, 29, 0, {0, 0, 41, 29}},
  };
  for (const CellCase& c : cases) {
    // Only grid is set, with no call to Plan: the cell has to follow from the grid, the frame
    // index and the output size alone.
    FramePlan plan;
    plan.grid = c.grid;
    const CellRect got = velm::CellRectFor(plan, c.j, c.width, c.height);
    // Comparing the four edges as one vector makes a failure print the whole rectangle beside the
    // expected one.
    EXPECT_EQ((std::vector<int>{got.x0, got.y0, got.x1, got.y1}),
              (std::vector<int>{c.cell.x0, c.cell.y0, c.cell.x1, c.cell.y1}))
        << c.label;
  }
}

// Frame r * 7 is the first cell of row r, and eight edges bound the seven rows. 1080 / 7 is not
// whole, so the order of the arithmetic shows: edge 4 is 4 * 1080 / 7 = 617, whereas four rows of
// a rounded height of 154 would end at 616.
TEST(CellRectFor, RowBandsOfA1080HighLayerWithGrid7) {
  FramePlanInputs in;
  in.count = 49;
  const FramePlan plan = velm::Plan(in);
  const std::int32_t bands[] = {0, 154, 308, 462, 617, 771, 925, 1080};
  for (int r = 0; r < 7; ++r) {
    const CellRect cell = velm::CellRectFor(plan, r * 7, 1920, 1080);
    EXPECT_EQ(cell.y0, bands[r]) << "row " << r;
    EXPECT_EQ(cell.y1, bands[r + 1]) << "row " << r;
  }
}

// Two frames need a grid of 2, so the cells are half the layer's width and half its height, and
// the bottom row stays unused.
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

// SamplePoint takes the output row before the column: raising the last argument moves x. Each
// pixel inside the cell advances the source by grid pixels, starting from the radius. For column
// 199 that is (199 - 100) * 4 + 1.5 = 397.5, the centre of the last four-pixel block of the 400
// wide layer.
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
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FramePlanInputs cases[] = {
      {kMax, 2, 0, 1, kMax, kMax, kMax, kMin}, {kMin, 2, 0, 1, kMin, kMin, kMin, kMax},
      {kMax, 1, 1.0, 0.0, 1, 0, kMin, kMax},   {100, 1, nan, inf, 1, 0, 1, kMax},
      {100, 1, -inf, 1e300, 1, 0, kMin, kMax}, {0, 1, 0, 1, 1, 0, 0, 0},
      {-5, 2, 0, 1, 7, kMax, kMax, 0},
  };
  // Most results here are discarded, since reaching the end without undefined behaviour is the
  // check. The grid is asserted because cell edges and the row and column of a frame are divided
  // by it, so it may not be 0. The huge height and the negative frame index strain the edge
  // products in the same way.
  for (const FramePlanInputs& in : cases) {
    const FramePlan plan = velm::Plan(in);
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
  // This pins where saturation happens. The step kMin * kMax is first limited to kMin, and kMax +
  // kMin is then -1; limiting only the final sum would give kMin instead.
  wide.per = kMin;
  EXPECT_EQ(velm::FrameTime(velm::Plan(wide), 1), -1) << "the step saturates to kMin first";
}

}  // namespace
