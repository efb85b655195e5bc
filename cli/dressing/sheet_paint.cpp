/*
 * Blends colours and text masks into a sheet of 8-bit, 16-bit or float pixels. Each public
 * function looks at the sheet's depth once and passes control to a template for that pixel type,
 * so the inner loops do not test it again. Blending works on values scaled to 0..1 with alpha kept
 * separate from colour, and the result is stored back at the sheet's own scale. Rectangles and
 * masks are clipped to the sheet before a pixel is touched, so callers may place them partly
 * outside it.
 */
#include "cli/dressing/sheet_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cli/base/channel_scale.h"

namespace cli {
namespace {

// The channel scale of each pixel type and the way a 0..1 value goes back into it.
template <typename Pixel>
struct Channels;
template <>
struct Channels<PF_Pixel> {
  static constexpr float kMax = 255.0f;
  static A_u_char Store(float v) {
    // Clamped before the cast, since a value outside the range would not fit the integer; 0.5
    // becomes 127.5 and is stored as 128.
    return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0f, 1.0f) * kMax));
  }
};
template <>
struct Channels<PF_Pixel16> {
  static constexpr float kMax = static_cast<float>(kMax16);
  static A_u_short Store(float v) {
    return static_cast<A_u_short>(std::lround(std::clamp(v, 0.0f, 1.0f) * kMax));
  }
};
template <>
struct Channels<PF_PixelFloat> {
  static constexpr float kMax = 1.0f;
  static float Store(float v) { return v; }  // float keeps values beyond 0..1
};

// Straight-alpha "over": src with opacity a over *p.
template <typename Pixel>
inline void Over(Pixel* p, const Colour& src, float a) {
  using C = Channels<Pixel>;
  // da is the opacity already there and oa the opacity afterwards. With a = 0.5 over da = 0.5, oa
  // is 0.75.
  const float da = static_cast<float>(p->alpha) / C::kMax;
  const float oa = a + da * (1.0f - a);
  // Nothing is visible here, and dividing by oa below would be a division by zero, so the pixel is
  // cleared.
  if (oa <= 0.0f) {
    p->alpha = C::Store(0.0f);
    p->red = p->green = p->blue = C::Store(0.0f);
    return;
  }
  // The share of the old colour that still shows. Dividing by oa turns the weighted sum back into
  // straight colour: with a and da both 0.5, keep is 0.25, so the new colour counts two thirds and
  // the old one third.
  const float keep = da * (1.0f - a);
  const auto mix = [&](float s, float d) { return (s * a + d / C::kMax * keep) / oa; };
  p->red = C::Store(mix(src.red, static_cast<float>(p->red)));
  p->green = C::Store(mix(src.green, static_cast<float>(p->green)));
  p->blue = C::Store(mix(src.blue, static_cast<float>(p->blue)));
  p->alpha = C::Store(oa);
}

// A rectangle wholly outside the world comes back with an end that is not past its start, so the
// pixel loops draw nothing.
PaintRect Clip(const headless::OwnedWorld& world, PaintRect r) {
  r.x0 = std::max<A_long>(r.x0, 0);
  r.y0 = std::max<A_long>(r.y0, 0);
  r.x1 = std::min<A_long>(r.x1, world.shape().width);
  r.y1 = std::min<A_long>(r.y1, world.shape().height);
  return r;
}

template <typename Pixel>
void OverRect(headless::OwnedWorld* world, const PaintRect& rect, const Colour& colour) {
  const PaintRect r = Clip(*world, rect);
  for (A_long y = r.y0; y < r.y1; ++y) {
    Pixel* p = world->At<Pixel>(r.x0, y);
    for (A_long x = r.x0; x < r.x1; ++x, ++p) Over(p, colour, colour.alpha);
  }
}

// The mask's colour glyphs (emoji) in their own colours, over the ink drawn for their coverage.
template <typename Pixel>
void OverColourGlyphs(headless::OwnedWorld* world, const TextMask& mask, A_long left, A_long top,
                      const PaintRect& r, float opacity) {
  for (A_long y = r.y0; y < r.y1; ++y) {
    Pixel* p = world->At<Pixel>(r.x0, y);
    // Starts at the mask pixel under r's left edge, which is not column 0 when clipping cut the
    // mask: with left at -3, r.x0 is 0 and reading starts at column 3.
    const std::uint8_t* rgba =
        &mask.rgba[4 * (static_cast<std::size_t>(y - top) * static_cast<std::size_t>(mask.width) +
                        static_cast<std::size_t>(r.x0 - left))];
    for (A_long x = r.x0; x < r.x1; ++x, ++p, rgba += 4) {
      // Skipping clear pixels also keeps the division by a below from dividing by zero.
      if (rgba[3] == 0) continue;
      const float a = rgba[3] / 255.0f;
      // Over expects straight colour, so the premultiplied bytes are divided by their alpha: red
      // 64 with alpha 128 becomes 0.5. The opacity is passed separately, so that emoji fade along
      // with the text.
      Over(p, Colour{rgba[0] / 255.0f / a, rgba[1] / 255.0f / a, rgba[2] / 255.0f / a, 1},
           opacity * a);
    }
  }
}

