/*
 * Converts one row of a sheet, whichever of three depths it has, into interleaved RGBA samples of
 * 8 bits, 16 bits or float. Each entry point switches on the depth and hands Row the matching
 * pixel type and a per-sample conversion, applied to alpha just as to the colours. The caller
 * provides room for four samples a pixel.
 */
#include "cli/media_out/sheet_rows.h"

#include <cmath>

#include "cli/base/channel_scale.h"

namespace cli {
namespace {

template <typename Pixel, typename Out, typename Convert>
void Row(const headless::OwnedWorld& world, A_long y, Out* rgba, Convert convert) {
  const Pixel* in = world.At<Pixel>(0, y);
  const A_long width = world.shape().width;
  for (A_long x = 0; x < width; ++x, ++in, rgba += 4) {
    rgba[0] = convert(in->red);
    rgba[1] = convert(in->green);
    rgba[2] = convert(in->blue);
    rgba[3] = convert(in->alpha);
  }
}

std::uint8_t FloatTo255(float v) {
  // Negated so that NaN, which fails every comparison, also gives 0 and never reaches lround.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

void RowAsRgba8(const headless::OwnedWorld& world, A_long y, std::uint8_t* rgba) {
  switch (world.shape().depth) {
    case headless::Depth::k8: Row<PF_Pixel>(world, y, rgba, [](A_u_char v) { return v; }); break;
    case headless::Depth::k16:
      Row<PF_Pixel16>(world, y, rgba, [](A_u_short v) {
        // Adding half of kMax16 rounds to nearest, and the min keeps larger inputs from passing
        // 255: v = kMax16 gives exactly 255.
        return static_cast<std::uint8_t>((std::min<std::uint32_t>(v, kMax16) * 255 + kMax16 / 2) /
                                         kMax16);
      });
      break;
    case headless::Depth::kFloat: Row<PF_PixelFloat>(world, y, rgba, FloatTo255); break;
  }
}

void RowAsRgba16(const headless::OwnedWorld& world, A_long y, std::uint16_t* rgba) {
  switch (world.shape().depth) {
    case headless::Depth::k8:
      // 257 is 65535 / 255, so full scale stays full scale: 255 becomes 65535, and 128 becomes
      // 32896.
      Row<PF_Pixel>(world, y, rgba, [](A_u_char v) { return static_cast<std::uint16_t>(v * 257); });
      break;
    case headless::Depth::k16:
      Row<PF_Pixel16>(world, y, rgba, [](A_u_short v) { return HostTo65535(v); });
      break;
    case headless::Depth::kFloat: Row<PF_PixelFloat>(world, y, rgba, FloatTo65535); break;
  }
}

void RowAsRgbaFloat(const headless::OwnedWorld& world, A_long y, float* rgba) {
  switch (world.shape().depth) {
    case headless::Depth::k8:
      Row<PF_Pixel>(world, y, rgba, [](A_u_char v) { return v / 255.0f; });
      break;
    case headless::Depth::k16:
      Row<PF_Pixel16>(world, y, rgba, [](A_u_short v) { return v / static_cast<float>(kMax16); });
      break;
    case headless::Depth::kFloat:
      // No clamp here: negative values and those above 1 reach the caller unchanged.
      Row<PF_PixelFloat>(world, y, rgba, [](float v) { return v; });
      break;
  }
}

}  // namespace cli
