// Channel scales of the host's worlds: 8-bit 0..255, 16-bit 0..32768 (the host's 16-bit
// projects keep one spare bit so that 1.0 is exact), float 0.0..1.0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cli {

inline constexpr std::uint32_t kMax16 = 32768;

// Full-range 16-bit (files, FFmpeg) to the host's 16-bit scale, rounding to nearest: x / 65535
// for x = v * 32768 + 32767, worked out as (x + x / 65536 + 1) / 65536, which is exact for every
// 16-bit v (x below 2^31) and, with no division, vectorises in a pixel loop.
inline std::uint16_t HostFrom65535(std::uint16_t v) {
  const std::uint32_t x = static_cast<std::uint32_t>(v) * kMax16 + 32767;
  return static_cast<std::uint16_t>((x + (x >> 16) + 1) >> 16);
}
inline std::uint16_t HostTo65535(std::uint32_t v) {
  return static_cast<std::uint16_t>((std::min(v, kMax16) * 65535 + kMax16 / 2) / kMax16);
}
// Float to 16-bit full range, clipped to 0..1 (a NaN counts as 0).
inline std::uint16_t FloatTo65535(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
}

}  // namespace cli
