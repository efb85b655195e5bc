// The chromaticities attribute of an OpenEXR file: the primaries and white point its RGB is
// in. A file without it is taken as BT.709 (sRGB's primaries); the sheets say so all the same.
#pragma once

#include <cstdint>
#include <vector>

namespace cli {

struct Chromaticities {
  float red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
};

inline constexpr Chromaticities kBt709Chromaticities{0.640f, 0.330f, 0.300f,  0.600f,
                                                     0.150f, 0.060f, 0.3127f, 0.3290f};
inline constexpr Chromaticities kBt2020Chromaticities{0.708f, 0.292f, 0.170f,  0.797f,
                                                      0.131f, 0.046f, 0.3127f, 0.3290f};

// Adds the attribute to the header of a single-part scanline EXR file held whole in exr: the
// attribute goes in before the header's end, and each entry of the line offset table after it
// moves by its length. False, and exr unchanged, when exr is not such a file.
bool AddChromaticities(const Chromaticities& chromaticities, std::vector<std::uint8_t>* exr);

}  // namespace cli
