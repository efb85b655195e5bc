/*
 * Averages the pixels under a box of a world, for 8-bit, 16-bit and float channels. Sample turns a
 * centre and radii in 16.16 into a half-open box and tries three routes in turn: a matching table
 * of prefix sums, a plain mean when the box is whole pixels inside the world, and a mean weighted
 * per axis for the rest. The table route returns false whenever it cannot serve a box, so a table
 * is optional and the direct routes must handle each box alone. BoxSums::Of builds such a table
 * from a world's pixels, which must not change while the table is in use.
 */
#include "headless/area_sampler.h"
#include "headless/channel_sums.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The limit of the storage type, so the overflow bounds derived from it hold for whatever value
  // a channel contains.
  static constexpr double kMax = static_cast<double>(std::numeric_limits<Value>::max());
};

// Steps in bytes because rowbytes may include padding and need not be a multiple of the pixel
// size. y is not checked.
template <typename Pixel>
const Pixel* Row(const PF_EffectWorld& world, std::int64_t y) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(world.data) +
                                        static_cast<std::ptrdiff_t>(y) * world.rowbytes);
}

// Used at two levels in WeightedSum: pixels are added to a row with their column weight, then the
// row is added to the total with its row weight. That gives each pixel the product of both weights
// without computing it per pixel.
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

// total must not be zero, and for integers sum + total / 2 must still fit Sum. Adding the half
// rounds to nearest with ties upwards: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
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

// The lanes are in the order alpha, red, green, blue, which the readers of the sums rely on. The
// caller picks a Sum wide enough for the whole block.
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
      // A row of odd width leaves one pixel over. It may go to either set, since the two are added
      // together at the end.
      if (p != end) AddPixel(even, *p);
    } else {
      // Each float row is summed from zero before it joins the block's total. Regrouping these
      // additions would change how the result rounds.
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
    // The largest pixel count whose sums, plus the half that Store adds, fit 32 bits; the final -
    // 1 makes room for that half. With 16-bit channels it is 65534: 65534 * 65535 + 32767 =
    // 4294803457, still below 2^32.
    constexpr std::int64_t kMaxCount32 =
        std::numeric_limits<std::uint32_t>::max() /
            (static_cast<std::int64_t>(Channels<Pixel>::kMax) + 1) -
        1;
    if ((x1 - x0) * (y1 - y0) <= kMaxCount32) {
      MeanOfBlockIn<Pixel, std::uint32_t>(world, x0, y0, x1, y1, out);
    } else {
      MeanOfBlockIn<Pixel, std::uint64_t>(world, x0, y0, x1, y1, out);
    }
  } else {
    MeanOfBlockIn<Pixel, double>(world, x0, y0, x1, y1, out);
  }
}

// The weights of one axis: pixel first + i carries weight(i), in 1/65536 of a pixel; the edge
// pixels also carry whatever of the box lies beyond them. Held inline for a box over up to
// kInline pixels, on the heap beyond. Each sample has its own: a thread_local with a destructor
// would be torn down after its storage on mingw-w64's threads (its emulated TLS is freed first).
class AxisWeights {
 public:
  AxisWeights() = default;
  // data_ may point at this object's own inline_, so a member-wise copy would go on using the
  // source's array.
  AxisWeights(const AxisWeights&) = delete;
  AxisWeights& operator=(const AxisWeights&) = delete;

  // Leaves inline weights unset, so the caller must write all n. data_ is taken again after the
  // heap grows because resizing can move the storage.
  void Resize(std::size_t n) {
    if (n > kInline) {
      heap_.resize(n);
      data_ = heap_.data();
    } else {
      data_ = inline_;
    }
    size_ = n;
  }
  std::size_t size() const { return size_; }
  std::int64_t* data() { return data_; }
  const std::int64_t* data() const { return data_; }
  std::int64_t weight(std::size_t i) const { return data_[i]; }

  std::int64_t first = 0;
  std::int64_t total = 0;  // the box's length, hi - lo

 private:
  static constexpr std::size_t kInline = 64;
  std::int64_t inline_[kInline];
  std::vector<std::int64_t> heap_;
  std::int64_t* data_ = inline_;
  std::size_t size_ = 0;
};

