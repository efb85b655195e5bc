// A glyph FreeType drew, laid into a line's text mask: grey coverage as ink, colour glyphs
// (emoji) into the mask's colour plane, a fixed-size bitmap scaled to the line's size.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "cli/dressing/font.h"

namespace cli {

// bitmap with its top-left pixel at (left, top) of mask; where glyphs overlap the most ink wins.
void DrawGlyph(const FT_Bitmap& bitmap, int left, int top, TextMask* mask);

// bitmap scaled by scale (an area average), placed as a glyph of origin (origin_x, baseline)
// whose bitmap starts bitmap_left right of and bitmap_top above the origin, in its own pixels.
void DrawScaledGlyph(const FT_Bitmap& bitmap, double scale, int origin_x, int baseline,
                     int bitmap_left, int bitmap_top, TextMask* mask);

}  // namespace cli
