// Text as the header and the labels set it, checked on the masks the font draws: Hebrew drawn
// right to left, Arabic joined, control characters drawn as nothing, emoji and Chinese from the
// fonts fontconfig finds, a long name shortened in its middle, and the header's template.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/dressing/clip_facts.h"
#include "cli/dressing/font.h"
#include "cli/dressing/font_files.h"
#include "cli/dressing/header_template.h"
#include "cli/dressing/text_fit.h"
#include "cli/dressing/text_order.h"
#include "cli/media_in/pattern_frame_source.h"
#include "cli/program/input_clip.h"
#include "cli/program/option_values.h"

namespace {

constexpr int kSize = 24;

cli::Font& TheFont() {
  static std::unique_ptr<cli::Font> font = [] {
    std::unique_ptr<cli::Font> f;
    const cli::Status status = cli::Font::Load(&f);
    EXPECT_TRUE(status.ok()) << status.message();
    return f;
  }();
  return *font;
}

cli::TextMask Drawn(const std::string& text, int size = kSize) {
  cli::TextMask mask;
  const cli::Status status = TheFont().Render(text, size, &mask);
  EXPECT_TRUE(status.ok()) << status.message();
  return mask;
}

long Ink(const cli::TextMask& mask) {
  long sum = 0;
  for (const std::uint8_t c : mask.coverage) sum += c;
  return sum;
}

// Where glyph, drawn alone, matches line best: the x with the least summed difference.
int BestOffset(const cli::TextMask& line, const cli::TextMask& glyph) {
  int best_x = -1;
  long best = LONG_MAX;
  for (int x = 0; x + glyph.width <= line.width; ++x) {
    long sum = 0;
    for (int y = 0; y < std::min(line.height, glyph.height); ++y) {
      for (int gx = 0; gx < glyph.width; ++gx)
        sum += std::abs(line.At(x + gx, y) - glyph.At(gx, y));
    }
    if (sum < best) {
      best = sum;
      best_x = x;
    }
  }
  return best_x;
}

TEST(Text, LettersLandInReadingOrderOfTheirScript) {
  const struct {
    const char* text;
    std::vector<const char*> left_to_right;  // the letters as they should stand on the line
  } cases[] = {
      // shalom: its first letter, shin, rightmost
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {"\xD7\x9D", "\xD7\x95", "\xD7\x9C", "\xD7\xA9"}},
      // Latin first: a left-to-right line with the Hebrew word in it reversed
      {"abc \xD7\x90\xD7\x91\xD7\x92", {"a", "b", "c", "\xD7\x92", "\xD7\x91", "\xD7\x90"}},
      // Hebrew first: a right-to-left line, its number still read left to right
      {"\xD7\x90\xD7\x91\xD7\x92 123", {"1", "2", "3", "\xD7\x92", "\xD7\x91", "\xD7\x90"}},
      {"xyz", {"x", "y", "z"}},
  };
  for (const auto& c : cases) {
    const cli::TextMask line = Drawn(c.text);
    int previous = -1;
    for (const char* letter : c.left_to_right) {
      const int at = BestOffset(line, Drawn(letter));
      EXPECT_GT(at, previous) << c.text << ": \"" << letter
                              << "\" should stand right of the letter before it";
      previous = at;
    }
  }
}

