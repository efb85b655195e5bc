#include "cli/dressing/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "cli/dressing/font_files.h"
#include "cli/dressing/glyph_paint.h"
#include "cli/dressing/text_order.h"

namespace cli {
namespace {

constexpr std::size_t kNoFace = std::numeric_limits<std::size_t>::max();

// One font file, sized for the line being laid: FreeType draws its glyphs, HarfBuzz shapes with
// the same (hinted) advances FreeType gives, so Latin text lands where FT_Load_Char put it.
struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  bool bitmap = false;  // fixed sizes only (a colour emoji font): drawn scaled
  double scale = 1.0;   // the line's pixels per pixel of the size chosen
  ~Face() {
    if (hb != nullptr) hb_font_destroy(hb);
    if (ft != nullptr) FT_Done_Face(ft);
  }
  FT_Int32 LoadFlags() const { return FT_HAS_COLOR(ft) ? FT_LOAD_COLOR : FT_LOAD_DEFAULT; }
  bool Size(int pixel_size) {
    if (bitmap) {
      int best = 0;  // the smallest strike at least pixel_size, else the largest
      for (int i = 0; i < ft->num_fixed_sizes; ++i) {
        const FT_Pos ppem = ft->available_sizes[i].y_ppem,
                     chosen = ft->available_sizes[best].y_ppem;
        const bool big_enough = ppem >= pixel_size * 64;
        if ((big_enough && (chosen < pixel_size * 64 || ppem < chosen)) ||
            (!big_enough && chosen < pixel_size * 64 && ppem > chosen)) {
          best = i;
        }
      }
      if (FT_Select_Size(ft, best) != 0) return false;
      scale = pixel_size * 64.0 / static_cast<double>(ft->available_sizes[best].y_ppem);
    } else if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
      return false;
    }
    hb_ft_font_changed(hb);
    return true;
  }
};

// A glyph placed on the line: pen position and offsets in 26.6 pixels of the line.
struct PlacedGlyph {
  std::size_t face = 0;
  unsigned glyph = 0;
  long x = 0, y = 0;
};

struct LaidLine {
  std::vector<PlacedGlyph> glyphs;
  long advance = 0;  // 26.6
};

// Characters that belong to the glyph before them and so take its font.
bool JoinsPrevious(std::uint32_t cp) {
  const hb_unicode_general_category_t category =
      hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || cp == 0x200D ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

// VARIATION SELECTOR-16: the character before it is wanted as an emoji, in colour.
constexpr std::uint32_t kEmojiStyle = 0xFE0F;

// Pictographs shown as emoji unless asked otherwise: the emoticons, transport, and the
// supplemental symbols and pictographs, which Unicode gives emoji presentation (most of
// U+1F300 to U+1FAFF; the few text-style ones there are shown in colour too).
bool ShownAsEmoji(std::uint32_t cp) { return cp >= 0x1F300 && cp <= 0x1FAFF; }

// Each code point's script, characters of no script (spaces, digits, marks) taking that of
// the letters before them, or after them at the start.
std::vector<hb_script_t> ScriptsOf(const std::vector<std::uint32_t>& cps) {
  std::vector<hb_script_t> scripts(cps.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), cps[i]);
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) last = s;
    scripts[i] = last;
  }
  const auto first = std::find_if(scripts.begin(), scripts.end(),
                                  [](hb_script_t s) { return s != HB_SCRIPT_INVALID; });
  const hb_script_t lead = first == scripts.end() ? HB_SCRIPT_COMMON : *first;
  std::replace(scripts.begin(), scripts.end(), HB_SCRIPT_INVALID, lead);
  return scripts;
}

}  // namespace

struct Font::Faces {
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<Face>> faces;  // [0]: the font the text is set in
  std::map<std::string, std::size_t> by_path;
  std::map<std::uint64_t, std::size_t> by_code_point;  // code point, and bit 32 for colour
  ~Faces() {
    faces.clear();
    if (library != nullptr) FT_Done_FreeType(library);
  }

  std::size_t Open(const std::string& path) {
    const auto known = by_path.find(path);
    if (known != by_path.end()) return known->second;
    auto face = std::make_unique<Face>();
    std::size_t index = kNoFace;
    if (FT_New_Face(library, path.c_str(), 0, &face->ft) == 0) {
      face->bitmap = !FT_IS_SCALABLE(face->ft) && face->ft->num_fixed_sizes > 0;
      face->hb = hb_ft_font_create_referenced(face->ft);  // HarfBuzz holds a reference of its own
      hb_ft_font_set_load_flags(face->hb, face->LoadFlags());
      index = faces.size();
      faces.push_back(std::move(face));
    }
    by_path[path] = index;
    return index;
  }

  // The face that draws cp: the main font's when it has it, else a fallback's, else the main.
  // An emoji shown as one (in_colour) comes from a colour font when there is one, even where
  // the main font has a plain picture of it.
  std::size_t For(std::uint32_t cp, bool in_colour) {
    if (!in_colour && FT_Get_Char_Index(faces[0]->ft, cp) != 0) return 0;
    const std::uint64_t key = cp | (in_colour ? std::uint64_t{1} << 32 : 0);
    const auto known = by_code_point.find(key);
    if (known != by_code_point.end()) return known->second;
    const std::string path = FallbackFontFile(cp, in_colour);
    std::size_t index = path.empty() ? kNoFace : Open(path);
    if (index == kNoFace || FT_Get_Char_Index(faces[index]->ft, cp) == 0)
      index = in_colour ? For(cp, false) : 0;
    by_code_point[key] = index;
    return index;
  }

  Status Lay(const std::string& text, int pixel_size, LaidLine* line);
  void Shape(const std::vector<std::uint32_t>& cps, const DirectionRun& run, std::size_t face,
             hb_script_t script, LaidLine* line);
};

