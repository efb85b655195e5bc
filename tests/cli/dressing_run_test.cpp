// The sheet's dressing through whole runs of the program: labels where --label-position and
// --label-size put them, the header's template, a long file name in the header, a font that
// cannot be used, and --frames saving each cell's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

// Runs the program on a small made clip and judges the decoded sheets as pictures, without reading
// any drawn text. A dressed sheet is compared with a plain one to find the box of pixels the
// dressing changed, or with a sheet asked for in other words that must come out identical. Saved
// frames are matched to their cells by colour, since the clip's frames can be told apart that way.
// Arguments that must be refused are checked by exit code and message.
cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

std::string Out(const std::string& name) { return cli_test::WorkDir() + "/" + name; }

// 48 coded frames of 320x240 with stereo AAC: Split 4 makes cells of 160x120.
std::string Clip() {
  // 48 frames at 24 a second last 2 s. The clip's size, rate, codec and sound are what the header
  // test spells out in words, so a change here must be made there too.
  return cli_test::MakeMedia(
      "dressing.mp4", cli_test::CodedSource(320, 240, 24, 48) +
                          " -f lavfi -i sine=frequency=440:duration=2 -shortest -c:v libx264 "
                          "-crf 12 -pix_fmt yuv420p -c:a aac -ar 48000 -ac 2");
}

// The arguments must already hold the input. A failed run is recorded but does not stop the test:
// the caller gets an empty picture, so check its size before reading pixels from it.
cli_test::Picture Render(const std::string& args, const std::string& out) {
  const cli_test::RunResult run = Velm(args + " -y -o " + cli_test::Quote(out));
  EXPECT_EQ(run.exit_code, 0) << args << "\n" << run.output;
  auto frames = cli_test::DecodeFrames(out);
  EXPECT_EQ(frames.size(), 1u) << out;
  return frames.empty() ? cli_test::Picture{} : frames[0];
}

struct Box {
  // The box starts inside out, so the first differing pixel sets all four sides through plain min
  // and max.
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // half-open; empty when x1 < 0
};

// The pixels of [x0, x1) x [y0, y1) that differ between the two pictures.
Box ChangedIn(const cli_test::Picture& a, const cli_test::Picture& b, int x0, int y0, int x1,
              int y1) {
  Box box;
  // The two pictures may differ in size, as sheets with and without a header do; only the region
  // compared has to lie inside both. Otherwise the box comes back empty, after a recorded failure.
  const bool inside = std::min(a.width, b.width) >= x1 && std::min(a.height, b.height) >= y1;
  EXPECT_TRUE(inside) << "pictures of " << a.width << "x" << a.height << " and " << b.width << "x"
                      << b.height << " compared up to " << x1 << "x" << y1;
  if (!inside) return box;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      bool differs = false;
      // Alpha is compared as well. Channels run from 0 to 1, so one 8-bit step is about 0.0039,
      // far above the tolerance.
      for (int c = 0; c < 4; ++c) differs |= std::fabs(a.At(x, y)[c] - b.At(x, y)[c]) > 1e-6;
      if (!differs) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      // One past the pixel, to keep the box half-open: a single change at x = 5 gives 5 to 6.
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box;
}

