#include "cli/dressing/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cli {
namespace {

constexpr char kFamily[] = "DejaVu Sans";
constexpr char kDebianPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool Readable(const std::string& path) { return std::ifstream(path).good(); }

struct ConfigFreer {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFreer {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

std::string AskFontconfig() {
  std::unique_ptr<FcConfig, ConfigFreer> config(FcInitLoadConfigAndFonts());
  if (config == nullptr) return "";
  std::unique_ptr<FcPattern, PatternFreer> wanted(
      FcNameParse(reinterpret_cast<const FcChar8*>(kFamily)));
  if (wanted == nullptr) return "";
  FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, PatternFreer> found(FcFontMatch(config.get(), wanted.get(), &result));
  if (found == nullptr || result != FcResultMatch) return "";
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  // fontconfig always offers some font; only DejaVu Sans itself will do.
  if (FcPatternGetString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), kFamily) != 0 ||
      FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return "";
  }
  return reinterpret_cast<const char*>(file);
}

// The next code point of UTF-8 text at *i; a byte that starts no valid sequence stands for itself.
std::uint32_t NextCodePoint(const std::string& text, std::size_t* i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(*i);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (*i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;
  std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(*i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
      extra = 0;
      cp = lead;
      break;
    }
    cp = (cp << 6) | (byte(*i + static_cast<std::size_t>(k)) & 0x3F);
  }
  *i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

std::string FindFontFile() {
  if (const char* chosen = std::getenv("VELMORANDASTINE_FONT"))
    return Readable(chosen) ? chosen : "";
  const std::string found = AskFontconfig();
  if (!found.empty() && Readable(found)) return found;
  return Readable(kDebianPath) ? kDebianPath : "";
}

struct Font::Faces {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Faces() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Font::~Font() = default;

Status Font::Load(std::unique_ptr<Font>* font) {
  const std::string path = FindFontFile();
  if (path.empty()) {
    return Status::Error(std::string("the labels and the header need the font ") + kFamily +
                         ", which was not found (Debian: apt-get install fonts-dejavu-core)");
  }
  std::unique_ptr<Font> loaded(new Font());
  loaded->faces_ = std::make_unique<Faces>();
  if (FT_Init_FreeType(&loaded->faces_->library) != 0)
    return Status::Error("FreeType could not start");
  if (FT_New_Face(loaded->faces_->library, path.c_str(), 0, &loaded->faces_->face) != 0) {
    return Status::Error("the font " + path + " could not be read");
  }
  *font = std::move(loaded);
  return Status::Ok();
}

int Font::Width(const std::string& text, int pixel_size) {
  FT_Face face = faces_->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return 0;
  long pen = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (FT_Load_Char(face, NextCodePoint(text, &i), FT_LOAD_DEFAULT) != 0) continue;
    pen += face->glyph->advance.x;
  }
  return static_cast<int>((pen + 63) >> 6);
}

Status Font::Render(const std::string& text, int pixel_size, TextMask* mask) {
  FT_Face face = faces_->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    return Status::Error("the font cannot be drawn at " + std::to_string(pixel_size) + " pixels");
  }
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>(face->size->metrics.descender >> 6);  // negative
  mask->width = std::max(1, Width(text, pixel_size));
  mask->height = std::max(1, ascender - descender);
  mask->coverage.assign(
      static_cast<std::size_t>(mask->width) * static_cast<std::size_t>(mask->height), 0);
  long pen = 0;  // 26.6 fixed point
  for (std::size_t i = 0; i < text.size();) {
    if (FT_Load_Char(face, NextCodePoint(text, &i), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
    const int top = ascender - glyph->bitmap_top;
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
    pen += glyph->advance.x;
  }
  return Status::Ok();
}

}  // namespace cli
