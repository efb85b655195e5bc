/*
 * Finds a caption by its colours and reads its digits by comparing them with the font that drew
 * them. The panel's bounding box gives the size of a font cell and the number of glyphs; then the
 * centre of each font cell is sampled and the best matching digit wins. A sheet or world must
 * first become a Picture of 0 to 1 floats, which PictureOf does for worlds.
 */
#include "tests/cli/support/frame_number.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/media_in/digit_font.h"
#include "cli/media_out/sheet_rows.h"

namespace cli_test {
namespace {

// The caption's panel and ink colours, 0 to 255.
bool Near(const double* p, double r, double g, double b, double tolerance) {
  return std::fabs(p[0] * 255 - r) < tolerance && std::fabs(p[1] * 255 - g) < tolerance &&
         std::fabs(p[2] * 255 - b) < tolerance;
}
bool IsPanel(const double* p) { return Near(p, 20, 20, 26, 8); }
// Ink may be off by nearly 60, against 8 for the panel, so text blended by scaling still counts.
bool IsInk(const double* p) { return Near(p, 255, 242, 77, 60); }

}  // namespace

int ReadFrameNumber(const Picture& picture, int x0, int y0, int x1, int y1) {
  // The panel: the bounding box of panel-coloured pixels, ignoring the strip along the bottom.
  const int strip = std::max(1, (y1 - y0) / 24) + 1;
  // Starts inside out; with no panel pixel the width stays negative and the size check returns -1.
  int left = x1, top = y1, right = x0, bottom = y0;
  for (int y = y0; y < y1 - strip; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!IsPanel(picture.At(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right - left < 7 || bottom - top < 9) return -1;
  const double cell = (bottom - top) / 9.0;  // seven glyph rows and a margin above and below
  // A panel is 1 + glyphs * (kGlyphColumns + 1) cells wide, solved here for glyphs.
  const int glyphs =
      static_cast<int>(std::lround(((right - left) / cell - 1) / (cli::kGlyphColumns + 1)));
  if (glyphs < 1 || glyphs > 6) return -1;
  int number = 0;
  for (int g = 0; g < glyphs; ++g) {
    int best = -1, best_matches = -1;
    for (char d = '0'; d <= '9'; ++d) {
      int matches = 0;
      for (int row = 0; row < cli::kGlyphRows; ++row) {
        for (int column = 0; column < cli::kGlyphColumns; ++column) {
          const int x =
              left + static_cast<int>((1 + g * (cli::kGlyphColumns + 1) + column + 0.5) * cell);
          const int y = top + static_cast<int>((1 + row + 0.5) * cell);
          if (IsInk(picture.At(x, y)) == cli::GlyphInk(d, column, row)) ++matches;
        }
      }
      // On a tie the lower digit stays.
      if (matches > best_matches) {
        best_matches = matches;
        best = d - '0';
      }
    }
    // Up to two wrong cells are forgiven; one unreadable glyph rejects the whole number.
    if (best_matches < cli::kGlyphColumns * cli::kGlyphRows - 2) return -1;
    number = number * 10 + best;
  }
  return number;
}

Picture PictureOf(const headless::OwnedWorld& world) {
  Picture p;
  p.width = world.shape().width;
  p.height = world.shape().height;
  p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
  std::vector<float> row(static_cast<std::size_t>(p.width) * 4);
  for (int y = 0; y < p.height; ++y) {
    cli::RowAsRgbaFloat(world, y, row.data());
    std::copy(row.begin(), row.end(),
              p.rgba.begin() + static_cast<std::ptrdiff_t>(y) * p.width * 4);
  }
  return p;
}

}  // namespace cli_test