// Exact equality, with no tolerance. The sizes are compared too, because equal data could belong
// to pictures of different shapes.
bool SamePixels(const cli_test::Picture& a, const cli_test::Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

TEST(Dressing, LabelsSitWhereTheyAreAsked) {
  const std::string common = cli_test::Quote(Clip()) + " --split 4 --labels";
  // Same clip and same split without labels, so whatever differs from it inside a cell is the
  // label.
  const cli_test::Picture plain = Render(cli_test::Quote(Clip()) + " --split 4", Out("plain.png"));
  enum Side { kStart, kMiddle, kEnd };
  const struct {
    const char* position;
    Side across, down;
  } cases[] = {
      {"", kEnd, kEnd},  // as labels always sat
      {"bottom-right", kEnd, kEnd},
      {"bottom-left", kStart, kEnd},
      {"top-left", kStart, kStart},
      {"top-right", kEnd, kStart},
      {"centre", kMiddle, kMiddle},
      {"center", kMiddle, kMiddle},
  };
  // Takes the free pixels on either side of the label along one axis. At an edge the near gap must
  // be small and the far one large, so a label stretched over the whole cell fails; in the middle
  // the gaps may differ by 2 pixels, for rounding.
  const auto check = [](Side side, int before, int after, const std::string& what) {
    // A margin of 3 pixels (a quarter of the 15-pixel text) from the edges it sits at.
    const bool fits = side == kStart ? before <= 4 && after > 20
                      : side == kEnd ? after <= 4 && before > 20
                                     : std::abs(before - after) <= 2 && before > 10;
    EXPECT_TRUE(fits) << what << ": " << before << " pixels before the label, " << after
                      << " after";
  };
  for (const auto& c : cases) {
    // The empty position leaves the option out altogether, which tests the default.
    const std::string args =
        common + (*c.position != '\0' ? std::string(" --label-position ") + c.position : "");
    const cli_test::Picture labelled = Render(args, Out(std::string("at_") + c.position + ".png"));
    // The first and last cells of the 2 x 2 sheet: the second is offset both ways, so a label
    // placed from the sheet's corner instead of its cell's would be caught.
    for (const auto& cell : {std::pair<int, int>{0, 0}, {160, 120}}) {
      const Box b =
          ChangedIn(plain, labelled, cell.first, cell.second, cell.first + 160, cell.second + 120);
      // An empty box would make the distances below meaningless.
      ASSERT_GE(b.x1, 0) << c.position << ": a label is drawn";
      const std::string what =
          std::string(c.position) + " in the cell at x " + std::to_string(cell.first);
      // A label ending at x = 157 in the first cell leaves 160 - 157 = 3 pixels after it.
      check(c.across, b.x0 - cell.first, cell.first + 160 - b.x1, what + " across");
      check(c.down, b.y0 - cell.second, cell.second + 120 - b.y1, what + " down");
    }
  }
  const cli_test::RunResult wrong =
      Velm(common + " --label-position middle -o " + cli_test::Quote(Out("x.png")));
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.output.find("--label-position: \"middle\" is not"), std::string::npos)
      << wrong.output;
}

TEST(Dressing, LabelSizeInPixelsOrAsAFractionOfTheCell) {
  // Frame numbers: short enough that the cell's width does not hold the size back.
  const std::string common = cli_test::Quote(Clip()) + " --split 4 --labels frames";
  const cli_test::Picture plain =
      Render(cli_test::Quote(Clip()) + " --split 4", Out("plain_s.png"));
  const cli_test::Picture usual = Render(common, Out("size_usual.png"));
  // The usual size is an eighth of the cells' 120 pixels.
  EXPECT_TRUE(SamePixels(usual, Render(common + " --label-size 15", Out("size_15.png"))));
  // 0.125 x 120 = 15 pixels, and below 0.25 x 120 = 30, so a fraction must draw exactly what its
  // pixel size draws.
  EXPECT_TRUE(SamePixels(usual, Render(common + " --label-size 0.125", Out("size_8th.png"))));
  const cli_test::Picture big = Render(common + " --label-size 30px", Out("size_30.png"));
  EXPECT_TRUE(SamePixels(big, Render(common + " --label-size 0.25", Out("size_4th.png"))));
  const Box small_box = ChangedIn(plain, usual, 0, 0, 160, 120);
  const Box big_box = ChangedIn(plain, big, 0, 0, 160, 120);
  // 30-pixel text is twice as high, in a box twice as high.
  EXPECT_GT(big_box.y1 - big_box.y0, 17 * (small_box.y1 - small_box.y0) / 10);
  // The two bounds are 1.7 and 2.3 times the small height in whole numbers: a box 20 pixels high
  // allows 35 to 45. The slack is for rounding to whole pixels.
  EXPECT_LT(big_box.y1 - big_box.y0, 23 * (small_box.y1 - small_box.y0) / 10);
}

