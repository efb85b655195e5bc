/*
 * Re-encodes a whole world from one pixel depth to another by taking each channel through a double
 * in 0..1 and back. InDepth picks the source pixel type at run time and ConvertFrom the
 * destination type; ConvertPixels then walks the rows with both types fixed at compile time. To16
 * and ToFloat use the same per-pixel Convert, so single colours and whole worlds round alike.
 */
#include "headless/world_convert.h"

#include <algorithm>
#include <cmath>

namespace headless {
namespace {

// Every channel through its value in 0..1, in double so that the integer results are the exact
// ones rounded to nearest.
double Unit(A_u_char v) { return static_cast<double>(v) / kMaxChannel8; }
double Unit(A_u_short v) { return static_cast<double>(v) / kMaxChannel16; }
// Not clamped: a float of 1.7 stays 1.7 in a float result and is cut to 1.0 only by the integer
// FromUnit versions.
double Unit(float v) { return v; }

template <typename Value>
Value FromUnit(double v);
template <>
A_u_char FromUnit<A_u_char>(double v) {
  // Clamping comes first so that out-of-range floats cannot wrap in the cast. A 16-bit 16384 is
  // 0.5, times 255 is 127.5, and lround takes it to 128.
  return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0, 1.0) * kMaxChannel8));
}
template <>
A_u_short FromUnit<A_u_short>(double v) {
  // An 8-bit 128 gives 128 / 255 * 32768 = 16448.25, stored as 16448.
  return static_cast<A_u_short>(std::lround(std::clamp(v, 0.0, 1.0) * kMaxChannel16));
}
template <>
float FromUnit<float>(double v) {
  return static_cast<float>(v);
}

template <typename To, typename From>
To Convert(const From& p) {
  using Value = decltype(To::alpha);
  // The braces fill members in declaration order, so this list must follow the pixel types' alpha,
  // red, green, blue layout.
  return To{FromUnit<Value>(Unit(p.alpha)), FromUnit<Value>(Unit(p.red)),
            FromUnit<Value>(Unit(p.green)), FromUnit<Value>(Unit(p.blue))};
}

template <typename To, typename From>
void ConvertPixels(const OwnedWorld& from, OwnedWorld& to) {
  for (A_long y = 0; y < from.shape().height; ++y) {
    // Row starts are looked up afresh because padding or a negative rowbytes means the next row
    // need not follow the last pixel.
    const From* src = from.At<From>(0, y);
    To* dst = to.At<To>(0, y);
    for (A_long x = 0; x < from.shape().width; ++x) dst[x] = Convert<To>(src[x]);
  }
}

template <typename From>
void ConvertFrom(const OwnedWorld& from, OwnedWorld& to) {
  switch (to.shape().depth) {
    case Depth::k8: return ConvertPixels<PF_Pixel, From>(from, to);
    case Depth::k16: return ConvertPixels<PF_Pixel16, From>(from, to);
    case Depth::kFloat: return ConvertPixels<PF_PixelFloat, From>(from, to);
  }
}

}  // namespace

PF_Pixel16 To16(const PF_Pixel& p) { return Convert<PF_Pixel16>(p); }
PF_PixelFloat ToFloat(const PF_Pixel& p) { return Convert<PF_PixelFloat>(p); }

std::shared_ptr<const OwnedWorld> InDepth(std::shared_ptr<const OwnedWorld> world, Depth depth) {
  // Returns the same shared object, not a copy; a null world stays null.
  if (world == nullptr || world->shape().depth == depth) return world;
  // The copied shape keeps the size, row padding and row direction. Box sums and block means are
  // not passed on here.
  WorldShape shape = world->shape();
  shape.depth = depth;
  auto converted = std::make_shared<OwnedWorld>(shape);
  switch (world->shape().depth) {
    case Depth::k8: ConvertFrom<PF_Pixel>(*world, *converted); break;
    case Depth::k16: ConvertFrom<PF_Pixel16>(*world, *converted); break;
    case Depth::kFloat: ConvertFrom<PF_PixelFloat>(*world, *converted); break;
  }
  return converted;
}

}  // namespace headless
