/*
 * Turns the effect's settings into a plan of which layer times to show and where each lands in a
 * square grid. Plan fixes the grid side, first time and step; FrameTime and CellRectFor then read
 * that plan for a frame index j counted from 0. Times and edges outside 32 bits are clamped, not
 * wrapped.
 */
#include "render/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/quotient.h"
#include "render/round_to_double.h"

namespace velm {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(v < kInt32Min ? kInt32Min : (v > kInt32Max ? kInt32Max : v));
}

// Truncation toward zero to 32 bits of a value formed in double precision, as a conversion does,
// saturated where it would not fit.
std::int32_t TruncToInt32(double formed) {
  const double v = RoundToDouble(formed);
  // Zero times a non-finite step is NaN, so frame 0 of a single-frame plan still falls on
  // first_time.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(kInt32Min)) return static_cast<std::int32_t>(kInt32Min);
  if (v >= static_cast<double>(kInt32Max)) return static_cast<std::int32_t>(kInt32Max);
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t GridSide(std::int32_t count) {
  if (count <= 1) return 1;
  // The root is only an estimate; the integer loops settle the smallest side whose square holds
  // count, so 5 starts at 2 and ends at 3.
  auto n = static_cast<std::int64_t>(std::sqrt(static_cast<double>(count)));
  while (n * n < count) ++n;
  while (n > 1 && (n - 1) * (n - 1) >= count) --n;
  return static_cast<std::int32_t>(n);
}

FramePlan Plan(const FramePlanInputs& in) {
  FramePlan plan;
  plan.count = in.count;
  plan.grid = GridSide(in.count);
  // 0x8000 is one half in 16.16, so a grid of 3 gives 1.0.
  plan.radius = (plan.grid - 1) * 0x8000;
  // A single frame leaves a non-finite step that nothing reads.
  const double intervals = static_cast<double>(static_cast<std::int64_t>(in.count) - 1);
  if (in.mode == kModeCurrentValue) {
    plan.first_time = in.current_time;
    // (count - 1) * per * time_step, exact in double wherever it fits 32 bits.
    const double h = intervals * static_cast<double>(in.per) * static_cast<double>(in.time_step);
    plan.step = RoundToDouble(Quotient(h, intervals));
  } else {
    const double span =
        static_cast<double>(static_cast<std::int64_t>(in.total_time) - in.time_step);
    plan.first_time = TruncToInt32(in.start_fraction * span);
    // Both ends are truncated before the step is formed: fractions 0 and 1 over a span of 99 with
    // 5 frames give step 24.75, and frame 3 falls on 74.
    const std::int32_t last_time = TruncToInt32(in.end_fraction * span);
    plan.step = RoundToDouble(Quotient(
        static_cast<double>(static_cast<std::int64_t>(last_time) - plan.first_time), intervals));
  }
  return plan;
}

std::int32_t FrameTime(const FramePlan& plan, std::int32_t j) {
  return Saturate(static_cast<std::int64_t>(plan.first_time) +
                  TruncToInt32(static_cast<double>(j) * plan.step));
}

CellRect CellRectFor(const FramePlan& plan, std::int32_t j, std::int32_t width,
                     std::int32_t height) {
  const std::int64_t grid = plan.grid > 0 ? plan.grid : 1;
  // Cells fill row by row: with a grid of 3, j = 5 is column 2, row 1.
  const std::int64_t c = j % grid;
  const std::int64_t r = j / grid;
  CellRect cell;
  cell.x0 = Saturate(c * width / grid);
  // Same formula as the next cell's x0, so cells meet without gaps: width 100 in 3 columns splits
  // at 33 and 66.
  cell.x1 = Saturate(std::min<std::int64_t>((c + 1) * width / grid, width));
  cell.y0 = Saturate(r * height / grid);
  cell.y1 = Saturate(std::min<std::int64_t>((r + 1) * height / grid, height));
  return cell;
}

}  // namespace velm