// "36 KB": the file's size as the header says it.
std::string SizeWords(const std::string& path) {
  char text[32];
  // Measured from the file, since the encoder decides its size. A KB is 1024 bytes, rounded to the
  // nearest: 36700 bytes are 35.84, written "36 KB".
  std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(fs::file_size(path)) / 1024.0);
  return text;
}

TEST(Dressing, TheHeaderTemplateFillsInTheClipsFacts) {
  const std::string clip = cli_test::Quote(Clip()) + " --split 4";
  // Quoting hands the braces and the backslash to the program untouched by the shell. In the
  // templates "\\n" is a backslash and an n, two characters, not a line break.
  const auto header = [&](const std::string& text, const std::string& out) {
    return Render(clip + " --header-template " + cli_test::Quote(text), Out(out));
  };
  // Each field drawn as the same words typed out.
  const struct {
    const char* fields;
    std::string words;
  } cases[] = {
      {"{name}: {resolution}, {fps}", "dressing.mp4: 320x240, 24 fps"},
      {"{duration} {codec} {depth} {hdr}", "0:00:02.000 h264 8-bit SDR"},
      {"{audio}\\n{size}", "aac, 48 kHz, stereo\\n" + SizeWords(Clip())},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Numbered once per case, so both sheets of a pair share a number and no case overwrites
    // another's.
    const std::string n = std::to_string(i++);
    EXPECT_TRUE(
        SamePixels(header(c.fields, "fields" + n + ".png"), header(c.words, "words" + n + ".png")))
        << c.fields << " is drawn as " << c.words;
  }
  // The usual header is the template of the name over the facts, and one line is lower.
  const cli_test::Picture usual = Render(clip + " --header", Out("header_usual.png"));
  EXPECT_TRUE(SamePixels(usual, header("{name}\\n{facts}", "header_fields.png")));
  EXPECT_LT(header("{name}", "one_line.png").height, usual.height);

  // A misspelt field is an error, not text to be drawn. Only the start of the list of fields is
  // matched, so fields added after the first two do not break this.
  const cli_test::RunResult wrong = Velm(clip + " --header-template '{name} {sise}' -o x.png");
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.output.find("{sise} is not a field; the fields are {name}, {path}"),
            std::string::npos)
      << wrong.output;
}

TEST(Dressing, ALongNameInTheHeaderIsShortenedNotShrunk) {
  const std::string short_name = Out("short.mp4");
  const std::string long_name =
      Out("a_very_long_file_name_of_a_holiday_in_the_mountains_with_the_whole_family_in_"
          "the_summer_of_2024_final_cut.mp4");
  // Both names hold the same bytes, so the two sheets can differ only through the name. Without
  // overwrite_existing the copy would throw on a file left by an earlier run.
  fs::copy_file(Clip(), short_name, fs::copy_options::overwrite_existing);
  fs::copy_file(Clip(), long_name, fs::copy_options::overwrite_existing);
  const auto render = [&](const std::string& in, const std::string& out) {
    return Render(cli_test::Quote(in) + " --split 4 --header", Out(out));
  };
  const cli_test::Picture plain =
      Render(cli_test::Quote(short_name) + " --split 4", Out("no_header.png"));
  const cli_test::Picture with_short = render(short_name, "short_header.png");
  const cli_test::Picture with_long = render(long_name, "long_header.png");
  // The header's height: the rows the sheet gains over the one without it.
  const int strip = with_short.height - plain.height;
  EXPECT_EQ(with_long.height - plain.height, strip) << "the text keeps its size";
  // The name's line ends inside the sheet, its last letters (".mp4") drawn before the padding.
  const Box name_line = ChangedIn(with_long, with_short, 0, 0, with_long.width, strip / 2);
  EXPECT_LE(name_line.x1, with_long.width - 3);
  // The sheet is 320 wide, so the line must end after x = 240 and by 317: shortened enough to fit,
  // but not cut far too early.
  EXPECT_GT(name_line.x1, with_long.width * 3 / 4);
}

