#include "headless/area_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace headless {
namespace {

constexpr std::int64_t kOne = 0x10000;  // one pixel in 16.16

// Per-pixel-type arithmetic: integer channels sum exactly and round, float channels average in
// double.
template <typename Pixel>
struct Channels {
  using Value = decltype(Pixel::alpha);
  static constexpr bool kInteger = std::is_integral_v<Value>;
  using Sum = std::conditional_t<kInteger, std::uint64_t, double>;
  static constexpr double kMax = static_cast<double>(std::numeric_limits<Value>::max());
};

template <typename Pixel>
const Pixel* Row(const PF_EffectWorld& world, std::int64_t y) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(world.data) +
                                        static_cast<std::ptrdiff_t>(y) * world.rowbytes);
}

template <typename Pixel, typename Sum>
struct Accumulator {
  Sum a = 0, r = 0, g = 0, b = 0;
  void Add(const Pixel& p, Sum weight) {
    a += weight * static_cast<Sum>(p.alpha);
    r += weight * static_cast<Sum>(p.red);
    g += weight * static_cast<Sum>(p.green);
    b += weight * static_cast<Sum>(p.blue);
  }
  void Add(const Accumulator& row, Sum weight) {
    a += weight * row.a;
    r += weight * row.r;
    g += weight * row.g;
    b += weight * row.b;
  }
};

template <typename Pixel, typename Sum>
void Store(const Accumulator<Pixel, Sum>& sum, Sum total, Pixel* out) {
  using Value = typename Channels<Pixel>::Value;
  if constexpr (Channels<Pixel>::kInteger) {
    const Sum half = total / 2;
    out->alpha = static_cast<Value>((sum.a + half) / total);
    out->red = static_cast<Value>((sum.r + half) / total);
    out->green = static_cast<Value>((sum.g + half) / total);
    out->blue = static_cast<Value>((sum.b + half) / total);
  } else {
    out->alpha = static_cast<Value>(sum.a / total);
    out->red = static_cast<Value>(sum.r / total);
    out->green = static_cast<Value>(sum.g / total);
    out->blue = static_cast<Value>(sum.b / total);
  }
}

template <typename Sum, typename Pixel>
void AddPixel(Sum (&lanes)[4], const Pixel& p) {
  const Sum pixel[4] = {static_cast<Sum>(p.alpha), static_cast<Sum>(p.red),
                        static_cast<Sum>(p.green), static_cast<Sum>(p.blue)};
  for (int c = 0; c < 4; ++c) lanes[c] += pixel[c];
}

// One running sum per channel side by side, so that a pixel is one vector addition and a short
// row needs no reduction of its own; two sets of them, for even and odd pixels, so that one
// addition need not wait for the last.
template <typename Pixel, typename Sum>
void MeanOfBlockIn(const PF_EffectWorld& world, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                   std::int64_t y1, Pixel* out) {
  Sum even[4] = {0, 0, 0, 0}, odd[4] = {0, 0, 0, 0};
  const std::int64_t width = x1 - x0;
  for (std::int64_t y = y0; y < y1; ++y) {
    const Pixel* p = Row<Pixel>(world, y) + x0;
    const Pixel* const end = p + width;
    if constexpr (Channels<Pixel>::kInteger) {
      for (; end - p >= 2; p += 2) {
        AddPixel(even, p[0]);
        AddPixel(odd, p[1]);
      }
      if (p != end) AddPixel(even, *p);
    } else {
      Sum a = 0, r = 0, g = 0, b = 0;
      for (; p != end; ++p) {
        a += p->alpha;
        r += p->red;
        g += p->green;
        b += p->blue;
      }
      even[0] += a;
      even[1] += r;
      even[2] += g;
      even[3] += b;
    }
  }
  Accumulator<Pixel, Sum> sum;
  sum.a = even[0] + odd[0];
  sum.r = even[1] + odd[1];
  sum.g = even[2] + odd[2];
  sum.b = even[3] + odd[3];
  Store(sum, static_cast<Sum>(width * (y1 - y0)), out);
}

// The common case: a box of whole pixels inside the world, a plain mean. Integer channels are
// summed and divided in 32 bits whenever the block's sums fit, as they do for any block of up
// to 65536 pixels (64-bit division costs several times as much).
template <typename Pixel>
void MeanOfBlock(const PF_EffectWorld& world, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                 std::int64_t y1, Pixel* out) {
  if constexpr (Channels<Pixel>::kInteger) {
    constexpr std::int64_t kMaxCount32 =
        std::numeric_limits<std::uint32_t>::max() / (static_cast<std::int64_t>(Channels<Pixel>::kMax) + 1) - 1;
    if ((x1 - x0) * (y1 - y0) <= kMaxCount32) {
      MeanOfBlockIn<Pixel, std::uint32_t>(world, x0, y0, x1, y1, out);
    } else {
      MeanOfBlockIn<Pixel, std::uint64_t>(world, x0, y0, x1, y1, out);
    }
  } else {
    MeanOfBlockIn<Pixel, double>(world, x0, y0, x1, y1, out);
  }
}