// Splits the box [lo, hi) over an axis of size pixels; size must be at least 1 and hi above lo.
// The weights add up to hi - lo even when the box leaves the world, which is why callers can
// divide by the totals. For lo = -32768, hi = 98304 and size 4, pixel 0 gets 98304 and pixel 1
// gets 32768, together 131072.
void WeighAxis(std::int64_t lo, std::int64_t hi, std::int64_t size, AxisWeights* axis) {
  // Plain division truncates towards zero and would put -1 in pixel 0 instead of pixel -1.
  const auto floor_div = [](std::int64_t v) {
    return v >= 0 ? v / kOne : -((-v + kOne - 1) / kOne);
  };
  const std::int64_t first = std::clamp<std::int64_t>(floor_div(lo), 0, size - 1);
  // hi is exclusive: a box that ends at 65536 ends in pixel 0, and without the - 1 it would also
  // take in pixel 1 with weight zero. A box wholly outside the world clamps to the nearest edge
  // pixel at both ends, which then carries all of its weight.
  const std::int64_t last = std::clamp<std::int64_t>(floor_div(hi - 1), 0, size - 1);
  axis->first = first;
  axis->total = hi - lo;
  axis->Resize(last >= first ? static_cast<std::size_t>(last - first + 1) : 0);
  std::int64_t* weight = axis->data();
  for (std::int64_t i = first; i <= last; ++i) {
    // Open outer bounds let the first and last pixels absorb what lies beyond the world. With a
    // size of 1 both apply to the same pixel.
    const std::int64_t lower = i == 0 ? std::numeric_limits<std::int64_t>::min() : i * kOne;
    const std::int64_t upper =
        i == size - 1 ? std::numeric_limits<std::int64_t>::max() : (i + 1) * kOne;
    weight[i - first] = std::max<std::int64_t>(0, std::min(hi, upper) - std::max(lo, lower));
  }
}

// Sums weight * channel over the box, the weights in 1/65536 of a pixel per axis.
template <typename Pixel, typename Sum>
Accumulator<Pixel, Sum> WeightedSum(const PF_EffectWorld& world, const AxisWeights& xs,
                                    const AxisWeights& ys) {
  Accumulator<Pixel, Sum> sum;
  const std::int64_t* wx = xs.data();
  for (std::size_t j = 0; j < ys.size(); ++j) {
    const Pixel* row = Row<Pixel>(world, ys.first + static_cast<std::int64_t>(j)) + xs.first;
    Accumulator<Pixel, Sum> row_sum;
    for (std::size_t i = 0; i < xs.size(); ++i) row_sum.Add(row[i], static_cast<Sum>(wx[i]));
    sum.Add(row_sum, static_cast<Sum>(ys.weight(j)));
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
    // Computed in double so that the test itself cannot overflow. Stopping at 2^63 rather than
    // 2^64 leaves room for the half of the total that Store adds. For 16-bit channels this keeps
    // boxes with an area below 32768 pixels exact, for 8-bit ones those below 8388608.
    const double bound = static_cast<double>(wx_total) * static_cast<double>(wy_total) *
                         (Channels<Pixel>::kMax + 1.0);
    if (bound < 0x1p63) {
      Store(WeightedSum<Pixel, std::uint64_t>(world, xs, ys), wx_total * wy_total, out);
      return;
    }
  }
  const Accumulator<Pixel, double> sum = WeightedSum<Pixel, double>(world, xs, ys);
  const double total = static_cast<double>(wx_total) * static_cast<double>(wy_total);
  // Rounds halves upwards as Store does. The clamp keeps a quotient with rounding error inside the
  // channel's range before the cast to an integer.
  const auto channel = [total](double v) {
    if constexpr (Channels<Pixel>::kInteger) {
      return static_cast<Value>(
          std::clamp(std::floor(v / total + 0.5), 0.0, Channels<Pixel>::kMax));
    } else {
      return static_cast<Value>(v / total);
    }
  };
  *out = Pixel{channel(sum.a), channel(sum.r), channel(sum.g), channel(sum.b)};
}

constexpr std::int64_t kMinSummedPixels = BoxSums::kMinPixels;

