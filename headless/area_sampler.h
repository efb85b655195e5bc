// The host's area (box) filter, shared by the three sampling suites and free of any host state.
//
// Pixel i of a world covers [i - 0.5, i + 0.5). A sample at the 16.16 point (x, y) with radii
// (rx, ry) averages the box [x - rx - 0.5, x + rx + 0.5) x [y - ry - 0.5, y + ry + 0.5): each
// source pixel is weighted by the area it shares with the box, and the box's parts outside the
// world count as the nearest edge pixel (edge replication). 8- and 16-bit channels are rounded to
// nearest (halves up); float channels are the weighted mean itself. A negative radius counts as
// 0. The world must hold at least one pixel.
#pragma once

#include "hostapi/host_api.h"

namespace headless {

void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel* out);
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_Pixel16* out);
void AreaSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                PF_Fixed y_radius, PF_PixelFloat* out);

}  // namespace headless
