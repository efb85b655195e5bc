// Fuzzes the frame plan and cell geometry with every input value, checking the grid and the
// cells' invariants. Run with a file argument to replay a saved case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/frame_plan.h"
#include "tests/fuzz/fuzz_input.h"

using velm_fuzz::Check;

// The order of the Take calls is the format of the saved cases: moving, adding or removing one
// changes what every later byte means. Short inputs are fine, as the missing fields become zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velm_fuzz::ByteReader input(data, size);
  velm::FramePlanInputs in;
  in.count = input.Take<std::int32_t>();
  in.mode = input.Take<std::int32_t>();
  in.start_fraction = input.Take<double>();
  in.end_fraction = input.Take<double>();
  in.per = input.Take<std::int32_t>();
  in.current_time = input.Take<std::int32_t>();
  in.time_step = input.Take<std::int32_t>();
  in.total_time = input.Take<std::int32_t>();
  // The remainder keeps each side within 0 to 30000, so empty layers are covered as well.
  const std::int32_t width = input.Take<std::uint16_t>() % 30001;
  const std::int32_t height = input.Take<std::uint16_t>() % 30001;
  const std::int32_t j = input.Take<std::int32_t>();
  const std::int32_t k = input.Take<std::int32_t>();
  const std::int32_t l = input.Take<std::int32_t>();

  const velm::FramePlan plan = velm::Plan(in);
  // Widened to 64 bits so that the squares below cannot overflow when count is near the 32-bit
  // limit.
  const std::int64_t grid = plan.grid;
  Check(grid >= 1);
  // The grid is the smallest square that holds count cells. For count 5 it is 3, since 9 >= 5 but
  // 4 < 5. A count below 1 only has to give a grid of at least 1.
  if (in.count >= 1) Check(grid * grid >= in.count && (grid - 1) * (grid - 1) < in.count);
  // Half a pixel in 16.16 fixed point for each step of the grid above 1: grid 3 gives 0x10000, one
  // whole pixel.
  Check(plan.radius == (plan.grid - 1) * 0x8000);
  (void)velm::FrameTime(plan, j);

  const velm::CellRect cell = velm::CellRectFor(plan, j, width, height);
  if (j >= 0 && j < grid * grid) {
    Check(0 <= cell.x0 && cell.x0 <= cell.x1 && cell.x1 <= width);
    Check(0 <= cell.y0 && cell.y0 <= cell.y1 && cell.y1 <= height);
    // Cells in a row must meet without gap or overlap. With grid 3, cell 4 is checked against cell
    // 5, but cell 5 ends its row and has no right neighbour.
    if (j % grid + 1 < grid && j < INT32_MAX) {
      Check(velm::CellRectFor(plan, j + 1, width, height).x0 == cell.x1);
    }
  }
  const velm::FixedPoint point = velm::SamplePoint(plan, cell, k, l);
  // Here k is the row and l the column. Inside the cell, the sample point must keep at least the
  // radius from the left and top edges; an empty cell admits no such pixel.
  if (k >= cell.y0 && k < cell.y1 && l >= cell.x0 && l < cell.x1 && width <= 30000) {
    Check(point.x >= plan.radius && point.y >= plan.radius);
  }
  return 0;
}
