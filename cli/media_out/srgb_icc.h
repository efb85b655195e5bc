// An ICC profile of sRGB, for the outputs whose format says its colour space that way (JPEG,
// WebP). Made once by Little CMS 2.14 (cmsCreate_sRGBProfile, saved as ICC 4.4 with the
// description "sRGB"): BT.709 primaries, D65 white adapted to the D50 connection space, and the
// sRGB curve as a parametric curve, in 568 bytes. Kept as bytes so that every file carries the
// same profile, its creation date included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

extern const std::uint8_t kSrgbIccProfile[];
extern const std::size_t kSrgbIccProfileSize;

}  // namespace cli
