// The host's area (box) filter, shared by the three sampling suites and free of any host state.
//
// Pixel i of a world covers [i - 0.5, i + 0.5). A sample at the 16.16 point (x, y) with radii
// (rx, ry) averages the box [x - rx - 0.5, x + rx + 0.5) x [y - ry - 0.5, y + ry + 0.5): each
// source pixel is weighted by the area it shares with the box, and the box's parts outside the
// world count as the nearest edge pixel (edge replication). 8- and 16-bit channels are rounded to
// nearest (halves up); float channels are the weighted mean itself. A negative radius counts as
// 0. The world must hold at least one pixel.
//
// A world's box sums (a summed-area table) make each sample a few lookups whatever the box's
// size. They are made once per frame, where the frame is made, and give the same results: exact
// integer sums for 8 and 16 bits (kept modulo 2^32, which is exact for every box whose true sum
// is below 2^32; larger boxes are summed pixel by pixel as without the table), double sums for
// float, whose differences carry rounding of the order of 1e-16 of the whole frame's sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "headless/world.h"
#include "hostapi/host_api.h"

namespace headless {

class BoxSums {
 public:
  // The sums of world's pixels, which are of the given depth, on a lattice of every stride-th
  // column and row (and the last edge): boxes whose corners lie on it are looked up, others are
  // summed as without the sums. A stride of 1 serves every box; a render that samples blocks of
  // n x n pixels at multiples of n needs only stride n, a table n * n times smaller. Null when
  // out of memory.
  static std::shared_ptr<const BoxSums> Of(const PF_EffectWorld& world, Depth depth,
                                           A_long stride = 1);
  // What the sums of a width x height world take.
  static std::size_t BytesFor(A_long width, A_long height, Depth depth, A_long stride = 1);

  // Boxes of fewer pixels are summed directly: as quick as the table's four lookups.
  static constexpr std::int64_t kMinPixels = 9;

  // The pixels summed: the sums serve a world only while it shows these pixels.
  const void* source() const { return source_; }
  A_long width() const { return width_; }
  A_long height() const { return height_; }
  Depth depth() const { return depth_; }
  // The lattice column of pixel column x (0 <= x <= width), or -1 when x is not on it; rows alike.
  std::int64_t Column(std::int64_t x) const { return column_of_[static_cast<std::size_t>(x)]; }
  std::int64_t Row(std::int64_t y) const { return row_of_[static_cast<std::size_t>(y)]; }
  // Entry (column c, row r) of the lattice: the four channel sums (alpha, red, green, blue) of
  // the pixels left of and above that lattice point.
  const std::uint32_t* Integers(std::int64_t c, std::int64_t r) const {
    return &integers_[static_cast<std::size_t>((r * columns_ + c) * 4)];
  }
  const double* Reals(std::int64_t c, std::int64_t r) const {
    return &reals_[static_cast<std::size_t>((r * columns_ + c) * 4)];
  }
  // The same, as flat tables for the per-pixel lookup (box_lookup.h): the lattice index of every
  // pixel column (width + 1 entries) and row (height + 1), and the entries row by row, columns()
  // entries of four channels each; the table of the other kind is empty.
  const std::int32_t* column_indices() const { return column_of_.data(); }
  const std::int32_t* row_indices() const { return row_of_.data(); }
  const std::uint32_t* integer_entries() const { return integers_.data(); }
  const double* real_entries() const { return reals_.data(); }
  std::int64_t columns() const { return columns_; }

 private:
  BoxSums() = default;
  template <typename Pixel, typename T>
  void Build(const PF_EffectWorld& world, T* table) const;

  const void* source_ = nullptr;
  A_long width_ = 0, height_ = 0;
  A_long stride_ = 1;
  std::int64_t columns_ = 0, rows_ = 0;
  Depth depth_ = Depth::k8;
  std::vector<std::uint32_t> integers_;
  std::vector<double> reals_;
  std::vector<std::int32_t> column_of_,
      row_of_;  // lattice index of each pixel column and row, or -1
};

// With sums (of this world, or null), samples whose box the sums cover exactly are looked up.
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_Pixel* out);
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_Pixel16* out);
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_PixelFloat* out);

// The mean of the whole pixels [x0, x1) x [y0, y1), all inside world: what AreaSample gives
// without sums for the box that covers them.
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_Pixel* out);
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_Pixel16* out);
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_PixelFloat* out);

void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel* out);
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel16* out);
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_PixelFloat* out);

}  // namespace headless