// Channel sums of the pixels [x0, x1) x [y0, y1), modulo 2^32 for integer tables; false when a
// corner is off the lattice.
template <typename T>
bool RectSum(const BoxSums& sums, std::int64_t x0, std::int64_t y0, std::int64_t x1,
             std::int64_t y1, T (&out)[4]) {
  const std::int64_t c0 = sums.Column(x0), c1 = sums.Column(x1), r0 = sums.Row(y0),
                     r1 = sums.Row(y1);
  // An off-lattice coordinate is looked up as -1, and its sign bit survives the OR, so one test
  // covers all four.
  if ((c0 | c1 | r0 | r1) < 0) return false;
  const T* a;
  const T* b;
  const T* c;
  const T* d;
  if constexpr (std::is_same_v<T, double>) {
    a = sums.Reals(c0, r0), b = sums.Reals(c1, r0), c = sums.Reals(c0, r1), d = sums.Reals(c1, r1);
  } else {
    a = sums.Integers(c0, r0), b = sums.Integers(c1, r0), c = sums.Integers(c0, r1),
    d = sums.Integers(c1, r1);
  }
  // The whole prefix at d, less the part left of the box and the part above it, plus the corner
  // that was subtracted twice. Wrapped entries still give the right answer as long as the true sum
  // is below 2^32: 5 - 4294967290 is 11 in 32 bits.
  for (int k = 0; k < 4; ++k) out[k] = static_cast<T>(d[k] - b[k] - c[k] + a[k]);
  return true;
}

// An axis's weights as at most three runs: the first pixel, the whole pixels between, the last.
struct Run {
  // Pixels [begin, end) along one axis, each with the same weight.
  std::int64_t begin, end, weight;
};
// Needs at least one weight. Only the end pixels can be partly covered or carry the overhang, so
// those between weigh exactly kOne. Five pixels give runs of 1, 3 and 1; two give two runs, one
// gives one.
int RunsOf(const AxisWeights& axis, Run (&runs)[3]) {
  const std::int64_t n = static_cast<std::int64_t>(axis.size());
  int k = 0;
  runs[k++] = Run{axis.first, axis.first + 1, axis.weight(0)};
  if (n > 2) runs[k++] = Run{axis.first + 1, axis.first + n - 1, kOne};
  if (n > 1) runs[k++] = Run{axis.first + n - 1, axis.first + n, axis.weight(axis.size() - 1)};
  return k;
}

