// Text in DejaVu Sans through FreeType, as coverage masks the renderer lays over a sheet:
// shaped by HarfBuzz (Arabic joined, marks placed), ordered by the bidi algorithm (Hebrew and
// Arabic right to left), characters the font lacks taken from fonts fontconfig finds for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/status.h"

namespace cli {

// One line of text: 0 (no ink) to 255 (full ink) per pixel, row 0 at the top of the line.
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
  // Colour glyphs (emoji), which have no ink in coverage: premultiplied RGBA per pixel, drawn
  // in their own colours; empty when the line has none.
  std::vector<std::uint8_t> rgba;
  std::uint8_t At(int x, int y) const {
    return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
  }
};

class Font {
 public:
  static Status Load(std::unique_ptr<Font>* font);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // text is UTF-8; control characters draw nothing, a character no font has shows as the
  // font's missing-glyph box.
  Status Render(const std::string& text, int pixel_size, TextMask* mask);
  // The width Render would give, without drawing.
  int Width(const std::string& text, int pixel_size);

 private:
  Font() = default;
  struct Faces;
  std::unique_ptr<Faces> faces_;
};

}  // namespace cli
