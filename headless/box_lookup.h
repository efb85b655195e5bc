// The per-pixel fast path of the sampling suites: a sample whose box is whole pixels inside the
// world is one stored pixel when the box is a block of the world's block means, and four table
// lookups and a division when its corners lie on the lattice of the world's box sums. Either
// gives exactly what AreaSample gives for such a box (see area_sampler.h and block_means.h); any
// other sample is left to AreaSample. One lookup serves one source world at a time, prepared when
// the host checks that source, and remembers the last radii, so that a render whose samples all
// have one box size works out the box once.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "headless/area_sampler.h"
#include "headless/block_means.h"
#include "headless/world.h"
#include "hostapi/host_api.h"

namespace headless {

class BoxLookup {
 public:
  // Serves samples of world, of the given depth, from sums and means; from neither when they are
  // null or not of world's pixels.
  void Prepare(const PF_EffectWorld& world, Depth depth, const BoxSums* sums,
               const BlockMeans* means = nullptr) {
    box_known_ = box_fits_ = means_fit_ = sums_fit_ = false;  // the box is worked out again
    DisarmBlocks();
    sums_ready_ = sums != nullptr && sums->source() == world.data && sums->depth() == depth &&
                  sums->width() == world.width && sums->height() == world.height;
    means_ready_ = means != nullptr && means->source() == world.data && means->depth() == depth &&
                   means->width() == world.width && means->height() == world.height;
    ready_ = sums_ready_ || means_ready_;
    if (!ready_) return;
    width_ = world.width;
    height_ = world.height;
    world_ = &world;
    data_ = world.data;
    depth_ = depth;
    // Each pixel column's and row's offset into the entries, or -1 off the lattice: a few
    // thousand entries, against the many thousand samples a frame gets.
    if (sums_ready_) {
      integers_ = sums->integer_entries();
      reals_ = sums->real_entries();
      const auto offsets = [](const std::int32_t* index, A_long size, std::int64_t step,
                              std::vector<std::int64_t>* out) {
        out->resize(static_cast<std::size_t>(size) + 1);
        for (std::size_t i = 0; i < out->size(); ++i) {
          (*out)[i] = index[i] < 0 ? -1 : index[i] * step;
        }
      };
      offsets(sums->column_indices(), world.width, 4, &column_offset_);
      offsets(sums->row_indices(), world.height, sums->columns() * 4, &row_offset_);
    }
    // Likewise the block that starts at each pixel column and row, or -1 where none does.
    if (means_ready_) {
      switch (depth) {
        case Depth::k8: means_ = means->pixels8(); break;
        case Depth::k16: means_ = means->pixels16(); break;
        case Depth::kFloat: means_ = means->pixels_float(); break;
      }
      side_ = means->side();
      const auto starts = [this](A_long size, A_long blocks, std::int64_t step,
                                 std::vector<std::int64_t>* out) {
        out->assign(static_cast<std::size_t>(size) + 1, -1);
        for (A_long b = 0; b < blocks; ++b) (*out)[static_cast<std::size_t>(b) * side_] = b * step;
      };
      starts(world.width, means->columns(), 1, &mean_column_);
      starts(world.height, means->rows(), means->columns(), &mean_row_);
    }
  }
  void Clear() {
    ready_ = box_known_ = box_fits_ = means_fit_ = sums_fit_ = false;
    DisarmBlocks();
  }

  // Works out the box of these radii for the samples that follow (Sample refuses any other).
  template <typename Pixel>
  void Expect(PF_Fixed x_radius, PF_Fixed y_radius) {
    if (ready_ && (!box_known_ || x_radius != radius_x_ || y_radius != radius_y_)) {
      SetBox<Pixel>(x_radius, y_radius);
    }
  }

  // The render's quickest path: a sample of the prepared world, through the depth it was prepared
  // for, whose box is one of the blocks of its means (in the radii last expected), as the block's
  // stored mean; false for any other sample. Kept to a few loads and compares: it runs once per
  // output pixel of a contact sheet.
  template <typename Pixel>
  [[gnu::always_inline]] bool SampleBlock(const PF_SampPB& params, PF_Fixed x, PF_Fixed y,
                                          Pixel* out) const {
    const PF_EffectWorld* src = params.src;
    if (src != block_worlds_[static_cast<int>(DepthOfPixel<Pixel>())] || src == nullptr ||
        src->data != data_ || params.x_radius != radius_x_ || params.y_radius != radius_y_) {
      return false;
    }
    // The radii are whole non-negative halves here, so the box's lower corner is x - radius.
    const std::int64_t x_lo = std::int64_t{x} - radius_x_, y_lo = std::int64_t{y} - radius_y_;
    if (((x_lo | y_lo) & (kOne - 1)) != 0 || static_cast<std::uint64_t>(x_lo) > x_lo_limit_ ||
        static_cast<std::uint64_t>(y_lo) > y_lo_limit_) {
      return false;
    }
    const std::int64_t column = mean_column_[static_cast<std::size_t>(x_lo >> 16)];
    const std::int64_t row = mean_row_[static_cast<std::size_t>(y_lo >> 16)];
    if ((column | row) < 0) return false;
    *out = static_cast<const Pixel*>(means_)[row + column];
    return true;
  }