// The sample from the table, or false when the table cannot give it exactly as the direct sum
// would (a box too large for the table's sums, or for exact weighted integers).
template <typename Pixel>
bool SampleFromSums(const BoxSums& sums, std::int64_t x_lo, std::int64_t x_hi, std::int64_t y_lo,
                    std::int64_t y_hi, bool whole_inside, Pixel* out) {
  using Value = typename Channels<Pixel>::Value;
  constexpr bool kInteger = Channels<Pixel>::kInteger;
  // The most pixels whose true sum stays below 2^32 in every channel.
  constexpr std::int64_t kMaxPixels =
      kInteger ? static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max() /
                                           Channels<Pixel>::kMax)
               : std::numeric_limits<std::int64_t>::max();
  if (whole_inside) {
    const std::int64_t x0 = x_lo / kOne, x1 = x_hi / kOne, y0 = y_lo / kOne, y1 = y_hi / kOne;
    const std::int64_t pixels = (x1 - x0) * (y1 - y0);
    // Small boxes are left to the direct sum. Above kMaxPixels, which is 65537 for 16-bit and
    // 16843009 for 8-bit channels, a difference of 32-bit table entries could have lost a carry.
    if (pixels < kMinSummedPixels || pixels > kMaxPixels) return false;
    if constexpr (kInteger) {
      std::uint32_t s[4];
      if (!RectSum(sums, x0, y0, x1, y1, s)) return false;
      // As the direct mean: in 32 bits while the sums and the rounding half fit.
      constexpr std::int64_t kMaxCount32 =
          std::numeric_limits<std::uint32_t>::max() /
              (static_cast<std::int64_t>(Channels<Pixel>::kMax) + 1) -
          1;
      if (pixels <= kMaxCount32) {
        // (sum + n / 2) / n by a multiplication with 1 / n and a correction of the quotient:
        // exact, and several times quicker than four divisions.
        thread_local std::int64_t cached = 0;
        // Samples with the same pixel count reuse the reciprocal. The starting 0 in cached never
        // matches, since a box holds at least one pixel. Both variables are plain numbers without
        // destructors, so they are free of the teardown trouble described at AxisWeights.
        thread_local double inverse = 0;
        if (pixels != cached) {
          cached = pixels;
          inverse = 1.0 / static_cast<double>(pixels);
        }
        const std::int64_t half = pixels / 2;
        Value v[4];
        for (int k = 0; k < 4; ++k) {
          const std::int64_t a = static_cast<std::int64_t>(s[k]) + half;
          std::int64_t q = static_cast<std::int64_t>(static_cast<double>(a) * inverse);
          const std::int64_t r = a - q * pixels;
          // The product with the rounded reciprocal can land one off, and the remainder shows
          // which way. With 100 pixels and a sum of 250, a is 300; if q came out as 2, r would be
          // 100, not below pixels, and q becomes 3.
          q += r < 0 ? -1 : r >= pixels ? 1 : 0;
          v[k] = static_cast<Value>(q);
        }
        *out = Pixel{v[0], v[1], v[2], v[3]};
      } else {
        // Between the two limits, for example 65535 to 65537 pixels of 16 bits, the sum fits 32
        // bits but the sum plus half may not, so the division is done in 64.
        Accumulator<Pixel, std::uint64_t> sum;
        sum.a = s[0], sum.r = s[1], sum.g = s[2], sum.b = s[3];
        Store(sum, static_cast<std::uint64_t>(pixels), out);
      }
    } else {
      double s[4];
      if (!RectSum(sums, x0, y0, x1, y1, s)) return false;
      Accumulator<Pixel, double> sum;
      sum.a = s[0], sum.r = s[1], sum.g = s[2], sum.b = s[3];
      Store(sum, static_cast<double>(pixels), out);
    }
    return true;
  }
  AxisWeights xs, ys;
  WeighAxis(x_lo, x_hi, sums.width(), &xs);
  WeighAxis(y_lo, y_hi, sums.height(), &ys);
  // Counts the world's pixels the box touches, not its area: overhang adds weight to edge pixels
  // but no pixels to the table's sums.
  const std::int64_t pixels = static_cast<std::int64_t>(xs.size() * ys.size());
  if (pixels < kMinSummedPixels || pixels > kMaxPixels) return false;
  const auto wx_total = static_cast<std::uint64_t>(xs.total);
  const auto wy_total = static_cast<std::uint64_t>(ys.total);
  Run rx[3], ry[3];
  const int nx = RunsOf(xs, rx), ny = RunsOf(ys, ry);
  // All run ends are checked before any summing. The RectSum calls below use only these corners,
  // so they cannot fail and leave s unset, and their results can be ignored.
  for (int i = 0; i < nx; ++i) {
    if (sums.Column(rx[i].begin) < 0 || sums.Column(rx[i].end) < 0) return false;
  }
  for (int j = 0; j < ny; ++j) {
    if (sums.Row(ry[j].begin) < 0 || sums.Row(ry[j].end) < 0) return false;
  }
  if constexpr (kInteger) {
    const double bound = static_cast<double>(wx_total) * static_cast<double>(wy_total) *
                         (Channels<Pixel>::kMax + 1.0);
    // The same limit as in WeightedMean, which then handles the box in double.
    if (bound >= 0x1p63) return false;
    Accumulator<Pixel, std::uint64_t> sum;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        std::uint32_t s[4];
        (void)RectSum(sums, rx[i].begin, ry[j].begin, rx[i].end, ry[j].end, s);
        // At most nine rectangles replace the loop over the pixels. Each has one weight
        // throughout, so its channel sums are multiplied just once.
        const auto w =
            static_cast<std::uint64_t>(rx[i].weight) * static_cast<std::uint64_t>(ry[j].weight);
        sum.a += w * s[0], sum.r += w * s[1], sum.g += w * s[2], sum.b += w * s[3];
      }
    }
    Store(sum, wx_total * wy_total, out);
  } else {
    double total_sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        double s[4];
        (void)RectSum(sums, rx[i].begin, ry[j].begin, rx[i].end, ry[j].end, s);
        const double w = static_cast<double>(rx[i].weight) * static_cast<double>(ry[j].weight);
        for (int k = 0; k < 4; ++k) total_sum[k] += w * s[k];
      }
    }
    const double total = static_cast<double>(wx_total) * static_cast<double>(wy_total);
    *out =
        Pixel{static_cast<Value>(total_sum[0] / total), static_cast<Value>(total_sum[1] / total),
              static_cast<Value>(total_sum[2] / total), static_cast<Value>(total_sum[3] / total)};
  }
  return true;
}