TEST(Dressing, AnEmojiInTheHeaderKeepsItsColoursAtEveryDepth) {
  // The escapes are the emoji's UTF-8 bytes. A hex escape swallows every hex digit after it, so
  // the text that follows must not begin with one; the dot ends it here.
  const std::string named = Out("party \xF0\x9F\x8E\x89.mp4");  // party popper
  fs::copy_file(Clip(), named, fs::copy_options::overwrite_existing);
  const struct {
    const char* depth;
    const char* ext;
  } cases[] = {{"8", "png"}, {"16", "png"}, {"32", "exr"}};
  for (const auto& c : cases) {
    const std::string out = Out(std::string("party_") + c.depth + "." + c.ext);
    const cli_test::RunResult run = Velm(cli_test::Quote(named) + " --split 4 --header --depth " +
                                         c.depth + " -y -o " + cli_test::Quote(out));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto frames = cli_test::DecodeFrames(out, std::string(c.ext) == "exr");
    ASSERT_EQ(frames.size(), 1u);
    const cli_test::Picture& sheet = frames[0];
    // The strip is the rows above the sheet's 240; white and grey text has no colour of its own.
    int coloured = 0;
    for (int y = 0; y < sheet.height - 240; ++y) {
      for (int x = 0; x < sheet.width; ++x) {
        const double* p = sheet.At(x, y);
        // The comparison is done last, so each pixel adds 0 or 1: a channel spread of 0.9 - 0.3 =
        // 0.6 counts, while grey has a spread of 0.
        coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 0.25;
      }
    }
    EXPECT_GT(coloured, 20) << "depth " << c.depth;
  }
}

// Fixed bitmaps only, which text of every size cannot be set in.
const char kColourEmoji[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

TEST(Dressing, AFontThatCannotBeUsedIsNamedWithTheWayOut) {
  // This file exists and can be read, so the run gets past the first case's complaint and fails on
  // the contents instead.
  const std::string not_a_font = Out("not_a_font.ttf");
  std::ofstream(not_a_font) << "this is text, not a font\n";
  const struct {
    std::string font;
    const char* said;
  } cases[] = {
      {Out("missing/DejaVuSans.ttf"), "which cannot be read"},
      {not_a_font, "which is not a font FreeType can read"},
      {kColourEmoji, "which holds only bitmaps of a few sizes"},
  };
  for (const auto& c : cases) {
    // Without the font the run would complain of an unreadable file, not of bitmaps. Its absence
    // is recorded as a failure, not passed over in silence, and the loop goes on.
    if (c.font == kColourEmoji && !fs::exists(kColourEmoji)) {
      ADD_FAILURE() << "no " << kColourEmoji << " (Debian: fonts-noto-color-emoji)";
      continue;
    }
    // The assignment must stand before the program's name to set the variable for this run alone,
    // so Velm() cannot be used.
    const cli_test::RunResult run = cli_test::Shell(
        "VELMORANDASTINE_FONT=" + cli_test::Quote(c.font) + " " + cli_test::Quote(VELM_CLI_PATH) +
        " --split 4 --labels -y -o " + cli_test::Quote(Out("font.png")));
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("VELMORANDASTINE_FONT names"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.font), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("or unset it"), std::string::npos) << run.output;
    // The advice to install a font must not appear: here the variable is what needs changing.
    EXPECT_EQ(run.output.find("apt-get install"), std::string::npos) << run.output;
  }
}