  // The sample, or false when AreaSample must make it, or when the radii are not those expected.
  template <typename Pixel>
  [[gnu::always_inline]] bool Sample(PF_Fixed x, PF_Fixed y, PF_Fixed x_radius, PF_Fixed y_radius,
                                     Pixel* out) const {
    if (x_radius != radius_x_ || y_radius != radius_y_ || !box_fits_) return false;
    // The box [x - rx, x + rx + 1) in 16.16, once shifted by half a pixel: whole pixels when its
    // lower corner is, since its size is; inside when that corner is within the lower limits.
    const std::int64_t x_lo = std::int64_t{x} - rx_, y_lo = std::int64_t{y} - ry_;
    if (((x_lo | y_lo) & (kOne - 1)) != 0) return false;
    if (static_cast<std::uint64_t>(x_lo) > x_lo_limit_ ||
        static_cast<std::uint64_t>(y_lo) > y_lo_limit_) {
      return false;  // outside, or partly outside (a negative corner is a huge unsigned one)
    }
    const std::int64_t x0 = x_lo >> 16, y0 = y_lo >> 16;
    if (means_fit_) {
      const std::int64_t column = mean_column_[static_cast<std::size_t>(x0)];
      const std::int64_t row = mean_row_[static_cast<std::size_t>(y0)];
      if ((column | row) >= 0) {
        // means_ holds pixels of the prepared depth, which is Pixel's for every caller.
        *out = static_cast<const Pixel*>(means_)[row + column];
        return true;
      }
      if (!sums_fit_) return false;
    }
    const std::int64_t left = column_offset_[static_cast<std::size_t>(x0)];
    const std::int64_t right = column_offset_[static_cast<std::size_t>(x0 + box_width_)];
    const std::int64_t top = row_offset_[static_cast<std::size_t>(y0)];
    const std::int64_t bottom = row_offset_[static_cast<std::size_t>(y0 + box_height_)];
    if ((left | right | top | bottom) < 0) return false;
    using Value = decltype(Pixel::alpha);
    if constexpr (std::is_integral_v<Value>) {
      const std::uint32_t* a = integers_ + top + left;
      const std::uint32_t* b = integers_ + top + right;
      const std::uint32_t* c = integers_ + bottom + left;
      const std::uint32_t* d = integers_ + bottom + right;
      // Sums kept modulo 2^32 give exact differences for a box whose true sum fits.
#if defined(__SSE2__)
      if (shift_ >= 0) {
        *out = ShiftedQuotients<Pixel>(a, b, c, d);
        return true;
      }
#endif
      *out = Pixel{static_cast<Value>(Quotient(d[0] - b[0] - c[0] + a[0])),
                   static_cast<Value>(Quotient(d[1] - b[1] - c[1] + a[1])),
                   static_cast<Value>(Quotient(d[2] - b[2] - c[2] + a[2])),
                   static_cast<Value>(Quotient(d[3] - b[3] - c[3] + a[3]))};
    } else {
      const double* a = reals_ + top + left;
      const double* b = reals_ + top + right;
      const double* c = reals_ + bottom + left;
      const double* d = reals_ + bottom + right;
      *out = Pixel{static_cast<Value>((d[0] - b[0] - c[0] + a[0]) / count_),
                   static_cast<Value>((d[1] - b[1] - c[1] + a[1]) / count_),
                   static_cast<Value>((d[2] - b[2] - c[2] + a[2]) / count_),
                   static_cast<Value>((d[3] - b[3] - c[3] + a[3]) / count_)};
    }
    return true;
  }

 private:
  static constexpr std::int64_t kOne = 0x10000;

  void DisarmBlocks() { block_worlds_[0] = block_worlds_[1] = block_worlds_[2] = nullptr; }