TEST(TextOrder, RunsAreLaidOutByTheirLevels) {
  const struct {
    std::vector<int> levels;          // of the runs, in reading order
    std::vector<std::size_t> visual;  // the runs' reading positions, leftmost first
  } cases[] = {
      {{0}, {0}},
      {{0, 1, 0}, {0, 1, 2}},
      {{1, 1}, {1, 0}},                          // one right-to-left stretch
      {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},        // left to right inside right to left
      {{1, 2, 2, 1}, {3, 1, 2, 0}},              // numbers in a right-to-left line
      {{0, 1, 0, 1, 1, 0}, {0, 1, 2, 4, 3, 5}},  // two stretches apart
  };
  for (const auto& c : cases) {
    std::vector<cli::DirectionRun> runs;
    for (std::size_t i = 0; i < c.levels.size(); ++i)
      runs.push_back(cli::DirectionRun{i, i + 1, c.levels[i]});
    cli::ToVisualOrder(&runs);
    std::vector<std::size_t> order;
    for (const cli::DirectionRun& r : runs) order.push_back(r.begin);
    EXPECT_EQ(order, c.visual) << ::testing::PrintToString(c.levels);
  }
  // Levels as the bidi algorithm gives them: Hebrew after Latin is one level up, digits in a
  // Hebrew line two.
  const std::vector<std::uint32_t> mixed = {'a', ' ', 0x5D0, 0x5D1},
                                   numbered = {0x5D0, ' ', '1', '2'};
  EXPECT_EQ(cli::BidiLevels(mixed), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(cli::BidiLevels(numbered), (std::vector<int>{1, 1, 2, 2}));
}

TEST(Text, ArabicLettersJoinIntoNarrowerForms) {
  const struct {
    const char* word;
    std::vector<const char*> letters;
  } cases[] = {
      {"\xD8\xA8\xD9\x8A\xD8\xAA", {"\xD8\xA8", "\xD9\x8A", "\xD8\xAA"}},  // bayt
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
       {"\xD8\xB3", "\xD9\x84", "\xD8\xA7", "\xD9\x85"}},  // salam, with its lam-alef
  };
  for (const auto& c : cases) {
    int isolated = 0;
    for (const char* letter : c.letters) isolated += TheFont().Width(letter, kSize);
    const int joined = TheFont().Width(c.word, kSize);
    EXPECT_LT(joined, isolated) << c.word << ": the joined forms are narrower than the isolated";
    EXPECT_GT(joined, isolated / 3) << c.word;
    EXPECT_GT(Ink(Drawn(c.word)), 0) << c.word;
  }
}

TEST(Text, ControlCharactersDrawNothing) {
  const struct {
    const char* with_controls;
    const char* without;
  } cases[] = {
      {"a\x01"
       "b\x7f"
       "c",
       "abc"},
      {"x\tY\n", "xY"},
      {"\xC2\x85z\xE2\x80\xA8", "z"},  // NEL (C1) and the line separator
      {"\x1b[31mred", "[31mred"},
  };
  for (const auto& c : cases) {
    const cli::TextMask with = Drawn(c.with_controls), without = Drawn(c.without);
    EXPECT_EQ(with.width, without.width) << c.without;
    EXPECT_TRUE(with.coverage == without.coverage)
        << c.without << ": no box for a control character";
  }
}

// A character no installed font has is drawn as the missing-glyph box.
const char kNoFontHasIt[] = "\xF4\x8F\xBF\xBD";  // U+10FFFD, private use

TEST(Text, ChineseComesFromAFallbackFontAndIsNoBox) {
  if (cli::FallbackFontFile(0x6F22).empty())
    FAIL() << "no font for Chinese (Debian: fonts-droid-fallback)";
  const cli::TextMask box = Drawn(kNoFontHasIt);
  const cli::TextMask han = Drawn("\xE6\xBC\xA2"), zi = Drawn("\xE5\xAD\x97");
  EXPECT_GT(Ink(han), 0);
  EXPECT_GT(Ink(zi), 0);
  EXPECT_TRUE(han.coverage != zi.coverage) << "two characters, two pictures";
  EXPECT_TRUE(han.coverage != box.coverage) << "not the missing-glyph box";
}

// Pixels of strong colour in the mask's colour plane: all of them, and those right of its middle.
std::pair<int, int> ColouredPixels(const cli::TextMask& mask) {
  int coloured = 0, right_half = 0;
  if (mask.rgba.empty()) return {0, 0};
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const std::uint8_t* p = &mask.rgba[4 * (static_cast<std::size_t>(y) * mask.width + x)];
      const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      if (p[3] < 128 || spread <= 60) continue;
      ++coloured;
      right_half += x > mask.width / 2;
    }
  }
  return {coloured, right_half};
}

TEST(Text, EmojiAreDrawnInTheirOwnColours) {
  if (cli::FallbackFontFile(0x1F44D, true).empty())
    FAIL() << "no colour emoji font (Debian: fonts-noto-color-emoji)";
  const struct {
    const char* text;  // after "ok "
    bool in_colour;
  } cases[] = {
      {"\xF0\x9F\x91\x8D", true},          // thumbs up, which DejaVu Sans lacks
      {"\xF0\x9F\x98\x80", true},          // grinning face, which DejaVu Sans has in black
      {"\xE2\x9D\xA4\xEF\xB8\x8F", true},  // heart, asked for as an emoji
      {"\xE2\x9D\xA4", false},             // heart as text
  };

  for (const auto& c : cases) {
    const auto [coloured, right_half] = ColouredPixels(Drawn(std::string("ok ") + c.text));
    if (!c.in_colour) {
      EXPECT_EQ(coloured, 0) << c.text;
      continue;
    }
    EXPECT_GT(coloured, 20) << c.text << " in its colours";
    EXPECT_EQ(right_half, coloured) << c.text << " follows the text before it";
    // Scaled to the line: about as wide as the text is high, not its bitmap's 136 pixels.
    const int width = TheFont().Width(c.text, kSize);
    EXPECT_GE(width, kSize * 3 / 4) << c.text;
    EXPECT_LE(width, kSize * 2) << c.text;
  }
}

