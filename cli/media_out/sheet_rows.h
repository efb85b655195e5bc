// Rows of a rendered sheet in the channel order and scale files want: RGBA, straight alpha,
// 8-bit, 16-bit full range or float.
#pragma once

#include <cstdint>

#include "headless/world.h"

namespace cli {

// Each writes width * 4 values for row y (top row 0); float values beyond 0..1 are clipped in
// the integer forms.
void RowAsRgba8(const headless::OwnedWorld& world, A_long y, std::uint8_t* rgba);
void RowAsRgba16(const headless::OwnedWorld& world, A_long y, std::uint16_t* rgba);
void RowAsRgbaFloat(const headless::OwnedWorld& world, A_long y, float* rgba);

}  // namespace cli
