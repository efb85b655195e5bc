// Text in DejaVu Sans through FreeType, as coverage masks the renderer lays over a sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/status.h"

namespace cli {

// Where the font file is: $VELMORANDASTINE_FONT when set, else what fontconfig finds for
// DejaVu Sans, else Debian's path of fonts-dejavu-core. Empty when none of them is there.
std::string FindFontFile();

// One line of text: 0 (no ink) to 255 (full ink) per pixel, row 0 at the top of the line.
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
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

  // text is UTF-8; a character the font lacks shows as its missing-glyph box.
  Status Render(const std::string& text, int pixel_size, TextMask* mask);
  // The width Render would give, without drawing.
  int Width(const std::string& text, int pixel_size);

 private:
  Font() = default;
  struct Faces;
  std::unique_ptr<Faces> faces_;
};

}  // namespace cli