  // The box of the radii: its size in pixels, whether the table serves it, the divider.
  template <typename Pixel>
  void SetBox(PF_Fixed x_radius, PF_Fixed y_radius) {
    using Value = decltype(Pixel::alpha);
    box_known_ = true;
    radius_x_ = x_radius;
    radius_y_ = y_radius;
    rx_ = x_radius > 0 ? x_radius : 0;
    ry_ = y_radius > 0 ? y_radius : 0;
    const std::int64_t w = 2 * rx_ + kOne, h = 2 * ry_ + kOne;
    box_fits_ = means_fit_ = sums_fit_ = false;
    DisarmBlocks();
    if ((w & (kOne - 1)) != 0 || (h & (kOne - 1)) != 0 || w > width_ * kOne || h > height_ * kOne) {
      return;
    }
    box_width_ = w >> 16;
    box_height_ = h >> 16;
    x_lo_limit_ = static_cast<std::uint64_t>(width_ * kOne - w);
    y_lo_limit_ = static_cast<std::uint64_t>(height_ * kOne - h);
    means_fit_ = means_ready_ && box_width_ == side_ && box_height_ == side_;
    // Blocks of two pixels or more a side have positive radii, which SampleBlock relies on.
    if (means_fit_ && DepthOfPixel<Pixel>() == depth_) {
      block_worlds_[static_cast<int>(depth_)] = world_;
    }
    const std::int64_t pixels = box_width_ * box_height_;
    // Integer boxes only while their sums, and the sums plus half the count, stay below 2^32.
    std::int64_t most = std::numeric_limits<std::int64_t>::max();
    if constexpr (std::is_integral_v<Value>) {
      most = std::numeric_limits<std::uint32_t>::max() /
                 (std::int64_t{std::numeric_limits<Value>::max()} + 1) -
             1;
    }
    sums_fit_ = sums_ready_ && pixels >= BoxSums::kMinPixels && pixels <= most;
    box_fits_ = means_fit_ || sums_fit_;
    if (!sums_fit_) return;
    count_ = static_cast<double>(pixels);
    half_ = static_cast<std::uint64_t>(pixels / 2);
    divisor_ = static_cast<std::uint64_t>(pixels);
    reciprocal_ = ~std::uint64_t{0} / divisor_ + 1;
    shift_ = -1;
    if ((pixels & (pixels - 1)) == 0) {
      shift_ = 0;
      while ((std::int64_t{1} << shift_) < pixels) ++shift_;
    }
#if defined(__SSE2__)
    half_lanes_ = _mm_set1_epi32(static_cast<int>(half_));
    shift_lanes_ = _mm_cvtsi32_si128(shift_ < 0 ? 0 : shift_);
#endif
  }

#if defined(__SSE2__)
  // The four channels at once for a power-of-two count: (sum + n / 2) >> log2(n), the sums'
  // lanes in the pixel's channel order.
  template <typename Pixel>
  [[gnu::always_inline]] Pixel ShiftedQuotients(const std::uint32_t* a, const std::uint32_t* b,
                                                const std::uint32_t* c,
                                                const std::uint32_t* d) const {
    const auto load = [](const std::uint32_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i v = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(load(d), load(b)), load(c)), load(a));
    v = _mm_srl_epi32(_mm_add_epi32(v, half_lanes_), shift_lanes_);
    Pixel out;
    if constexpr (sizeof(out.alpha) == 1) {
      v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);  // every quotient is below 256
      const int bytes = _mm_cvtsi128_si32(v);
      std::memcpy(&out, &bytes, sizeof out);
    } else {
      // Below 65536: offset into the signed range for the signed pack, and back.
      const __m128i offset = _mm_set1_epi32(0x8000);
      v = _mm_packs_epi32(_mm_sub_epi32(v, offset), v);
      v = _mm_add_epi16(v, _mm_set1_epi16(static_cast<short>(0x8000)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), v);
    }
    return out;
  }
#endif

  // (sum + n / 2) / n, exactly: for a dividend below 2^32 the high half of its product with
  // ceil(2^64 / n) is the quotient.
  [[gnu::always_inline]] std::uint32_t Quotient(std::uint32_t sum) const {
    const std::uint64_t a = std::uint64_t{sum} + half_;
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(a) * reciprocal_) >> 64);
#else
    return static_cast<std::uint32_t>(a / divisor_);
#endif
  }

  bool ready_ = false, sums_ready_ = false, means_ready_ = false;
  A_long width_ = 0, height_ = 0;
  const PF_EffectWorld* world_ = nullptr;
  const void* data_ = nullptr;
  Depth depth_ = Depth::k8;
  // By depth, the prepared world while SampleBlock serves its samples through that depth, else
  // null: a slot per depth, so that the depth needs no compare of its own.
  const PF_EffectWorld* block_worlds_[3] = {nullptr, nullptr, nullptr};
  const void* means_ = nullptr;
  A_long side_ = 0;
  std::vector<std::int64_t> mean_column_, mean_row_;
  const std::uint32_t* integers_ = nullptr;
  const double* reals_ = nullptr;
  std::vector<std::int64_t> column_offset_, row_offset_;
  bool box_known_ = false;
  PF_Fixed radius_x_ = 0, radius_y_ = 0;
  bool box_fits_ = false, means_fit_ = false, sums_fit_ = false;
  std::int64_t rx_ = 0, ry_ = 0, box_width_ = 0, box_height_ = 0;
  std::uint64_t x_lo_limit_ = 0, y_lo_limit_ = 0;
  double count_ = 1;
  std::uint64_t half_ = 0, divisor_ = 1, reciprocal_ = 0;
  int shift_ = -1;  // log2 of the count when it is a power of two
#if defined(__SSE2__)
  __m128i half_lanes_ = _mm_setzero_si128(), shift_lanes_ = _mm_setzero_si128();
#endif
};

}  // namespace headless
