/*
 * Averages each whole square block of a world into one stored pixel. Of checks the sizes, records
 * which pixels are averaged and has Build fill the vector of the world's depth, row by row. Build
 * sums integer blocks a band of rows at a time where SSE2 and the sums' range allow, and otherwise
 * calls BlockMean for each block.
 */
#include "headless/block_means.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "headless/area_sampler.h"
#include "headless/channel_sums.h"

namespace headless {
namespace {

std::size_t PixelBytes(Depth depth) {
  switch (depth) {
    case Depth::k8: return sizeof(PF_Pixel);
    case Depth::k16: return sizeof(PF_Pixel16);
    case Depth::kFloat: return sizeof(PF_PixelFloat);
  }
  return sizeof(PF_PixelFloat);
}

// Steps in bytes, since rows lie rowbytes apart, which need not be width times the pixel size.
template <typename Pixel>
const Pixel* Row(const PF_EffectWorld& world, A_long y) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(world.data) +
                                        static_cast<std::ptrdiff_t>(y) * world.rowbytes);
}

#if defined(__SSE2__)
// a / n, for a below 2^40 and n below 2^24: the high half of a's product with ceil(2^64 / n) is
// the quotient, which spares the many divisions of a frame of small blocks.
std::uint64_t Quotient(std::uint64_t a, std::uint64_t n, std::uint64_t reciprocal) {
#if defined(__SIZEOF_INT128__)
  (void)n;
  // The reciprocal exceeds 2^64 / n by less than 1, so for these ranges the excess is too small to
  // carry the result to the next integer. The product can pass 64 bits, hence the wider type.
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * reciprocal) >> 64);
#else
  (void)reciprocal;
  return a / n;
#endif
}
#endif

}  // namespace

template <typename Pixel>
void BlockMeans::Build(const PF_EffectWorld& world, std::vector<Pixel>* out) const {
  out->resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  Pixel* mean = out->data();
#if defined(__SSE2__)
  // Integer blocks whose sums stay below 2^32 (every block up to 4104 pixels a side in 8 bits,
  // 256 in 16): a band of side rows summed into one set of lanes per block, then rounded as
  // AreaSample rounds, (sum + n / 2) / n.
  using Value = decltype(Pixel::alpha);
  if constexpr (std::is_integral_v<Value>) {
    const std::uint64_t n = static_cast<std::uint64_t>(side_) * static_cast<std::uint64_t>(side_);
    // Tests the worst case, every channel at its type's maximum: 256 x 256 pixels of 65535 sum to
    // 4294901760, which just fits in 32 bits.
    if (n * std::numeric_limits<Value>::max() <= std::numeric_limits<std::uint32_t>::max()) {
      // Gives ceil(2^64 / n) without needing 2^64 itself. It would wrap to 0 for n = 1, which Of
      // rules out by requiring a side of at least 2.
      const std::uint64_t reciprocal = ~std::uint64_t{0} / n + 1;
      std::vector<std::uint32_t> sums(static_cast<std::size_t>(columns_) * 4);
      for (A_long r = 0; r < rows_; ++r) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (A_long y = r * side_; y < (r + 1) * side_; ++y) {
          const Pixel* row = Row<Pixel>(world, y);
          for (A_long c = 0; c < columns_; ++c) {
            auto* sum = reinterpret_cast<__m128i*>(&sums[static_cast<std::size_t>(c) * 4]);
            _mm_storeu_si128(sum, AddPixels(row, std::int64_t{c} * side_,
                                            std::int64_t{c + 1} * side_, _mm_loadu_si128(sum)));
          }
        }
        // Four pixels of 1, 2, 2 and 1 total 6, and (6 + 2) / 4 gives 2, so a mean of 1.5 rounds
        // up. The addition is done in 64 bits because n is, so it cannot wrap.
        const auto mean_of = [n, reciprocal](std::uint32_t total) {
          return static_cast<Value>(Quotient(total + n / 2, n, reciprocal));
        };
        for (std::size_t k = 0; k < sums.size(); k += 4) {
          *mean++ = Pixel{mean_of(sums[k]), mean_of(sums[k + 1]), mean_of(sums[k + 2]),
                          mean_of(sums[k + 3])};
        }
      }
      return;
    }
  }
#endif
  for (A_long r = 0; r < rows_; ++r) {
    const A_long y0 = r * side_;
    for (A_long c = 0; c < columns_; ++c, ++mean) {
      const A_long x0 = c * side_;
      BlockMean(world, x0, y0, x0 + side_, y0 + side_, mean);
    }
  }
}

std::shared_ptr<const BlockMeans> BlockMeans::Of(const PF_EffectWorld& world, Depth depth,
                                                 A_long side) {
  if (world.data == nullptr || side < 2 || world.width < side || world.height < side) {
    return nullptr;
  }
  try {
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<BlockMeans> means(new BlockMeans());
    means->source_ = world.data;
    means->width_ = world.width;
    means->height_ = world.height;
    means->side_ = side;
    // Division drops the remainder: a width of 100 with side 8 gives 12 columns, and the last 4
    // pixel columns are left out.
    means->columns_ = world.width / side;
    means->rows_ = world.height / side;
    means->depth_ = depth;
    switch (depth) {
      case Depth::k8: means->Build(world, &means->pixels8_); break;
      case Depth::k16: means->Build(world, &means->pixels16_); break;
      case Depth::kFloat: means->Build(world, &means->pixels_float_); break;
    }
    return means;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::size_t BlockMeans::BytesFor(A_long width, A_long height, Depth depth, A_long side) {
  // Uses the same size limits as Of, which also keeps a zero side from reaching the divisions.
  if (side < 2 || width < side || height < side) return 0;
  return static_cast<std::size_t>(width / side) * static_cast<std::size_t>(height / side) *
         PixelBytes(depth);
}

}  // namespace headless
