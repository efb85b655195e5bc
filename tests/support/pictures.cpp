/*
 * Draws the picture a test expects from coded frames and checks a rendered world against it. Both
 * ExpectedSheet overloads create a world and turn the run-time depth into a pixel type once; from
 * there the templates walk the cells, fetch each cell's frame from the layer and write one block
 * mean per output pixel. SamePicture compares the shapes before any pixel, since the loop behind
 * it reads both worlds at the same coordinates and as the same pixel type. The cell helpers at the
 * end work on raw bytes instead, so they need no dispatch on depth.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace velm_test {
namespace {

using headless::Depth;
using headless::OwnedWorld;

template <typename Pixel>
std::string Show(const Pixel& p) {
  // Unary plus promotes 8-bit channels to int; without it the stream would print them as
  // characters.
  std::ostringstream os;
  os << "(a " << +p.alpha << ", r " << +p.red << ", g " << +p.green << ", b " << +p.blue << ")";
  return os.str();
}

template <typename Pixel>
bool Same(const Pixel& a, const Pixel& b) {
  // Plain == on float channels means a NaN never matches, not even another NaN, while 0.0 and -0.0
  // do match.
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

template <typename Pixel>
::testing::AssertionResult Compare(const OwnedWorld& actual, const OwnedWorld& expected) {
  int differing = 0;
  std::ostringstream first;
  for (A_long y = 0; y < expected.shape().height; ++y) {
    for (A_long x = 0; x < expected.shape().width; ++x) {
      const Pixel& a = *actual.At<Pixel>(x, y);
      const Pixel& e = *expected.At<Pixel>(x, y);
      if (Same(a, e)) continue;
      // The count runs on past five so that the failure message gives the true total; only the
      // listing is cut short.
      if (++differing <= 5) {
        first << "\n  (" << x << ", " << y << "): got " << Show(a) << ", expected " << Show(e);
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ; the first:" << first.str();
}

// The pixels of a row or column that a block's grid positions land on, once each position is
// clamped to [0, size - 1]: weights[i] positions fall on pixel first + i.
struct ClampedWeights {
  // For grid >= 1 and size >= 1 the weights add up to grid, wherever the block lies. With start 4,
  // grid 4 and size 6, first is 4, pixels 4 and 5 get 1 each, and the two positions past the end
  // raise the last to 3: {1, 3}. A block wholly outside, such as start 8, leaves the loop nothing
  // to do and puts all 4 on pixel 5. A size of 0 leaves weights empty.
  ClampedWeights(std::int64_t start, std::int64_t grid, std::int64_t size) {
    if (size <= 0) return;
    first = std::clamp<std::int64_t>(start, 0, size - 1);
    const std::int64_t last = std::clamp<std::int64_t>(start + grid - 1, 0, size - 1);
    weights.assign(static_cast<std::size_t>(last - first + 1), 0);
    for (std::int64_t p = std::max<std::int64_t>(start, 0); p < std::min(start + grid, size); ++p) {
      weights[static_cast<std::size_t>(p - first)] = 1;
    }
    // Positions before pixel 0 land on it, those past the last pixel on that one.
    if (first == 0) weights.front() += std::clamp<std::int64_t>(-start, 0, grid);
    if (last == size - 1) weights.back() += std::clamp<std::int64_t>(start + grid - size, 0, grid);
  }
  std::int64_t first = 0;
  std::vector<std::int64_t> weights;
};

// Weights each pixel by the product of its column and row weights, so clamped positions count as
// often as they occur. grid must be at least 1, as its square is the divisor. An empty frame gives
// sums of 0 and so a zero pixel.
template <typename Pixel>
void Mean(const OwnedWorld& frame, A_long bx, A_long by, A_long grid, Pixel* out) {
  using Value = decltype(Pixel::alpha);
  constexpr bool kInteger = std::is_integral_v<Value>;
  double sum[4] = {0, 0, 0, 0};
  const ClampedWeights wx(bx, grid, frame.shape().width);
  const ClampedWeights wy(by, grid, frame.shape().height);
  for (std::size_t j = 0; j < wy.weights.size(); ++j) {
    if (wy.weights[j] == 0) continue;
    const auto y = static_cast<A_long>(wy.first + static_cast<std::int64_t>(j));
    for (std::size_t i = 0; i < wx.weights.size(); ++i) {
      if (wx.weights[i] == 0) continue;
      const auto x = static_cast<A_long>(wx.first + static_cast<std::int64_t>(i));
      const Pixel& p = *frame.At<Pixel>(x, y);
      const double w = static_cast<double>(wx.weights[i] * wy.weights[j]);
      sum[0] += w * p.alpha;
      sum[1] += w * p.red;
      sum[2] += w * p.green;
      sum[3] += w * p.blue;
    }
  }
  // Divides by the full block area even at the frame's edge, because the weights already include
  // the clamped positions. The cast comes first so that the product is not formed in A_long.
  const double n = static_cast<double>(grid) * grid;
  Value v[4];
  for (int c = 0; c < 4; ++c) {
    if constexpr (kInteger) {
      // Sums of integers are exact in double; (sum + n / 2) / n rounded down is round-half-up.
      const auto s = static_cast<long long>(sum[c]);
      const auto count = static_cast<long long>(n);
      v[c] = static_cast<Value>((s + count / 2) / count);
    } else {
      v[c] = static_cast<Value>(sum[c] / n);
    }
  }
  *out = Pixel{v[0], v[1], v[2], v[3]};
}

// Output pixel (l, k) of cell averages the grid x grid block of frame at ((l - x0) * grid,
// (k - y0) * grid).
template <typename Pixel>
void DrawCell(const OwnedWorld& frame, const velm::CellRect& cell, A_long grid, OwnedWorld& sheet) {
  // Block positions count from the cell's own corner, so every frame is sampled from its pixel (0,
  // 0) wherever its cell sits. A cell may reach past the frame: at grid 3 over a 40-wide frame,
  // column 13 of a cell starts at 39 and averages pixel 39 three times.
  for (A_long k = cell.y0; k < cell.y1; ++k) {
    for (A_long l = cell.x0; l < cell.x1; ++l) {
      Mean(frame, (l - cell.x0) * grid, (k - cell.y0) * grid, grid, sheet.At<Pixel>(l, k));
    }
  }
}

template <typename Pixel>
void DrawLayout(CodedLayer& layer, const SheetLayout& layout, OwnedWorld& sheet) {
  // Fewer times than cells leave the remaining cells undrawn. Grid 1 needs no special case, since
  // the mean of a 1 x 1 block is the pixel itself.
  for (std::size_t j = 0; j < layout.times.size(); ++j) {
    const velm::CellRect cell = layout.cells.Cell(j);
    if (cell.x0 >= cell.x1 || cell.y0 >= cell.y1) continue;
    DrawCell<Pixel>(*layer.FrameAt(layout.times[j]), cell, layout.cells.grid, sheet);
  }
}

template <typename Pixel>
void DrawExpected(CodedLayer& layer, const velm::FramePlan& plan, A_long width, A_long height,
                  OwnedWorld& sheet) {
  if (plan.grid == 1) {
    // Copies without averaging and ignores plan.count; the frame must cover width x height.
    auto frame = layer.FrameAt(plan.first_time);
    for (A_long y = 0; y < height; ++y) {
      for (A_long x = 0; x < width; ++x) *sheet.At<Pixel>(x, y) = *frame->At<Pixel>(x, y);
    }
    return;
  }
  for (std::int64_t j = 0; j < plan.count; ++j) {
    const velm::CellRect cell = velm::CellRectFor(plan, static_cast<A_long>(j), width, height);
    if (cell.y0 >= cell.y1) {
      // Stops one short of the next row because the loop's ++j follows: at grid 4, j = 4 becomes
      // 7, then 8.
      j += plan.grid - 1 - j % plan.grid;  // an empty row: on to the next one
      continue;
    }
    if (cell.x0 >= cell.x1) continue;
    DrawCell<Pixel>(*layer.FrameAt(velm::FrameTime(plan, static_cast<A_long>(j))), cell, plan.grid,
                    sheet);
  }
}

}  // namespace

::testing::AssertionResult SamePicture(const OwnedWorld& actual, const OwnedWorld& expected) {
  if (actual.shape().width != expected.shape().width ||
      actual.shape().height != expected.shape().height ||
      actual.shape().depth != expected.shape().depth) {
    return ::testing::AssertionFailure() << "the worlds differ in size or depth";
  }
  switch (expected.shape().depth) {
    case Depth::k8: return Compare<PF_Pixel>(actual, expected);
    case Depth::k16: return Compare<PF_Pixel16>(actual, expected);
    case Depth::kFloat: return Compare<PF_PixelFloat>(actual, expected);
  }
  return ::testing::AssertionFailure() << "unknown depth";
}

// out must point to a pixel of the frame's own depth, as the cast relies on it.
void BlockMean(const OwnedWorld& frame, A_long bx, A_long by, A_long grid, void* out) {
  switch (frame.shape().depth) {
    case Depth::k8: return Mean(frame, bx, by, grid, static_cast<PF_Pixel*>(out));
    case Depth::k16: return Mean(frame, bx, by, grid, static_cast<PF_Pixel16*>(out));
    case Depth::kFloat: return Mean(frame, bx, by, grid, static_cast<PF_PixelFloat*>(out));
  }
}

velm::CellRect CellGrid::Cell(std::size_t j) const {
  // At grid 3, frame 5 gives c = 2 and r = 1, so it spans column edges 2 to 3 and row edges 1 to
  // 2. With grid + 1 edges a side, a j of grid * grid or more makes at() throw.
  const std::size_t side = static_cast<std::size_t>(grid), c = j % side, r = j / side;
  return velm::CellRect{columns.at(c), rows.at(r), columns.at(c + 1), rows.at(r + 1)};
}

std::unique_ptr<OwnedWorld> ExpectedSheet(CodedLayer& layer, const SheetLayout& layout,
                                          Depth depth) {
  const CellGrid& cells = layout.cells;
  // The last edges set the sheet's size, so neither edge list may be empty.
  auto sheet = std::make_unique<OwnedWorld>(
      headless::WorldShape{cells.columns.back(), cells.rows.back(), depth});
  switch (depth) {
    case Depth::k8: DrawLayout<PF_Pixel>(layer, layout, *sheet); break;
    case Depth::k16: DrawLayout<PF_Pixel16>(layer, layout, *sheet); break;
    case Depth::kFloat: DrawLayout<PF_PixelFloat>(layer, layout, *sheet); break;
  }
  return sheet;
}

std::unique_ptr<OwnedWorld> ExpectedSheet(CodedLayer& layer, const velm::FramePlan& plan,
                                          A_long width, A_long height, Depth depth) {
  auto sheet = std::make_unique<OwnedWorld>(headless::WorldShape{width, height, depth});
  switch (depth) {
    case Depth::k8: DrawExpected<PF_Pixel>(layer, plan, width, height, *sheet); break;
    case Depth::k16: DrawExpected<PF_Pixel16>(layer, plan, width, height, *sheet); break;
    case Depth::kFloat: DrawExpected<PF_PixelFloat>(layer, plan, width, height, *sheet); break;
  }
  return sheet;
}

// An empty cell counts as clear. The test is on bytes, so a float channel of -0.0 makes the cell
// not clear although it equals zero.
bool CellIsClear(const OwnedWorld& world, const velm::CellRect& cell) {
  const std::size_t bytes = headless::BytesPerPixel(world.shape().depth);
  for (A_long y = cell.y0; y < cell.y1; ++y) {
    // The pointer steps in bytes, so x0 is scaled by hand: at 4 bytes a pixel, x0 = 10 starts 40
    // bytes into the row.
    const auto* row = world.At<unsigned char>(0, y) + static_cast<std::size_t>(cell.x0) * bytes;
    const std::size_t n = static_cast<std::size_t>(cell.x1 - cell.x0) * bytes;
    if (std::any_of(row, row + n, [](unsigned char b) { return b != 0; })) return false;
  }
  return true;
}

// Goes row by row so that pixels beside the cell keep their values; zero bytes are also 0.0 in
// float channels. x1 must not be below x0, since the width is converted to an unsigned size.
void ClearCell(OwnedWorld& world, const velm::CellRect& cell) {
  const std::size_t bytes = headless::BytesPerPixel(world.shape().depth);
  for (A_long y = cell.y0; y < cell.y1; ++y) {
    auto* row = world.At<unsigned char>(0, y) + static_cast<std::size_t>(cell.x0) * bytes;
    std::fill_n(row, static_cast<std::size_t>(cell.x1 - cell.x0) * bytes, 0);
  }
}

}  // namespace velm_test