TEST(Text, ALongNameLosesItsMiddleNotItsSize) {
  const std::string name =
      "a_very_long_file_name_of_a_holiday_in_the_mountains_with_the_family_final_cut.mp4";
  for (const int room : {120, 200, 400}) {
    const std::string shortened = cli::WithMiddleEllipsis(TheFont(), name, kSize, room);
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::size_t at = shortened.find(ellipsis);
    ASSERT_NE(at, std::string::npos) << room << ": " << shortened;
    const std::string head = shortened.substr(0, at), tail = shortened.substr(at + ellipsis.size());
    EXPECT_EQ(name.compare(0, head.size(), head), 0) << shortened;
    EXPECT_EQ(name.compare(name.size() - tail.size(), tail.size(), tail), 0) << shortened;
    EXPECT_LE(tail.size(), head.size()) << shortened;
    EXPECT_GE(tail.size() + 1, head.size()) << shortened;
    const int width = TheFont().Width(shortened, kSize);
    EXPECT_LE(width, room) << shortened;
    // As much as fits: one more character would not.
    EXPECT_GT(width + 2 * kSize, room) << shortened;
  }
  EXPECT_EQ(cli::WithMiddleEllipsis(TheFont(), "short.mp4", kSize, 400), "short.mp4");
}

// Latin as FreeType sets it glyph by glyph, each at the pen's whole pixel, the pen moved by the
// hinted advance: how the labels were always drawn.
cli::TextMask GlyphByGlyph(const std::string& text, int size) {
  std::string path;
  EXPECT_TRUE(cli::FindFontFile(&path).ok());
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cli::TextMask mask;
  if (FT_Init_FreeType(&library) != 0) return mask;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) {
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    long pen = 0;
    for (const char c : text) {
      if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0)
        pen += face->glyph->advance.x;
    }
    mask.width = std::max(1, static_cast<int>((pen + 63) >> 6));
    mask.height = std::max(1, ascender - static_cast<int>(face->size->metrics.descender >> 6));
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    pen = 0;
    for (const char c : text) {
      if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      for (int row = 0; row < static_cast<int>(g->bitmap.rows); ++row) {
        for (int col = 0; col < static_cast<int>(g->bitmap.width); ++col) {
          const int x = static_cast<int>(pen >> 6) + g->bitmap_left + col;
          const int y = ascender - g->bitmap_top + row;
          if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
          std::uint8_t& dst = mask.coverage[static_cast<std::size_t>(y) * mask.width + x];
          dst = std::max(dst, g->bitmap.buffer[row * g->bitmap.pitch + col]);
        }
      }
      pen += g->advance.x;
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return mask;
}

TEST(Text, LatinIsSetGlyphByGlyphAsBefore) {
  std::string printable;
  for (char c = ' '; c < 127; ++c) printable += c;
  // Kerning pairs (AV, To) and ligatures (fi, ffl) that shaping would change.
  const std::string cases[] = {printable, "0:00:01.500", "AVATAR To Wo fi ffl final_cut.mp4",
                               "1920x1080  29.97 fps  h264  3.5 MB"};
  for (const std::string& text : cases) {
    for (const int size : {8, 11, 15, 24, 40}) {
      const cli::TextMask expected = GlyphByGlyph(text, size), drawn = Drawn(text, size);
      EXPECT_EQ(drawn.width, expected.width) << text << " at " << size;
      EXPECT_TRUE(drawn.coverage == expected.coverage) << text << " at " << size;
      EXPECT_EQ(TheFont().Width(text, size), expected.width) << text << " at " << size;
    }
  }
}

