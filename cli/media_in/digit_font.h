// A tiny bitmap font for the frame numbers of the built-in clip: the digits 0 to 9, five cells
// wide and seven high.
#pragma once

namespace cli {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;

// Whether cell (column, row) of digit's glyph is inked; false outside the glyph or for a
// character that is not a digit.
bool GlyphInk(char digit, int column, int row);

}  // namespace cli