// "0-00-01.500" for 1.5 s, as the names of saved frames spell the time.
std::string NameTime(int frame) {
  // 24 is the clip's frame rate. Rounded to the nearest millisecond: frame 1 is at 41.67 ms and is
  // written "0-00-00.042", frame 36 is at 1500 ms.
  const long ms = std::lround(frame * 1000.0 / 24.0);
  char text[32];
  std::snprintf(text, sizeof text, "%ld-%02ld-%02ld.%03ld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

TEST(Dressing, FramesSavesEachCellsFrameAtFullSize) {
  const struct {
    const char* ext;
    int downsample;  // the sheet is smaller; the frames are not
  } cases[] = {{"png", 1}, {"jpg", 1}, {"png", 2}};
  for (const auto& c : cases) {
    const char* ext = c.ext;
    // The factor is part of the tag, so the two PNG cases do not share a folder or a sheet.
    const std::string tag = std::string(ext) + std::to_string(c.downsample);
    // Several levels deep, so the program has to make the parent folders too.
    const std::string folder = Out("cells_" + tag + "/made/here");
    const std::string sheet_path = Out("cells_sheet" + tag + "." + ext);
    const cli_test::Picture sheet =
        Render(cli_test::Quote(Clip()) + " --split 4 --downsample " + std::to_string(c.downsample) +
                   " --frames " + cli_test::Quote(folder),
               sheet_path);
    // Cells shrink with the sheet: at a factor of 2 they are 80x60 and the sheet is 160x120.
    const int half_w = 160 / c.downsample, half_h = 120 / c.downsample;
    ASSERT_EQ(sheet.width, 2 * half_w);
    ASSERT_EQ(sheet.height, 2 * half_h);
    ASSERT_TRUE(fs::is_directory(folder)) << "the folder is made";
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path().filename());
    // Exactly one file per cell, with nothing else left in the folder.
    ASSERT_EQ(files.size(), 4u) << ext;
    for (int cell = 0; cell < 4; ++cell) {
      // The frame the sheet's cell shows, told by its colour.
      double alpha = 0, distance = 0;
      // Cells run along the rows: cell 3 is in column 1 of row 1, at (160, 120) in the full-size
      // sheet.
      const int x0 = cell % 2 * half_w, y0 = cell / 2 * half_h;
      // Averages only the middle half of the cell, x 40 to 120 and y 30 to 90 for the first one at
      // full size, to keep clear of its edges.
      const int shown = cli_test::FrameOfColour(
          cli_test::MeanColour(sheet, x0 + half_w / 4, y0 + half_h / 4, x0 + 3 * half_w / 4,
                               y0 + 3 * half_h / 4, &alpha),
          &distance);
      ASSERT_LT(distance, 12) << "cell " << cell;
      // Cells are numbered from 1 in the names. The time is worked out from the frame the sheet
      // shows, so name and picture must agree.
      const std::string name = std::string("dressing.cell-0") + std::to_string(cell + 1) + "." +
                               NameTime(shown) + "." + ext;
      ASSERT_EQ(files.count(name), 1u) << name << " among " << *files.begin();
      const auto frames = cli_test::DecodeFrames(folder + "/" + name);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].width, 320);
      EXPECT_EQ(frames[0].height, 240);
      // The saved picture must hold the same frame as the cell, not merely carry its time in the
      // name.
      EXPECT_EQ(cli_test::FrameOfColour(cli_test::MeanColour(frames[0], 0, 0, 320, 240, &alpha),
                                        &distance),
                shown)
          << name;
      EXPECT_LT(distance, 12) << name;
    }
  }
  // A range is refused together with --frames, with the same exit code as the other argument
  // errors here.
  const cli_test::RunResult range =
      Velm(cli_test::Quote(Clip()) + " --frames x --range 0-1 -o " + cli_test::Quote(Out("r.mkv")));
  EXPECT_EQ(range.exit_code, 2);
  EXPECT_NE(range.output.find("--frames saves the cells of one sheet"), std::string::npos)
      << range.output;
}

}  // namespace