cli::ClipFacts SomeFacts() {
  cli::ClipFacts f;
  f.name = "holiday.mp4";
  f.path = "clips/holiday.mp4";
  EXPECT_TRUE(cli::TimingFor(cli::FrameRate{30000, 1001}, 300, &f.timing).ok());
  f.width = 1920;
  f.height = 1080;
  f.rate = cli::FrameRate{30000, 1001};
  f.codec = "hevc";
  f.file_bytes = 3 * 1024 * 1024 + 512 * 1024;
  f.bit_depth = 10;
  f.hdr = "PQ";
  f.audio = "aac, 48 kHz, stereo";
  f.bit_rate = 2800000;
  return f;
}

TEST(HeaderTemplate, FieldsAreFilledInAndBracesKept) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"{name} ({path})", {"holiday.mp4 (clips/holiday.mp4)"}},
      {"{duration} {resolution} {fps}", {"0:00:10.010 1920x1080 29.97 fps"}},
      {"{codec} {depth} {hdr}\\n{audio}", {"hevc 10-bit PQ", "aac, 48 kHz, stereo"}},
      {"{size}, {bitrate}", {"3.5 MB, 2.8 Mb/s"}},
      {"{{name}} is {name}\nline two", {"{name} is holiday.mp4", "line two"}},
      {"plain", {"plain"}},
  };
  for (const auto& c : cases) {
    cli::HeaderTemplate parsed;
    const cli::Status status = cli::ParseHeaderTemplate("--header-template", c.text, &parsed);
    ASSERT_TRUE(status.ok()) << c.text << ": " << status.message();
    EXPECT_EQ(cli::ExpandHeader(parsed, SomeFacts()), c.lines) << c.text;
  }
  // What a clip does not have is said so.
  cli::ClipFacts bare;
  cli::HeaderTemplate parsed;
  ASSERT_TRUE(cli::ParseHeaderTemplate("--header-template",
                                       "{codec}|{depth}|{hdr}|{audio}|{size}|{bitrate}", &parsed)
                  .ok());
  EXPECT_EQ(cli::ExpandHeader(parsed, bare),
            std::vector<std::string>{"n/a|n/a|SDR|no audio|n/a|n/a"});
}

TEST(HeaderTemplate, AUrlsPathShowsNoSecrets) {
  std::unique_ptr<cli::PatternFrameSource> clip;
  ASSERT_TRUE(cli::PatternFrameSource::Create(cli::PatternSpec{}, headless::Depth::k8, &clip).ok());
  cli::Options options;
  options.input = "https://user:key@example.com/clips/a.mp4?X-Amz-Signature=abc";
  const cli::ClipFacts facts = cli::FactsOf(options, *clip);
  EXPECT_EQ(facts.name, "a.mp4");
  EXPECT_EQ(facts.path, "https://\xE2\x80\xA6@example.com/clips/a.mp4");
  options.input = "clips/b.mp4";
  EXPECT_EQ(cli::FactsOf(options, *clip).path, "clips/b.mp4");
}

TEST(HeaderTemplate, AnUnknownFieldOrALoneBraceIsNamed) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"{name} {nmae}", "{nmae} is not a field"},
      {"{Name}", "{Name} is not a field"},
      {"size {size", "\"{\" at character 6 is not closed"},
      {"a } b", "\"}\" at character 3 closes nothing"},
  };
  for (const auto& c : cases) {
    cli::HeaderTemplate parsed;
    const cli::Status status = cli::ParseHeaderTemplate("--header-template", c.text, &parsed);
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_NE(status.message().find(c.said), std::string::npos) << status.message();
    EXPECT_EQ(status.message().rfind("--header-template: ", 0), 0u) << status.message();
  }
}

TEST(LabelSize, PixelsOrAFractionOfTheCell) {
  const struct {
    const char* text;
    bool ok;
    int pixels;
    double fraction;
  } cases[] = {
      {"24", true, 24, 0},     {"24px", true, 24, 0},  {"8", true, 8, 0},
      {"400PX", true, 400, 0}, {"0.1", true, 0, 0.1},  {".25", true, 0, 0.25},
      {"7", false, 0, 0},      {"401", false, 0, 0},   {"1.5", false, 0, 0},
      {"0", false, 0, 0},      {"0.1px", false, 0, 0}, {"big", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    cli::LabelSize size;
    const cli::Status status = cli::ParseLabelSize("--label-size", c.text, &size);
    EXPECT_EQ(status.ok(), c.ok) << c.text << ": " << status.message();
    if (!c.ok) continue;
    EXPECT_EQ(size.pixels, c.pixels) << c.text;
    EXPECT_DOUBLE_EQ(size.fraction, c.fraction) << c.text;
  }
}

}  // namespace