void Font::Faces::Shape(const std::vector<std::uint32_t>& cps, const DirectionRun& run,
                        std::size_t face_index, hb_script_t script, LaidLine* line) {
  Face& face = *faces[face_index];
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_codepoints(buffer, cps.data(), static_cast<int>(cps.size()),
                           static_cast<unsigned>(run.begin), static_cast<int>(run.end - run.begin));
  hb_buffer_set_direction(buffer, run.right_to_left() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, script);
  hb_buffer_set_language(buffer, hb_language_get_default());
  // Latin, Greek and Cyrillic are set as the labels always were, glyph by glyph with neither
  // kerning nor ligatures, so that a sheet's text stays where it was; other scripts are shaped
  // with all the font's features (Arabic's joined forms are not optional).
  static const hb_feature_t kGlyphByGlyph[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const bool alphabet = script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK ||
                        script == HB_SCRIPT_CYRILLIC || script == HB_SCRIPT_COMMON;
  hb_shape(face.hb, buffer, alphabet ? kGlyphByGlyph : nullptr, alphabet ? 3 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  const auto scaled = [&](hb_position_t v) { return std::lround(v * face.scale); };
  for (unsigned i = 0; i < count; ++i) {
    line->glyphs.push_back(PlacedGlyph{face_index, info[i].codepoint,
                                       line->advance + scaled(pos[i].x_offset),
                                       scaled(pos[i].y_offset)});
    line->advance += scaled(pos[i].x_advance);
  }
  hb_buffer_destroy(buffer);
}

Status Font::Faces::Lay(const std::string& text, int pixel_size, LaidLine* line) {
  const std::vector<std::uint32_t> cps = WithoutControls(CodePointsOf(text));
  const std::vector<int> levels = BidiLevels(cps);
  const std::vector<hb_script_t> scripts = ScriptsOf(cps);
  std::vector<std::size_t> face_of(cps.size(), 0);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const bool emoji = ShownAsEmoji(cps[i]) || (i + 1 < cps.size() && cps[i + 1] == kEmojiStyle);
    face_of[i] = i > 0 && JoinsPrevious(cps[i]) ? face_of[i - 1] : For(cps[i], emoji);
  }
  // Pieces of one level, one font and one script, shaped each on its own.
  std::vector<DirectionRun> pieces;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (i == 0 || levels[i] != levels[i - 1] || face_of[i] != face_of[i - 1] ||
        scripts[i] != scripts[i - 1]) {
      pieces.push_back(DirectionRun{i, i + 1, levels[i]});
    } else {
      pieces.back().end = i + 1;
    }
  }
  ToVisualOrder(&pieces);
  std::vector<bool> sized(faces.size(), false);
  for (const DirectionRun& piece : pieces) {
    const std::size_t f = face_of[piece.begin];
    if (!sized[f] && !faces[f]->Size(pixel_size)) {
      return Status::Error("the font cannot be drawn at " + std::to_string(pixel_size) + " pixels");
    }
    sized[f] = true;
    Shape(cps, piece, f, scripts[piece.begin], line);
  }
  return Status::Ok();
}

Font::~Font() = default;

Status Font::Load(std::unique_ptr<Font>* font) {
  std::string path;
  Status status = FindFontFile(&path);
  if (!status.ok()) return status;
  std::unique_ptr<Font> loaded(new Font());
  loaded->faces_ = std::make_unique<Faces>();
  if (FT_Init_FreeType(&loaded->faces_->library) != 0)
    return Status::Error("FreeType could not start");
  if (loaded->faces_->Open(path) != 0) return Status::Error(NotAFontMessage(path, false));
  // Text is drawn at every size; a font of fixed bitmaps (colour emoji) has only a few.
  if (!FT_IS_SCALABLE(loaded->faces_->faces[0]->ft))
    return Status::Error(NotAFontMessage(path, true));
  *font = std::move(loaded);
  return Status::Ok();
}

int Font::Width(const std::string& text, int pixel_size) {
  LaidLine line;
  if (!faces_->Lay(text, pixel_size, &line).ok()) return 0;
  return static_cast<int>((line.advance + 63) >> 6);
}

Status Font::Render(const std::string& text, int pixel_size, TextMask* mask) {
  LaidLine line;
  Status status = faces_->Lay(text, pixel_size, &line);
  if (!status.ok()) return status;
  FT_Face main = faces_->faces[0]->ft;
  if (!faces_->faces[0]->Size(pixel_size)) {
    return Status::Error("the font cannot be drawn at " + std::to_string(pixel_size) + " pixels");
  }
  const int ascender = static_cast<int>((main->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>(main->size->metrics.descender >> 6);  // negative
  mask->width = std::max(1, static_cast<int>((line.advance + 63) >> 6));
  mask->height = std::max(1, ascender - descender);
  mask->coverage.assign(
      static_cast<std::size_t>(mask->width) * static_cast<std::size_t>(mask->height), 0);
  mask->rgba.clear();
  for (const PlacedGlyph& g : line.glyphs) {
    const Face& face = *faces_->faces[g.face];
    if (FT_Load_Glyph(face.ft, g.glyph, face.LoadFlags() | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face.ft->glyph;
    const int raise = static_cast<int>((g.y + 32) >> 6);
    if (face.bitmap) {
      DrawScaledGlyph(slot->bitmap, face.scale, static_cast<int>(g.x >> 6), ascender - raise,
                      slot->bitmap_left, slot->bitmap_top, mask);
    } else {
      DrawGlyph(slot->bitmap, static_cast<int>(g.x >> 6) + slot->bitmap_left,
                ascender - raise - slot->bitmap_top, mask);
    }
  }
  return Status::Ok();
}

}  // namespace cli
