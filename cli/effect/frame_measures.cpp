/*
 * Measures a picture's contrast and sharpness on a small grid of luma values instead of on every
 * pixel. MeasuresOf returns the measures stored with the frame when there are some; otherwise it
 * has ReducedLuma build the grid and derives both figures from it. AttachMeasures stores them so
 * that later calls skip that work. Luma is on a 0 to 255 scale at every depth, so one threshold
 * serves them all.
 */
#include "cli/effect/frame_measures.h"

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

// Pixels read per block side: enough for a steady mean, few enough to cost nothing.
constexpr int kSamplesPerSide = 4;

float LumaOf(const PF_Pixel& p) { return 0.2126f * p.red + 0.7152f * p.green + 0.0722f * p.blue; }
float LumaOf(const PF_Pixel16& p) {
  return (0.2126f * p.red + 0.7152f * p.green + 0.0722f * p.blue) *
         (255.0f / headless::kMaxChannel16);
}
float LumaOf(const PF_PixelFloat& p) {
  return (0.2126f * p.red + 0.7152f * p.green + 0.0722f * p.blue) * 255.0f;
}

template <typename Pixel>
void FillGrid(const headless::OwnedWorld& frame, LumaGrid* grid) {
  const A_long width = frame.shape().width, height = frame.shape().height;
  for (int by = 0; by < grid->height; ++by) {
    // Each block ends where the next begins, so no row is skipped: 100 rows in 96 blocks give
    // mostly one-row blocks and a few of two. The grid is never larger than the frame, so no block
    // is empty.
    const A_long y0 = by * height / grid->height, y1 = (by + 1) * height / grid->height;
    // A block of 20 rows is read at every fifth row, four in all; one of 7 rows has step 1 and is
    // read whole.
    const A_long ystep = std::max<A_long>(1, (y1 - y0) / kSamplesPerSide);
    for (int bx = 0; bx < grid->width; ++bx) {
      const A_long x0 = bx * width / grid->width, x1 = (bx + 1) * width / grid->width;
      const A_long xstep = std::max<A_long>(1, (x1 - x0) / kSamplesPerSide);
      float sum = 0;
      int count = 0;
      for (A_long y = y0; y < y1; y += ystep) {
        const Pixel* row = frame.At<Pixel>(0, y);
        for (A_long x = x0; x < x1; x += xstep, ++count) sum += LumaOf(row[x]);
      }
      grid->luma[static_cast<std::size_t>(by) * grid->width + bx] = count > 0 ? sum / count : 0;
    }
  }
}

}  // namespace

LumaGrid ReducedLuma(const headless::OwnedWorld& frame, int most_side) {
  const A_long width = frame.shape().width, height = frame.shape().height;
  LumaGrid grid;
  if (width <= 0 || height <= 0) return grid;
  const A_long longer = std::max(width, height);
  // The longer side gets at most most_side blocks and the other keeps the proportion: 1920 x 1080
  // with 96 gives 96 x 54. A very thin picture still gets one block across.
  const int side = std::max(1, std::min<int>(most_side, static_cast<int>(longer)));
  grid.width = std::max<int>(1, static_cast<int>(static_cast<std::int64_t>(width) * side / longer));
  grid.height =
      std::max<int>(1, static_cast<int>(static_cast<std::int64_t>(height) * side / longer));
  grid.luma.assign(static_cast<std::size_t>(grid.width) * grid.height, 0.0f);
  switch (frame.shape().depth) {
    case headless::Depth::k8: FillGrid<PF_Pixel>(frame, &grid); break;
    case headless::Depth::k16: FillGrid<PF_Pixel16>(frame, &grid); break;
    case headless::Depth::kFloat: FillGrid<PF_PixelFloat>(frame, &grid); break;
  }
  return grid;
}

// The standard deviation of the grid's luma: 0 for a flat colour, 127.5 for half black and half
// white. Rounding can push the variance just below zero, which the max stops before the square
// root.
double LumaSpread(const LumaGrid& grid) {
  if (grid.luma.empty()) return 0;
  double sum = 0, squares = 0;
  for (float v : grid.luma) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  const double n = static_cast<double>(grid.luma.size());
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

headless::OwnedWorld::Measures MeasuresOf(const headless::OwnedWorld& frame) {
  // A negative spread marks a frame without stored measures. Stored ones are returned without
  // looking at the pixels again.
  if (frame.measures().luma_spread >= 0) return frame.measures();
  const LumaGrid grid = ReducedLuma(frame);
  return headless::OwnedWorld::Measures{LumaSpread(grid), Sharpness(grid)};
}

void AttachMeasures(headless::OwnedWorld& frame) { frame.set_measures(MeasuresOf(frame)); }

// The variance of the Laplacian over the inner blocks, in squared luma units, whereas LumaSpread
// is a square root. A grid under 3 blocks on a side has no inner block, so it returns 0 rather
// than divide by zero.
double Sharpness(const LumaGrid& grid) {
  if (grid.width < 3 || grid.height < 3) return 0;
  double sum = 0, squares = 0;
  std::size_t n = 0;
  for (int y = 1; y + 1 < grid.height; ++y) {
    for (int x = 1; x + 1 < grid.width; ++x, ++n) {
      // Flat areas and even ramps give 0 (10, 20, 30 across: 10 + 30 - 2 x 20), while a lone block
      // of 100 on black gives -400.
      const double laplacian = grid.At(x - 1, y) + grid.At(x + 1, y) + grid.At(x, y - 1) +
                               grid.At(x, y + 1) - 4.0 * grid.At(x, y);
      sum += laplacian;
      squares += laplacian * laplacian;
    }
  }
  const double mean = sum / static_cast<double>(n);
  return squares / static_cast<double>(n) - mean * mean;
}

}  // namespace cli
