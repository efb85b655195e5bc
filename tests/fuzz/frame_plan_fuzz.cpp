// Fuzzes the frame plan and cell geometry with every input value, checking the grid and the
// cells' invariants. Run with a file argument to replay a saved case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/frame_plan.h"

namespace {

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velm::FramePlanInputs in;
  in.count = Take<std::int32_t>(data, size);
  in.mode = Take<std::int32_t>(data, size);
  in.start_fraction = Take<double>(data, size);
  in.end_fraction = Take<double>(data, size);
  in.per = Take<std::int32_t>(data, size);
  in.current_time = Take<std::int32_t>(data, size);
  in.time_step = Take<std::int32_t>(data, size);
  in.total_time = Take<std::int32_t>(data, size);
  const std::int32_t width = Take<std::uint16_t>(data, size) % 30001;
  const std::int32_t height = Take<std::uint16_t>(data, size) % 30001;
  const std::int32_t j = Take<std::int32_t>(data, size);
  const std::int32_t k = Take<std::int32_t>(data, size);
  const std::int32_t l = Take<std::int32_t>(data, size);

  const velm::FramePlan plan = velm::Plan(in);
  const std::int64_t grid = plan.grid;
  Check(grid >= 1);
  if (in.count >= 1) Check(grid * grid >= in.count && (grid - 1) * (grid - 1) < in.count);
  Check(plan.radius == (plan.grid - 1) * 0x8000);
  (void)velm::FrameTime(plan, j);

  const velm::CellRect cell = velm::CellRectFor(plan, j, width, height);
  if (j >= 0 && j < grid * grid) {
    Check(0 <= cell.x0 && cell.x0 <= cell.x1 && cell.x1 <= width);
    Check(0 <= cell.y0 && cell.y0 <= cell.y1 && cell.y1 <= height);
    if (j % grid + 1 < grid && j < INT32_MAX) {
      Check(velm::CellRectFor(plan, j + 1, width, height).x0 == cell.x1);
    }
  }
  const velm::FixedPoint point = velm::SamplePoint(plan, cell, k, l);
  if (k >= cell.y0 && k < cell.y1 && l >= cell.x0 && l < cell.x1 && width <= 30000) {
    Check(point.x >= plan.radius && point.y >= plan.radius);
  }
  return 0;
}
