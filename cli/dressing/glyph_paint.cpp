/*
 * Lays glyph bitmaps from FreeType into a line's text mask. A grey glyph drawn at its own size
 * goes straight from FreeType's rows to the coverage; other glyphs are first unpacked into a
 * common pixel form, area-averaged if they need scaling, and then placed. Ink and colour end up in
 * separate planes of the mask, and the colour plane is created when the first colour glyph
 * arrives. The mask's width, height and coverage must therefore be set before a glyph is drawn.
 * Pixels that fall outside the mask are dropped.
 */
#include "cli/dressing/glyph_paint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cli {
namespace {

// A glyph's pixels as coverage plus, for colour glyphs, premultiplied RGBA.
struct GlyphPixels {
  int width = 0, height = 0;
  bool colour = false;
  std::vector<std::uint8_t> alpha;
  std::vector<std::uint8_t> rgba;
};

// Unpacks grey, one-bit and BGRA bitmaps; a bitmap in another pixel mode keeps its size but comes
// out with no ink.
GlyphPixels PixelsOf(const FT_Bitmap& bitmap) {
  GlyphPixels out;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
  out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  if (out.colour) out.rgba.assign(out.alpha.size() * 4, 0);
  for (int y = 0; y < out.height; ++y) {
    // Rows are pitch bytes apart, which can be more than the pixels take, so width cannot be used
    // to step between them.
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < out.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                             static_cast<std::size_t>(x);
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        out.alpha[at] = row[x];
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Eight pixels share a byte, the leftmost in the highest bit: x = 10 reads byte 1 shifted
        // right by 5.
        out.alpha[at] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      } else if (out.colour) {
        const unsigned char* bgra = row + 4 * x;
        // FreeType stores blue first and has already multiplied the colours by alpha, so the bytes
        // are reordered but not changed.
        out.rgba[4 * at] = bgra[2];
        out.rgba[4 * at + 1] = bgra[1];
        out.rgba[4 * at + 2] = bgra[0];
        out.rgba[4 * at + 3] = bgra[3];
        // Kept in alpha too, so that Place can compare opacities in the same way for each source.
        out.alpha[at] = bgra[3];
      }
    }
  }
  return out;
}

// The area average of source over the box of destination pixel (x, y) at scale.
GlyphPixels Scaled(const GlyphPixels& source, double scale) {
  GlyphPixels out;
  out.colour = source.colour;
  // At least one pixel each way, so that a small glyph does not vanish: 136 pixels at 0.125 give
  // 17, and 3 at 0.125 give 1 rather than 0.
  out.width = std::max(1, static_cast<int>(std::lround(source.width * scale)));
  out.height = std::max(1, static_cast<int>(std::lround(source.height * scale)));
  out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  if (out.colour) out.rgba.assign(out.alpha.size() * 4, 0);
  // Colour is averaged in its premultiplied form, so that transparent pixels add nothing to the
  // colour of an edge.
  const int channels = out.colour ? 4 : 1;
  const std::vector<std::uint8_t>& from = out.colour ? source.rgba : source.alpha;
  std::vector<std::uint8_t>& to = out.colour ? out.rgba : out.alpha;
  for (int y = 0; y < out.height; ++y) {
    // Destination row y covers source rows y0 up to but not including y1: at scale 0.25, row 2
    // averages rows 8 to 11. When enlarging, the box would be empty, so it is held to one row: at
    // scale 2, row 3 reads row 1.
    const int y0 = std::min(source.height - 1, static_cast<int>(y / scale));
    const int y1 = std::max(y0 + 1, std::min(source.height, static_cast<int>((y + 1) / scale)));
    for (int x = 0; x < out.width; ++x) {
      const int x0 = std::min(source.width - 1, static_cast<int>(x / scale));
      const int x1 = std::max(x0 + 1, std::min(source.width, static_cast<int>((x + 1) / scale)));
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                             static_cast<std::size_t>(x);
      for (int c = 0; c < channels; ++c) {
        long sum = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx)
            sum += from[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.width) +
                         static_cast<std::size_t>(sx)) *
                            static_cast<std::size_t>(channels) +
                        static_cast<std::size_t>(c)];
        }
        const long n = static_cast<long>(y1 - y0) * (x1 - x0);
        // Adding n / 2 rounds to the nearest value instead of down: a sum of 10 over 4 pixels
        // gives 3.
        to[at * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>((sum + n / 2) / n);
      }
      if (out.colour) out.alpha[at] = out.rgba[4 * at + 3];
    }
  }
  return out;
}

void Place(const GlyphPixels& glyph, int left, int top, TextMask* mask) {
  // Sized from the coverage, so both planes share one pixel index, and all zero, so that the first
  // colour glyph wins wherever it lands.
  if (glyph.colour && mask->rgba.empty()) mask->rgba.assign(mask->coverage.size() * 4, 0);
  for (int row = 0; row < glyph.height; ++row) {
    const int y = top + row;
    if (y < 0 || y >= mask->height) continue;
    for (int col = 0; col < glyph.width; ++col) {
      const int x = left + col;
      if (x < 0 || x >= mask->width) continue;
      const std::size_t src =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width) +
          static_cast<std::size_t>(col);
      const std::size_t dst = static_cast<std::size_t>(y) * static_cast<std::size_t>(mask->width) +
                              static_cast<std::size_t>(x);
      if (!glyph.colour) {
        mask->coverage[dst] = std::max(mask->coverage[dst], glyph.alpha[src]);
      } else if (glyph.alpha[src] >= mask->rgba[4 * dst + 3]) {
        // The four bytes move together, because premultiplied colour is only right beside its own
        // alpha; at equal opacity the later glyph wins.
        std::copy_n(&glyph.rgba[4 * src], 4, &mask->rgba[4 * dst]);
      }
    }
  }
}

}  // namespace

void DrawGlyph(const FT_Bitmap& bitmap, int left, int top, TextMask* mask) {
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
    // The common case, straight from FreeType's rows.
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
      const int y = top + row;
      if (y < 0 || y >= mask->height) continue;
      const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
        const int x = left + col;
        if (x < 0 || x >= mask->width) continue;
        std::uint8_t& dst =
            mask->coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask->width) +
                           static_cast<std::size_t>(x)];
        dst = std::max(dst, src[col]);
      }
    }
    return;
  }
  Place(PixelsOf(bitmap), left, top, mask);
}

void DrawScaledGlyph(const FT_Bitmap& bitmap, double scale, int origin_x, int baseline,
                     int bitmap_left, int bitmap_top, TextMask* mask) {
  // A glyph without pixels, such as a space, must stop here: Scaled would make it one pixel wide
  // and high and read a source pixel that does not exist.
  if (bitmap.width == 0 || bitmap.rows == 0) return;
  const GlyphPixels scaled = Scaled(PixelsOf(bitmap), scale);
  // bitmap_top counts upwards from the baseline while mask rows count downwards, hence the
  // subtraction: baseline 30, bitmap_top 100 and scale 0.2 put the top row at 10.
  Place(scaled, origin_x + static_cast<int>(std::lround(bitmap_left * scale)),
        baseline - static_cast<int>(std::lround(bitmap_top * scale)), mask);
}

}  // namespace cli