// Negative radii count as zero, and a zero radius still covers one pixel's width. The world must
// have at least one pixel in each direction.
template <typename Pixel>
void Sample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
            PF_Fixed x_radius, PF_Fixed y_radius, Pixel* out) {
  const std::int64_t rx = std::max<PF_Fixed>(x_radius, 0);
  const std::int64_t ry = std::max<PF_Fixed>(y_radius, 0);
  // Shifted by half a pixel, pixel i covers [i, i + 1) and the box is [x - rx, x + rx + 1).
  const std::int64_t x_lo = std::int64_t{x} - rx;
  // Widened to 64 bits before adding, as centre, radius and one pixel together can exceed a
  // PF_Fixed. For x = 2.0 and a radius of 1.0 the box is [1.0, 4.0), that is pixels 1, 2 and 3
  // around pixel 2.
  const std::int64_t x_hi = std::int64_t{x} + rx + kOne;
  const std::int64_t y_lo = std::int64_t{y} - ry;
  const std::int64_t y_hi = std::int64_t{y} + ry + kOne;
  const std::int64_t width = world.width;
  const std::int64_t height = world.height;
  // The OR keeps a fraction bit set in any of the four edges, so one mask tests them all, negative
  // edges included.
  const bool whole_pixels = ((x_lo | x_hi | y_lo | y_hi) & (kOne - 1)) == 0;
  const bool whole_inside =
      whole_pixels && x_lo >= 0 && y_lo >= 0 && x_hi <= width * kOne && y_hi <= height * kOne;
  // A table is matched by buffer address, depth and size, not by content. One built before the
  // pixels were changed in place would still be accepted and give the old sums.
  if (sums != nullptr && sums->source() == world.data && sums->depth() == DepthOfPixel<Pixel>() &&
      sums->width() == width && sums->height() == height &&
      SampleFromSums(*sums, x_lo, x_hi, y_lo, y_hi, whole_inside, out)) {
    return;
  }
  if (whole_inside) {
    MeanOfBlock(world, x_lo / kOne, y_lo / kOne, x_hi / kOne, y_hi / kOne, out);
    return;
  }
  AxisWeights xs, ys;
  WeighAxis(x_lo, x_hi, width, &xs);
  WeighAxis(y_lo, y_hi, height, &ys);
  WeightedMean(world, xs, ys, out);
}

}  // namespace

// Fills table with the sums of all pixels above and left of each lattice point, four channels per
// entry. Expects it zeroed: row 0 and column 0 are never given a sum, as nothing lies before them.
template <typename Pixel, typename T>
void BoxSums::Build(const PF_EffectWorld& world, T* table) const {
  // Column sums so far at each lattice column: the running total of every row's prefix there.
  std::vector<T> columns(static_cast<std::size_t>(columns_) * 4, T{0});
  std::int64_t row = 1;
  for (std::int64_t y = 0; y < height_; ++y) {
    const Pixel* p = headless::Row<Pixel>(world, y);
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, std::uint32_t>) {
      __m128i run = _mm_setzero_si128();
      std::int64_t x = 0;
      for (std::int64_t c = 1; c < columns_; ++c) {
        // The last column always stands at the world's right edge, even when the width is no
        // multiple of the stride. For width 10 and stride 4 the columns stand at 0, 4, 8 and 10.
        const std::int64_t until = c == columns_ - 1 ? width_ : c * stride_;
        run = AddPixels(p, x, until, run);
        x = until;
        auto* column = reinterpret_cast<__m128i*>(&columns[static_cast<std::size_t>(c) * 4]);
        // run is not reset between columns, so it holds the row's prefix up to this one. The
        // unaligned load and store place no demand on the vector's storage.
        _mm_storeu_si128(column, _mm_add_epi32(_mm_loadu_si128(column), run));
      }
    } else
#endif
    {
      T run[4] = {0, 0, 0, 0};
      std::int64_t x = 0;
      for (std::int64_t c = 1; c < columns_; ++c) {
        const std::int64_t until = c == columns_ - 1 ? width_ : c * stride_;
        for (; x < until; ++x) {
          // Integer tables wrap modulo 2^32 on purpose: differences of wrapped sums are exact.
          run[0] += static_cast<T>(p[x].alpha);
          run[1] += static_cast<T>(p[x].red);
          run[2] += static_cast<T>(p[x].green);
          run[3] += static_cast<T>(p[x].blue);
        }
        T* column = &columns[static_cast<std::size_t>(c) * 4];
        for (int k = 0; k < 4; ++k) column[k] += run[k];
      }
    }
    // Every row is added to columns, but only lattice rows and the bottom edge are stored. For
    // height 10 and stride 4 that is after y = 3, 7 and 9. A last row that is also a multiple of
    // the stride is stored once.
    if (y + 1 == height_ || (y + 1) % stride_ == 0) {
      std::copy(columns.begin(), columns.end(),
                table + static_cast<std::size_t>(row) * columns.size());
      ++row;
    }
  }
}