template <typename Pixel>
void OverMask(headless::OwnedWorld* world, const TextMask& mask, A_long left, A_long top,
              const Colour& colour) {
  const PaintRect r = Clip(*world, PaintRect{left, top, left + mask.width, top + mask.height});
  for (A_long y = r.y0; y < r.y1; ++y) {
    Pixel* p = world->At<Pixel>(r.x0, y);
    // Offset by the clipped part of the mask, as for the colour glyphs, so that ink and pixels
    // stay in step.
    const std::uint8_t* ink =
        &mask.coverage[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(mask.width) +
                       static_cast<std::size_t>(r.x0 - left)];
    for (A_long x = r.x0; x < r.x1; ++x, ++p, ++ink) {
      // Coverage scales the colour's own opacity: ink 128 in a colour of alpha 1 blends at about
      // 0.5.
      if (*ink != 0) Over(p, colour, colour.alpha * (*ink / 255.0f));
    }
  }
  // A line without emoji has no colour plane, and indexing the empty vector would be out of
  // bounds.
  if (!mask.rgba.empty()) OverColourGlyphs<Pixel>(world, mask, left, top, r, colour.alpha);
}

// Under: the world over colour, which is colour "over" each pixel with their roles swapped.
template <typename Pixel>
void UnderAll(headless::OwnedWorld* world, const Colour& colour) {
  using C = Channels<Pixel>;
  const A_long width = world->shape().width;
  for (A_long y = 0; y < world->shape().height; ++y) {
    Pixel* p = world->At<Pixel>(0, y);
    for (A_long x = 0; x < width; ++x, ++p) {
      const float a = static_cast<float>(p->alpha) / C::kMax;
      // An opaque pixel hides the colour completely; leaving it alone also spares it a needless
      // round trip through float.
      if (a >= 1.0f) continue;
      // The pixel is saved before colour overwrites it, then laid back on top with its own
      // opacity. A half-transparent white pixel over opaque black ends as opaque mid-grey.
      const Colour top{static_cast<float>(p->red) / C::kMax, static_cast<float>(p->green) / C::kMax,
                       static_cast<float>(p->blue) / C::kMax, a};
      p->red = C::Store(colour.red);
      p->green = C::Store(colour.green);
      p->blue = C::Store(colour.blue);
      p->alpha = C::Store(colour.alpha);
      Over(p, top, a);
    }
  }
}

template <typename Pixel>
void Copy(const headless::OwnedWorld& src, headless::OwnedWorld* dst, A_long dst_y) {
  // Counts only the visible pixels, so padding at the end of a row is not copied.
  const std::size_t bytes = static_cast<std::size_t>(src.shape().width) * sizeof(Pixel);
  for (A_long y = 0; y < src.shape().height; ++y)
    std::memcpy(dst->At<Pixel>(0, dst_y + y), src.At<Pixel>(0, y), bytes);
}

}  // namespace

// Covers just the part of rect that lies inside the world, at colour's own alpha.
void PaintOver(headless::OwnedWorld* world, const PaintRect& rect, const Colour& colour) {
  switch (world->shape().depth) {
    case headless::Depth::k8: return OverRect<PF_Pixel>(world, rect, colour);
    case headless::Depth::k16: return OverRect<PF_Pixel16>(world, rect, colour);
    case headless::Depth::kFloat: return OverRect<PF_PixelFloat>(world, rect, colour);
  }
}

void PaintMask(headless::OwnedWorld* world, const TextMask& mask, A_long x, A_long y,
               const Colour& colour) {
  switch (world->shape().depth) {
    case headless::Depth::k8: return OverMask<PF_Pixel>(world, mask, x, y, colour);
    case headless::Depth::k16: return OverMask<PF_Pixel16>(world, mask, x, y, colour);
    case headless::Depth::kFloat: return OverMask<PF_PixelFloat>(world, mask, x, y, colour);
  }
}

// Changes the whole world; where colour is opaque, the result is opaque too.
void PaintUnder(headless::OwnedWorld* world, const Colour& colour) {
  switch (world->shape().depth) {
    case headless::Depth::k8: return UnderAll<PF_Pixel>(world, colour);
    case headless::Depth::k16: return UnderAll<PF_Pixel16>(world, colour);
    case headless::Depth::kFloat: return UnderAll<PF_PixelFloat>(world, colour);
  }
}

// The pixel type comes from src alone, so dst must have the same depth, be at least as wide and
// have room for src's rows below dst_y.
void CopyRows(const headless::OwnedWorld& src, headless::OwnedWorld* dst, A_long dst_y) {
  switch (src.shape().depth) {
    case headless::Depth::k8: return Copy<PF_Pixel>(src, dst, dst_y);
    case headless::Depth::k16: return Copy<PF_Pixel16>(src, dst, dst_y);
    case headless::Depth::kFloat: return Copy<PF_PixelFloat>(src, dst, dst_y);
  }
}

}  // namespace cli
