/*
 * Shrinks a world by a whole factor, one output pixel at a time. Reduce sizes the new world with
 * ReducedSide and picks the pixel type from the depth. ReduceInto then sums each block of the full
 * picture in double precision, so rounding happens once, when Store turns the result into a
 * channel value.
 */
#include "cli/effect/downsample.h"

#include <algorithm>
#include <cmath>

#include "cli/base/channel_scale.h"

namespace cli {
namespace {

template <typename Pixel>
double MaxOf();
template <>
double MaxOf<PF_Pixel>() {
  return 255.0;
}
template <>
double MaxOf<PF_Pixel16>() {
  return kMax16;
}
template <>
double MaxOf<PF_PixelFloat>() {
  return 1.0;
}

// Integer channels are clamped to 0..max and rounded to nearest, while float channels pass through
// unclamped, so values above 1 survive.
template <typename Channel>
Channel Store(double v, double max) {
  if constexpr (std::is_floating_point_v<Channel>) {
    (void)max;
    return static_cast<Channel>(v);
  } else {
    return static_cast<Channel>(std::lround(std::clamp(v, 0.0, max)));
  }
}

template <typename Pixel>
void ReduceInto(const headless::OwnedWorld& full, int factor, headless::OwnedWorld& out) {
  using Channel = decltype(Pixel{}.alpha);
  const double max = MaxOf<Pixel>();
  const A_long width = full.shape().width, height = full.shape().height;
  for (A_long oy = 0; oy < out.shape().height; ++oy) {
    // The last block stops at the picture's edge: 5 rows at factor 2 give rows 0-1, 2-3 and 4
    // alone.
    const A_long y0 = oy * factor, y1 = std::min<A_long>(y0 + factor, height);
    Pixel* dst = out.At<Pixel>(0, oy);
    for (A_long ox = 0; ox < out.shape().width; ++ox) {
      const A_long x0 = ox * factor, x1 = std::min<A_long>(x0 + factor, width);
      double a = 0, r = 0, g = 0, b = 0;
      for (A_long y = y0; y < y1; ++y) {
        const Pixel* src = full.At<Pixel>(x0, y);
        for (A_long x = x0; x < x1; ++x, ++src) {
          const double w = src->alpha;
          a += w;
          r += w * src->red;
          g += w * src->green;
          b += w * src->blue;
        }
      }
      // Alpha is divided by the pixels really in the block, so partial edge blocks do not fade.
      // Colour is divided by the alpha sum: red 200 at alpha 255 beside a transparent pixel gives
      // alpha 128 and red still 200. A wholly transparent block has no alpha to divide by and gets
      // zero colour.
      const double n = static_cast<double>((y1 - y0) * (x1 - x0));
      Pixel& p = dst[ox];
      p.alpha = Store<Channel>(a / n, max);
      p.red = a > 0 ? Store<Channel>(r / a, max) : Channel{};
      p.green = a > 0 ? Store<Channel>(g / a, max) : Channel{};
      p.blue = a > 0 ? Store<Channel>(b / a, max) : Channel{};
    }
  }
}

}  // namespace

A_long ReducedSide(A_long side, int factor) {
  return factor <= 1 ? side : (side + factor - 1) / factor;
}

std::unique_ptr<headless::OwnedWorld> Reduce(const headless::OwnedWorld& full, int factor) {
  const headless::WorldShape& shape = full.shape();
  auto out = std::make_unique<headless::OwnedWorld>(headless::WorldShape{
      ReducedSide(shape.width, factor), ReducedSide(shape.height, factor), shape.depth});
  switch (shape.depth) {
    case headless::Depth::k8: ReduceInto<PF_Pixel>(full, factor, *out); break;
    case headless::Depth::k16: ReduceInto<PF_Pixel16>(full, factor, *out); break;
    case headless::Depth::kFloat: ReduceInto<PF_PixelFloat>(full, factor, *out); break;
  }
  return out;
}

}  // namespace cli
