// The area sample of every block of a world's pixel lattice, made once per frame where the frame
// is made. A render that samples side x side blocks at multiples of side (as the contact sheet
// does) then gets each sample as one stored pixel: exactly what AreaSample gives for that box,
// in every depth, since each mean is AreaSample's own mean of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "headless/world.h"
#include "hostapi/host_api.h"

namespace headless {

class BlockMeans {
 public:
  // The means of world's whole side x side blocks (side >= 2), of the given depth; the pixels
  // past the last whole block of a row or column belong to none. Null when side is out of range,
  // the world holds no whole block, or memory runs out.
  static std::shared_ptr<const BlockMeans> Of(const PF_EffectWorld& world, Depth depth,
                                              A_long side);
  // What the means of a width x height world take.
  static std::size_t BytesFor(A_long width, A_long height, Depth depth, A_long side);

  // The pixels averaged: the means serve a world only while it shows these pixels.
  const void* source() const { return source_; }
  A_long width() const { return width_; }
  A_long height() const { return height_; }
  Depth depth() const { return depth_; }
  A_long side() const { return side_; }
  // Whole blocks per row and per column.
  A_long columns() const { return columns_; }
  A_long rows() const { return rows_; }
  // Block (c, r) of those, row by row; the pointer of the means' own depth is the filled one.
  const PF_Pixel* pixels8() const { return pixels8_.data(); }
  const PF_Pixel16* pixels16() const { return pixels16_.data(); }
  const PF_PixelFloat* pixels_float() const { return pixels_float_.data(); }

 private:
  BlockMeans() = default;
  template <typename Pixel>
  void Build(const PF_EffectWorld& world, std::vector<Pixel>* out) const;

  const void* source_ = nullptr;
  A_long width_ = 0, height_ = 0, side_ = 0, columns_ = 0, rows_ = 0;
  Depth depth_ = Depth::k8;
  std::vector<PF_Pixel> pixels8_;
  std::vector<PF_Pixel16> pixels16_;
  std::vector<PF_PixelFloat> pixels_float_;
};

}  // namespace headless
