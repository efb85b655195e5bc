// Measures of one frame that decide whether a sheet should show it: how flat it is (a black,
// white or one-colour frame) and how sharp. Both run on a reduced grid of luma block means, so
// they cost little beside producing the frame.
#pragma once

#include <vector>

#include "headless/world.h"

namespace cli {

// Luma (Rec. 709, 0 to 255) of blocks of a frame, row 0 first.
struct LumaGrid {
  int width = 0, height = 0;
  std::vector<float> luma;
  float At(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
};

// The frame reduced to at most most_side blocks across its longer side (the blocks' means of a
// sparse set of their pixels).
LumaGrid ReducedLuma(const headless::OwnedWorld& frame, int most_side = 96);

// The standard deviation of the grid's luma, 0 to 255: near 0 for a flat frame.
double LumaSpread(const LumaGrid& grid);

// The variance of the grid's Laplacian: larger for a sharper frame of the same picture.
double Sharpness(const LumaGrid& grid);

// The frame's spread and sharpness: those its maker attached (AttachMeasures, on the decoding
// workers as the frame is made), else measured now. The same numbers either way.
headless::OwnedWorld::Measures MeasuresOf(const headless::OwnedWorld& frame);
void AttachMeasures(headless::OwnedWorld& frame);

}  // namespace cli
