// Image worlds the host owns: 8-bit, 16-bit or float pixels, any row padding, rows stored
// top-down or bottom-up (negative rowbytes), with guard bands around the pixel memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "headless/pixel_memory.h"
#include "hostapi/host_api.h"

namespace headless {

enum class Depth { k8, k16, kFloat };

// The depth of a pixel type.
template <typename Pixel>
constexpr Depth DepthOfPixel() {
  if constexpr (std::is_same_v<Pixel, PF_Pixel>)
    return Depth::k8;
  else if constexpr (std::is_same_v<Pixel, PF_Pixel16>)
    return Depth::k16;
  else
    return Depth::kFloat;
}

class BoxSums;     // see area_sampler.h
class BlockMeans;  // see block_means.h

// The host's channel ranges: 8-bit 0 to 255, 16-bit 0 to 32768, float 0.0 to 1.0 (and beyond).
inline constexpr A_u_char kMaxChannel8 = 255;
inline constexpr A_u_short kMaxChannel16 = 32768;

std::size_t BytesPerPixel(Depth depth);
PF_PixelFormat FormatOf(Depth depth);

struct WorldShape {
  A_long width = 0;
  A_long height = 0;
  Depth depth = Depth::k8;
  A_long row_padding = 0;  // extra bytes at the end of every row
  bool bottom_up = false;  // rows stored last-first: rowbytes is negative
};

class OwnedWorld {
 public:
  explicit OwnedWorld(const WorldShape& shape);
  OwnedWorld(const OwnedWorld&) = delete;
  OwnedWorld& operator=(const OwnedWorld&) = delete;

  PF_EffectWorld* world() { return &world_; }
  const PF_EffectWorld* world() const { return &world_; }
  const WorldShape& shape() const { return shape_; }
  PF_PixelFormat format() const { return FormatOf(shape_.depth); }

  // Address of pixel (x, y); the caller picks the pixel type that matches the depth.
  template <typename Pixel>
  Pixel* At(A_long x, A_long y) {
    return reinterpret_cast<Pixel*>(reinterpret_cast<unsigned char*>(world_.data) +
                                    static_cast<std::ptrdiff_t>(y) * world_.rowbytes +
                                    static_cast<std::ptrdiff_t>(x) * sizeof(Pixel));
  }
  template <typename Pixel>
  const Pixel* At(A_long x, A_long y) const {
    return const_cast<OwnedWorld*>(this)->At<Pixel>(x, y);
  }

  // Sets every byte of the pixel memory, padding included.
  void FillBytes(unsigned char value);
  bool GuardsIntact() const;
  // The whole memory, guard bands and padding included: for telling whether anything changed.
  const PixelMemory& storage() const { return storage_; }
  // Every pixel byte (padding excluded), row 0 first: for comparing whole worlds.
  std::vector<unsigned char> PixelBytes() const;

  // Box sums of the pixels for the area sampler, attached by the world's maker once the pixels
  // are final (the sums do not follow later changes).
  void set_box_sums(std::shared_ptr<const BoxSums> sums) { box_sums_ = std::move(sums); }
  const BoxSums* box_sums() const { return box_sums_.get(); }
  // Likewise the means of the pixels' blocks, for a render that samples whole blocks.
  void set_block_means(std::shared_ptr<const BlockMeans> means) { block_means_ = std::move(means); }
  const BlockMeans* block_means() const { return block_means_.get(); }
  // Measures of the picture its maker took beside the pixels (how flat, how sharp), for whoever
  // judges the frame; negative when none were taken.
  struct Measures {
    double luma_spread = -1;
    double sharpness = -1;
  };
  void set_measures(const Measures& measures) { measures_ = measures; }
  const Measures& measures() const { return measures_; }

 private:
  WorldShape shape_;
  PF_EffectWorld world_{};
  PixelMemory storage_;  // guard, rows, guard
  std::shared_ptr<const BoxSums> box_sums_;
  std::shared_ptr<const BlockMeans> block_means_;
  Measures measures_;
};

}  // namespace headless