std::shared_ptr<const BoxSums> BoxSums::Of(const PF_EffectWorld& world, Depth depth,
                                           A_long stride) {
  // Callers must expect a null result, here and when memory runs out. Sample accepts a null table
  // and sums directly.
  if (world.data == nullptr || world.width <= 0 || world.height <= 0 || stride < 1) return nullptr;
  try {
    std::shared_ptr<BoxSums> sums(new BoxSums());
    sums->source_ = world.data;
    sums->width_ = world.width;
    sums->height_ = world.height;
    sums->stride_ = stride;
    sums->depth_ = depth;
    // One column for the zero edge, one per full stride, and one more when a remainder is left.
    // BytesFor repeats this count and must change with it.
    sums->columns_ = world.width / stride + 1 + (world.width % stride != 0 ? 1 : 0);
    sums->rows_ = world.height / stride + 1 + (world.height % stride != 0 ? 1 : 0);
    // Maps each pixel coordinate to its lattice index, or -1 between lattice lines. It has size +
    // 1 entries because a box's exclusive end may equal size; that last entry is set after the
    // loop. For size 10 and stride 4, 0, 4, 8 and 10 map to 0, 1, 2 and 3.
    const auto lattice = [stride](A_long size, std::int64_t last, std::vector<std::int32_t>* of) {
      of->assign(static_cast<std::size_t>(size) + 1, -1);
      for (A_long i = 0; i < size; i += stride)
        (*of)[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i / stride);
      of->back() = static_cast<std::int32_t>(last);
    };
    lattice(world.width, sums->columns_ - 1, &sums->column_of_);
    lattice(world.height, sums->rows_ - 1, &sums->row_of_);
    const std::size_t entries = static_cast<std::size_t>(sums->columns_ * sums->rows_ * 4);
    if (depth == Depth::kFloat) {
      sums->reals_.assign(entries, 0.0);
      sums->Build<PF_PixelFloat>(world, sums->reals_.data());
    } else {
      sums->integers_.assign(entries, 0);
      if (depth == Depth::k8) {
        sums->Build<PF_Pixel>(world, sums->integers_.data());
      } else {
        sums->Build<PF_Pixel16>(world, sums->integers_.data());
      }
    }
    return sums;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The size of the sums alone, without the two index maps. 1920 x 1080 at stride 1 in 8 bits takes
// 1921 * 1081 * 16 = 33225616 bytes, and twice that in float. A stride below 1 counts as 1 here,
// whereas Of returns null for it.
std::size_t BoxSums::BytesFor(A_long width, A_long height, Depth depth, A_long stride) {
  if (stride < 1) stride = 1;
  const std::size_t columns =
      static_cast<std::size_t>(width / stride + 1 + (width % stride != 0 ? 1 : 0));
  const std::size_t rows =
      static_cast<std::size_t>(height / stride + 1 + (height % stride != 0 ? 1 : 0));
  return columns * rows * 4 * (depth == Depth::kFloat ? sizeof(double) : sizeof(std::uint32_t));
}

// The box [x0, x1) x [y0, y1) must hold at least one pixel and lie inside the world: nothing is
// checked, and an empty box would divide by zero.
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_Pixel* out) {
  MeanOfBlock(world, x0, y0, x1, y1, out);
}
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_Pixel16* out) {
  MeanOfBlock(world, x0, y0, x1, y1, out);
}
void BlockMean(const PF_EffectWorld& world, A_long x0, A_long y0, A_long x1, A_long y1,
               PF_PixelFloat* out) {
  MeanOfBlock(world, x0, y0, x1, y1, out);
}

// These three overloads work without a table, so each call reads every pixel under the box.
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel* out) {
  Sample(world, nullptr, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel16* out) {
  Sample(world, nullptr, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_PixelFloat* out) {
  Sample(world, nullptr, x, y, x_radius, y_radius, out);
}
// These three may pass a null or unsuitable table; the sample is then summed directly from the
// world, which must therefore stay readable.
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_Pixel* out) {
  Sample(world, sums, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_Pixel16* out) {
  Sample(world, sums, x, y, x_radius, y_radius, out);
}
void AreaSample(const PF_EffectWorld& world, const BoxSums* sums, PF_Fixed x, PF_Fixed y,
                PF_Fixed x_radius, PF_Fixed y_radius, PF_PixelFloat* out) {
  Sample(world, sums, x, y, x_radius, y_radius, out);
}

}  // namespace headless
