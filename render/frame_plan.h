// The contact sheet's arithmetic, free of any host call: which moments are shown, the grid side,
// each frame's cell and each output pixel's sampling point.
//
// Every operation is defined for every input value. Where 32-bit arithmetic would overflow, the
// value is computed in a wider type and then saturated to the 32-bit range; a time or coordinate
// that is not a number counts as 0. For inputs that do not overflow the results are the exact
// 32-bit ones.
#pragma once

#include <cstdint>

namespace velm {

inline constexpr std::int32_t kModeCurrentValue = 2;  // any other mode value plans as Normal

struct FramePlanInputs {
  std::int32_t count = 1;
  std::int32_t mode = 1;
  double start_fraction = 0.0;
  double end_fraction = 1.0;
  std::int32_t per = 1;
  std::int32_t current_time = 0;
  std::int32_t time_step = 1;
  std::int32_t total_time = 1;
};

struct FramePlan {
  std::int32_t grid = 1;        // cells per side
  std::int32_t radius = 0;      // 16.16 sampling radius, (grid - 1) / 2
  std::int32_t first_time = 0;  // time of frame 0
  double step = 0.0;            // distance between frame times, before truncation
  std::int32_t count = 1;
};

// Half-open output rectangle [x0, x1) x [y0, y1) of one frame.
struct CellRect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// 16.16 fixed-point source coordinates.
struct FixedPoint {
  std::int32_t x = 0, y = 0;
};

// The smallest n >= 1 with n * n >= count.
std::int32_t GridSide(std::int32_t count);

FramePlan Plan(const FramePlanInputs& in);

// Time of frame j, 0 <= j < count.
std::int32_t FrameTime(const FramePlan& plan, std::int32_t j);

// Frame j fills column j % grid, row j / grid of a width x height output.
CellRect CellRectFor(const FramePlan& plan, std::int32_t j, std::int32_t width,
                     std::int32_t height);

namespace detail {
// block * 65536 + radius, where block * 65536 is the shift by 16 made defined for every value,
// saturated to 32 bits.
inline std::int32_t FixedCoordinate(std::int64_t block, std::int32_t radius) {
  constexpr std::int64_t kMax = INT32_MAX, kMin = INT32_MIN;
  constexpr std::int64_t kLimit = kMax / 65536 + 1;
  if (block > kLimit) return INT32_MAX;
  if (block < -kLimit) return INT32_MIN;
  const std::int64_t v = block * 65536 + radius;
  return static_cast<std::int32_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
}
}  // namespace detail

// Either coordinate of the sample for the output pixel offset pixels into its cell along that
// axis, for a plan's grid and radius. The render asks it for y once per row; for x it asks it
// for the cell's last column and, unless that one saturates, steps x from radius by grid * 65536
// itself, pixel to pixel (otherwise it asks for each pixel's x).
inline std::int32_t SampleCoordinate(std::int64_t grid, std::int32_t radius, std::int64_t offset) {
  return detail::FixedCoordinate(offset * grid, radius);
}

// Where output pixel (column l, row k) of cell is sampled: the centre of its grid x grid block.
// The render does not call it (it works each row's coordinates out as SampleCoordinate says);
// it gives the same points pixel by pixel, for the tests, the fuzzer and the benchmark.
inline FixedPoint SamplePoint(const FramePlan& plan, const CellRect& cell, std::int32_t k,
                              std::int32_t l) {
  return FixedPoint{
      SampleCoordinate(plan.grid, plan.radius, static_cast<std::int64_t>(l) - cell.x0),
      SampleCoordinate(plan.grid, plan.radius, static_cast<std::int64_t>(k) - cell.y0)};
}

}  // namespace velm
