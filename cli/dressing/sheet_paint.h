// Painting on a host world at its own depth: a colour laid over a rectangle, a text mask laid
// over at a place, the whole world laid over a colour. Colours are straight RGBA, 0 to 1.
#pragma once

#include "cli/dressing/decoration_settings.h"
#include "cli/dressing/font.h"
#include "headless/world.h"

namespace cli {

struct PaintRect {
  A_long x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open, clipped to the world when painted
};

// colour over every pixel of rect.
void PaintOver(headless::OwnedWorld* world, const PaintRect& rect, const Colour& colour);
// colour, with the mask's coverage as extra opacity, over the pixels from (x, y) on.
void PaintMask(headless::OwnedWorld* world, const TextMask& mask, A_long x, A_long y,
               const Colour& colour);
// Every pixel laid over colour: transparent parts take it, opaque ones stay.
void PaintUnder(headless::OwnedWorld* world, const Colour& colour);
// src's pixels into dst from row dst_y on (same width and depth).
void CopyRows(const headless::OwnedWorld& src, headless::OwnedWorld* dst, A_long dst_y);

}  // namespace cli