// The weights of one axis: pixel first + i carries weight[i], in 1/65536 of a pixel; the edge
// pixels also carry whatever of the box lies beyond them.
struct AxisWeights {
  std::int64_t first = 0;
  std::int64_t total = 0;  // the box's length, hi - lo
  std::vector<std::int64_t> weight;
};

void WeighAxis(std::int64_t lo, std::int64_t hi, std::int64_t size, AxisWeights* axis) {
  const auto floor_div = [](std::int64_t v) { return v >= 0 ? v / kOne : -((-v + kOne - 1) / kOne); };
  const std::int64_t first = std::clamp<std::int64_t>(floor_div(lo), 0, size - 1);
  const std::int64_t last = std::clamp<std::int64_t>(floor_div(hi - 1), 0, size - 1);
  axis->first = first;
  axis->total = hi - lo;
  axis->weight.clear();
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t lower = i == 0 ? std::numeric_limits<std::int64_t>::min() : i * kOne;
    const std::int64_t upper =
        i == size - 1 ? std::numeric_limits<std::int64_t>::max() : (i + 1) * kOne;
    axis->weight.push_back(std::max<std::int64_t>(0, std::min(hi, upper) - std::max(lo, lower)));
  }
}

// Sums weight * channel over the box, the weights in 1/65536 of a pixel per axis.
template <typename Pixel, typename Sum>
Accumulator<Pixel, Sum> WeightedSum(const PF_EffectWorld& world, const AxisWeights& xs,
                                    const AxisWeights& ys) {
  Accumulator<Pixel, Sum> sum;
  for (std::size_t j = 0; j < ys.weight.size(); ++j) {
    const Pixel* row = Row<Pixel>(world, ys.first + static_cast<std::int64_t>(j)) + xs.first;
    Accumulator<Pixel, Sum> row_sum;
    for (std::size_t i = 0; i < xs.weight.size(); ++i) {
      row_sum.Add(row[i], static_cast<Sum>(xs.weight[i]));
    }
    sum.Add(row_sum, static_cast<Sum>(ys.weight[j]));
  }
  return sum;
}

// Partial pixels or a box reaching past the world's edges: a weighted mean, divided once at the
// end; in exact integers while the sums fit 64 bits, else in double.
template <typename Pixel>
void WeightedMean(const PF_EffectWorld& world, const AxisWeights& xs, const AxisWeights& ys,
                  Pixel* out) {
  using Value = typename Channels<Pixel>::Value;
  const auto wx_total = static_cast<std::uint64_t>(xs.total);
  const auto wy_total = static_cast<std::uint64_t>(ys.total);
  if constexpr (Channels<Pixel>::kInteger) {
    const double bound = static_cast<double>(wx_total) * static_cast<double>(wy_total) *
                         (Channels<Pixel>::kMax + 1.0);
    if (bound < 0x1p63) {
      Store(WeightedSum<Pixel, std::uint64_t>(world, xs, ys), wx_total * wy_total, out);
      return;
    }
  }
  const Accumulator<Pixel, double> sum = WeightedSum<Pixel, double>(world, xs, ys);
  const double total = static_cast<double>(wx_total) * static_cast<double>(wy_total);
  const auto channel = [total](double v) {
    if constexpr (Channels<Pixel>::kInteger) {
      return static_cast<Value>(std::clamp(std::floor(v / total + 0.5), 0.0, Channels<Pixel>::kMax));
    } else {
      return static_cast<Value>(v / total);
    }
  };
  *out = Pixel{channel(sum.a), channel(sum.r), channel(sum.g), channel(sum.b)};
}

template <typename Pixel>
void Sample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
            PF_Fixed y_radius, Pixel* out) {
  const std::int64_t rx = std::max<PF_Fixed>(x_radius, 0);
  const std::int64_t ry = std::max<PF_Fixed>(y_radius, 0);
  // Shifted by half a pixel, pixel i covers [i, i + 1) and the box is [x - rx, x + rx + 1).
  const std::int64_t x_lo = std::int64_t{x} - rx;
  const std::int64_t x_hi = std::int64_t{x} + rx + kOne;
  const std::int64_t y_lo = std::int64_t{y} - ry;
  const std::int64_t y_hi = std::int64_t{y} + ry + kOne;
  const std::int64_t width = world.width;
  const std::int64_t height = world.height;
  const bool whole_pixels = ((x_lo | x_hi | y_lo | y_hi) & (kOne - 1)) == 0;
  if (whole_pixels && x_lo >= 0 && y_lo >= 0 && x_hi <= width * kOne && y_hi <= height * kOne) {
    MeanOfBlock(world, x_lo / kOne, y_lo / kOne, x_hi / kOne, y_hi / kOne, out);
    return;
  }
  // Reused by every sample of the thread, so that edge samples allocate nothing once warm.
  thread_local AxisWeights xs, ys;
  WeighAxis(x_lo, x_hi, width, &xs);
  WeighAxis(y_lo, y_hi, height, &ys);
  WeightedMean(world, xs, ys, out);
}

}  // namespace

void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel* out) {
  Sample(world, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel16* out) {
  Sample(world, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_PixelFloat* out) {
  Sample(world, x, y, x_radius, y_radius, out);
}

}  // namespace headless
