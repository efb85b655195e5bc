// What the renderer adds around the effect, through whole runs of the program: labels only in
// the label boxes of cells that show a frame, the header strip above an unchanged sheet, the
// background, JPEG and WebP close to the PNG, compressed EXR equal to uncompressed, the
// default output name, and many inputs at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/media_in/media_timing.h"
#include "render/frame_plan.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

// The arguments go to the shell as they stand, after the quoted program path, so one string can
// hold options and several inputs. Callers must quote their own paths.
cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

// Builds the path and creates nothing. Two tests that pick the same name would share one file,
// hence prefixes such as header_ and bg_.
std::string Out(const std::string& name) { return cli_test::WorkDir() + "/" + name; }

// 48 coded frames of 320x240: large enough cells for labels at Split 3 and 4.
std::string LargeClip() {
  // 48 frames at 24 per second make two seconds. On a 2 by 2 grid, as at Split 3, a 320x240 sheet
  // has cells of 160x120.
  return cli_test::MakeMedia("large.mp4", cli_test::CodedSource(320, 240, 24, 48) +
                                              " -c:v libx264 -crf 12 -pix_fmt yuv420p");
}

// Passes -y so that a file left by an earlier run doesn't stop this one. It uses EXPECT because
// gtest's ASSERT macros need a function returning void. When nothing decodes, the caller gets an
// empty Picture, so it should assert on the size before it reads pixels.
cli_test::Picture Render(const std::string& args, const std::string& out, bool as_float = false) {
  const cli_test::RunResult run = Velm(args + " -y -o " + cli_test::Quote(out));
  EXPECT_EQ(run.exit_code, 0) << args << "\n" << run.output;
  auto frames = cli_test::DecodeFrames(out, as_float);
  EXPECT_EQ(frames.size(), 1u) << out;
  return frames.empty() ? cli_test::Picture{} : frames[0];
}

// Alpha counts as well as colour, so a dark box drawn over a transparent cell would still be
// noticed. The tolerance is on the 0 to 1 scale.
bool Differs(const cli_test::Picture& a, const cli_test::Picture& b, int x, int y,
             double tolerance) {
  for (int c = 0; c < 4; ++c) {
    if (std::fabs(a.At(x, y)[c] - b.At(x, y)[c]) > tolerance) return true;
  }
  return false;
}

// Compares red, green and blue, with 1.0 as the peak, and leaves alpha out. The loops run over a's
// size, so b must be at least as large and a must not be empty.
double Psnr(const cli_test::Picture& a, const cli_test::Picture& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double d = a.At(x, y)[c] - b.At(x, y)[c];
        sum += d * d;
      }
    }
  }
  // The mean is over three channels a pixel. A mean square error of 0.0001 gives 40 dB. Equal
  // pictures would divide by zero, so they get 1e9, which passes any lower bound.
  const double mse = sum / (3.0 * a.width * a.height);
  return mse > 0 ? 10 * std::log10(1.0 / mse) : 1e9;
}

// Cells of Split 3 in Current mode from frame 1 with Per -1: frames 1, 0 and -1 (outside the
// clip), and a fourth cell past Split.
TEST(SheetFeatures, LabelsChangeOnlyTheCornerOfCellsThatShowAFrame) {
  const std::string clip = cli_test::Quote(LargeClip());
  const std::string plan = clip + " --split 3 --mode current --time 1f --per -1";
  // The labels text is joined straight onto --labels, so "=frames" makes the single argument
  // --labels=frames and "" leaves the bare option.
  const struct {
    const char* labels;
    const char* depth;
    const char* ext;
  } cases[] = {{"", "8", "png"}, {"=frames", "16", "png"}, {"", "32", "exr"}};
  for (const auto& c : cases) {
    const std::string label = std::string("--labels") + c.labels + " at depth " + c.depth;
    // EXR is decoded as floats, so its comparison isn't blurred by rounding to integers.
    const bool exr = std::string(c.ext) == "exr";
    const std::string common = plan + " --depth " + c.depth;
    const cli_test::Picture plain =
        Render(common, Out(std::string("plain_") + c.depth + "." + c.ext), exr);
    const cli_test::Picture labelled =
        Render(common + " --labels" + c.labels,
               Out(std::string("labelled_") + c.depth + "." + c.ext), exr);
    // The cell arithmetic below assumes a 320 pixel wide sheet in both pictures. A failed render
    // has width 0 and must stop here, before any pixel is read.
    ASSERT_EQ(plain.width, 320);
    ASSERT_EQ(labelled.width, plain.width);
    ASSERT_EQ(labelled.height, plain.height);
    for (int j = 0; j < 4; ++j) {
      // Cells run left to right, then down: cell 3 starts at (160, 120).
      const int x0 = (j % 2) * 160, y0 = (j / 2) * 120;
      // The bounds start inside out, the minimums at the far edges and the maximums at the near
      // ones, so the first changed pixel sets all four. bx1 and by1 are one past the last change.
      int changed = 0, bx0 = x0 + 160, by0 = y0 + 120, bx1 = x0, by1 = y0;  // the changes' bounds
      for (int y = y0; y < y0 + 120; ++y) {
        for (int x = x0; x < x0 + 160; ++x) {
          // The smallest 16-bit step is 1/65535, about 0.000015, so a tolerance of 0.000001 still
          // catches a change of one step.
          if (!Differs(plain, labelled, x, y, 1e-6)) continue;
          ++changed;
          bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x + 1),
          by1 = std::max(by1, y + 1);
        }
      }
      if (j < 2) {
        // One solid box (every pixel in it darkened) near the bottom-right corner, a third
        // of the cell high at most.
        ASSERT_GT(changed, 0) << label << ": cell " << j << " shows a frame and has its label";
        // Equal count and area mean no gap inside the box and no stray change outside it. A box of
        // 50 by 14 needs exactly 700 changed pixels, and one stray pixel elsewhere in the cell
        // would stretch the bounds and break the equality.
        EXPECT_EQ(changed, (bx1 - bx0) * (by1 - by0))
            << label << ": cell " << j << ": only the box changes";
        // The box may stop up to 12 pixels short of the cell's right and bottom edges. In cell 1
        // that means bx1 is at least 308 and by1 at least 108.
        EXPECT_GE(bx1, x0 + 160 - 12) << label << ": cell " << j;
        EXPECT_GE(by1, y0 + 120 - 12) << label << ": cell " << j;
        EXPECT_LE(by1 - by0, 40) << label << ": cell " << j;
        // The box itself darkens the picture, so a pixel that became lighter by more than 0.1 must
        // belong to the text.
        int lighter = 0;  // the text, white on the darkened box
        for (int y = by0; y < by1; ++y) {
          for (int x = bx0; x < bx1; ++x) lighter += labelled.At(x, y)[0] > plain.At(x, y)[0] + 0.1;
        }
        EXPECT_GT(lighter, 10) << label << ": cell " << j << " has text in its box";
      } else {
        EXPECT_EQ(changed, 0) << label << ": cell " << j << " shows nothing and gets no label";
      }
    }
  }
  // Cells of 16 x 12 pixels: no labels, and one warning saying so.
  const std::string small = cli_test::Quote(cli_test::LongGopClip());
  const cli_test::Picture plain = Render(small, Out("small_plain.png"));
  // Calls Velm directly because Render keeps the picture and drops the program's output, which is
  // searched for the warning below.
  const cli_test::RunResult run =
      Velm(small + " --labels -y -o " + cli_test::Quote(Out("small_labelled.png")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto labelled = cli_test::DecodeFrames(Out("small_labelled.png"));
  ASSERT_EQ(labelled.size(), 1u);
  EXPECT_EQ(labelled[0].rgba, plain.rgba);
  const std::string warning = "too small for labels";
  const std::size_t at = run.output.find(warning);
  EXPECT_NE(at, std::string::npos) << run.output;
  // Searching again from one past the first match finds a second warning if there is one. If the
  // first search failed, npos + 1 wraps to 0 and the search just repeats from the start.
  EXPECT_EQ(run.output.find(warning, at + 1), std::string::npos) << "one warning:\n" << run.output;
}

TEST(SheetFeatures, TheHeaderIsAStripOfTextAboveTheUnchangedSheet) {
  const std::string clip = cli_test::Quote(LargeClip()) + " --split 4";
  const cli_test::Picture plain = Render(clip, Out("header_plain.png"));
  const cli_test::Picture headed = Render(clip + " --header", Out("header.png"));
  ASSERT_EQ(headed.width, plain.width);
  // The strip's height is taken from the two pictures, so the test holds no layout constant of the
  // renderer.
  const int strip = headed.height - plain.height;
  // Two lines of text at least 8 pixels high, and no more than a third of the sheet.
  EXPECT_GE(strip, 16);
  // For a sheet 240 pixels high the strip may take 80 at most.
  EXPECT_LE(strip, plain.height / 3);
  // The sheet below the strip is the sheet without a header.
  int differing = 0;
  // Row y of the plain sheet is matched with row y + strip of the headed one. Both are PNG, so the
  // values must be exactly equal, alpha included.
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      for (int c = 0; c < 4; ++c) differing += plain.At(x, y)[c] != headed.At(x, y + strip)[c];
    }
  }
  EXPECT_EQ(differing, 0);
  // The strip is opaque black with light text on it.
  int ink = 0;
  // Keeps the lowest alpha in the strip, so a single transparent pixel fails the check below.
  double alpha = 1;
  for (int y = 0; y < strip; ++y) {
    for (int x = 0; x < headed.width; ++x) {
      ink += headed.At(x, y)[0] > 0.5;
      alpha = std::min(alpha, headed.At(x, y)[3]);
    }
  }
  EXPECT_GT(ink, 100) << "the header's text is drawn";
  // Less than a third of the strip may be light, which rules out a strip that is simply filled
  // with a light colour.
  EXPECT_LT(ink, headed.width * strip / 3);
  EXPECT_NEAR(alpha, 1.0, 1e-4);
}

TEST(SheetFeatures, TheBackgroundFillsWhatIsTransparent) {
  // Split 3 leaves the bottom-right cell empty.
  const std::string clip = cli_test::Quote(LargeClip()) + " --split 3";
  const cli_test::Picture plain = Render(clip, Out("bg_plain.png"));
  // The colour is in single quotes because an unquoted # at the start of a word begins a shell
  // comment.
  const cli_test::Picture red = Render(clip + " --background '#FF0000'", Out("bg_red.png"));
  const cli_test::Picture jpeg = Render(clip + " --quality 100", Out("bg_default.jpg"));
  double alpha = 0;
  // The rectangle is the whole fourth cell, right up to its edges, as PNG doesn't mix neighbouring
  // pixels.
  const cli_test::Rgb empty = cli_test::MeanColour(red, 160, 120, 320, 240, &alpha);
  EXPECT_NEAR(alpha, 1.0, 1e-4);
  EXPECT_NEAR(empty.r, 255, 1.5);
  EXPECT_NEAR(empty.g + empty.b, 0, 1.5);
  // Leaves out 8 pixels on each side of the cell, since JPEG codes blocks of pixels together and
  // colour from the neighbouring cells can spread over the border.
  const cli_test::Rgb black = cli_test::MeanColour(jpeg, 168, 128, 312, 232, &alpha);
  EXPECT_NEAR(black.r + black.g + black.b, 0, 3) << "JPEG has no alpha: the empty cell is black";
  // Opaque cells are as they were.
  EXPECT_EQ(cli_test::MeanColour(red, 0, 0, 160, 120, &alpha).r,
            cli_test::MeanColour(plain, 0, 0, 160, 120, &alpha).r);
}

TEST(SheetFeatures, JpegAndWebpReadBackCloseToThePng) {
  // The built-in clip's saturated gradients and bars, and a coded clip's flat frames, each
  // with labels and the header's text. (WebP's lossy mode halves the chroma, which costs
  // the built-in pattern's hard colour edges about 34 dB.)
  const std::string builtin = "--split 16 --labels --header",
                    coded = cli_test::Quote(LargeClip()) + " --split 4 --labels --header";
  // args refers to the two strings above, so they must outlive the table.
  const struct {
    const char* ext;
    const std::string& args;
  } cases[] = {{"jpg", builtin}, {"jpeg", coded}, {"webp", coded}};
  for (const auto& c : cases) {
    // The tag is the case's index, found by pointer subtraction, which works because c is a
    // reference into cases. It keeps the files of the two coded cases apart.
    const std::string tag = std::to_string(&c - cases);
    const cli_test::Picture png = Render(c.args, Out("lossy" + tag + ".png"));
    const cli_test::Picture lossy = Render(c.args, Out("lossy" + tag + "." + c.ext));
    // Two failed renders would both be 0 by 0 and pass the size checks, and Psnr would then divide
    // by zero.
    ASSERT_GT(png.width, 0) << c.ext;
    ASSERT_EQ(lossy.width, png.width) << c.ext;
    ASSERT_EQ(lossy.height, png.height) << c.ext;
    // 35 dB is a root mean square error of about 0.018, or 4.5 steps of 255.
    EXPECT_GT(Psnr(lossy, png), 35.0) << c.ext;
  }
  const std::string args = builtin;
  const cli_test::RunResult small =
      Velm(args + " --quality 10 -y -o " + cli_test::Quote(Out("small.jpg")));
  ASSERT_EQ(small.exit_code, 0) << small.output;
  // lossy0.jpg is the first case of the loop above: the same sheet at the default quality. The
  // loop must therefore run first.
  EXPECT_LT(fs::file_size(Out("small.jpg")), fs::file_size(Out("lossy0.jpg")));
}

TEST(SheetFeatures, CompressedExrIsSmallerAndHoldsTheSameFloats) {
  const std::string args = cli_test::Quote(LargeClip()) + " --depth 32 --split 9 --labels";
  // Gives no compression option, so this is the default, which must match the uncompressed floats
  // too.
  const cli_test::Picture zip = Render(args, Out("zip.exr"), true);
  const cli_test::Picture none = Render(args + " --exr-compression none", Out("none.exr"), true);
  const cli_test::Picture rle = Render(args + " --exr-compression rle", Out("rle.exr"), true);
  const cli_test::Picture png = Render(args, Out("float.png"));
  // The default has to be more than four times smaller than no compression; rle below just has to
  // be smaller.
  EXPECT_LT(fs::file_size(Out("zip.exr")) * 4, fs::file_size(Out("none.exr")));
  EXPECT_LT(fs::file_size(Out("rle.exr")), fs::file_size(Out("none.exr")));
  // Makes sure that the equalities below don't compare empty pictures.
  ASSERT_EQ(zip.width, 320);
  EXPECT_EQ(zip.rgba, none.rgba);
  EXPECT_EQ(rle.rgba, none.rgba);
  // The floats are the render's: its 16-bit PNG rounds them to 1/65535.
  double worst = 0;
  for (std::size_t i = 0; i < zip.rgba.size(); ++i)
    worst = std::max(worst, std::fabs(zip.rgba[i] - png.rgba[i]));
  // Rounding to the nearest step is off by half a step at most, about 0.0000076. The extra
  // 0.0000001 leaves room for floating-point error.
  EXPECT_LE(worst, 0.5 / 65535 + 1e-7);
}

// Deletes whatever the folder held, so files from an earlier run can't satisfy an existence check
// or upset a count of entries.
std::string Folder(const std::string& name) {
  const std::string folder = Out(name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(SheetFeatures, WithoutOutputTheSheetIsNamedAfterItsInput) {
  const std::string folder = Folder("default_name");
  // Changes into the folder first, because without -o the sheet goes to the current directory. The
  // program's and the clip's paths must still resolve from there.
  const std::string in =
      "cd " + cli_test::Quote(folder) + " && " + cli_test::Quote(VELM_CLI_PATH) + " ";
  cli_test::RunResult run =
      cli_test::Shell(in + cli_test::Quote(cli_test::LongGopClip()) + " --split 4");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::exists(folder + "/long_gop.sheet.png")) << run.output;
  // The same command without -y now finds its own sheet in the way and must refuse.
  run = cli_test::Shell(in + cli_test::Quote(cli_test::LongGopClip()) + " --split 4");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("already exists; give -y to overwrite it"), std::string::npos)
      << run.output;
  // Without an input there is no name to borrow, so the sheet gets a fixed one.
  run = cli_test::Shell(in + "--split 4");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::exists(folder + "/contact_sheet.png")) << run.output;
}

TEST(SheetFeatures, ABatchGoesOnPastAFailureAndSaysSoOnce) {
  const std::string folder = Folder("batch");
  fs::create_directories(folder + "/in/deeper");
  fs::copy_file(cli_test::LongGopClip(), folder + "/in/one.mp4");
  // The name has two extensions, to show that {stem} drops just the last: two.mkv.mp4 becomes
  // two.mkv.
  fs::copy_file(cli_test::ShortGopClip(), folder + "/in/two.mkv.mp4");
  fs::copy_file(cli_test::LongGopClip(), folder + "/in/deeper/three.mp4");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // program runs.
  std::ofstream(folder + "/in/broken.mp4") << "not a video";
  std::ofstream(folder + "/in/notes.txt") << "not a video either";
  fs::create_directories(folder + "/out");
  const std::string q = cli_test::Quote(folder + "/in/");
  cli_test::RunResult run =
      Velm(q + "one.mp4 " + q + "two.mkv.mp4 " + q + "broken.mp4 --split 4 --jobs 2 -o " +
           cli_test::Quote(folder + "/out/{stem}.png"));
  EXPECT_EQ(run.exit_code, 3) << "not a video: " << run.output;
  EXPECT_TRUE(fs::exists(folder + "/out/one.png"));
  EXPECT_TRUE(fs::exists(folder + "/out/two.mkv.png"));
  // Exactly two entries: the failed input leaves no partial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/out"), fs::directory_iterator()), 2);
  std::istringstream lines(run.output);
  int error_lines = 0;
  // Counts the lines that name the broken file, so an error reported twice fails the test.
  for (std::string line; std::getline(lines, line);)
    error_lines += line.find("broken.mp4: ") != std::string::npos;
  EXPECT_EQ(error_lines, 1) << run.output;
  EXPECT_NE(run.output.find("2 of 3 sheets written, 1 failed"), std::string::npos) << run.output;

  // A folder: its video files only, the subfolder's too with --recursive, each beside its input.
  run = Velm(q + " --split 4 -r -o '{dir}/{stem}.sheet.jpg'");
  // broken.mp4 is still in the folder, yet the run succeeds: a file found by scanning is passed
  // over, while one named on the command line counts as a failure.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* sheet :
       {"/in/one.sheet.jpg", "/in/two.mkv.sheet.jpg", "/in/deeper/three.sheet.jpg"}) {
    const auto frames = cli_test::DecodeFrames(folder + sheet);
    ASSERT_EQ(frames.size(), 1u) << sheet << "\n" << run.output;
    // The sheet is as wide as its 64 pixel clip.
    EXPECT_EQ(frames[0].width, 64);
  }
  EXPECT_FALSE(fs::exists(folder + "/in/broken.sheet.jpg"));
  EXPECT_FALSE(fs::exists(folder + "/in/notes.sheet.jpg"));
}

TEST(SheetFeatures, TwoInputsForOneOutputAreRefusedBeforeAnyWork) {
  const std::string folder = Folder("collide");
  fs::create_directories(folder + "/a");
  fs::create_directories(folder + "/b");
  fs::copy_file(cli_test::LongGopClip(), folder + "/a/clip.mp4");
  fs::copy_file(cli_test::LongGopClip(), folder + "/b/clip.mp4");
  const std::string a = cli_test::Quote(folder + "/a/clip.mp4"),
                    b = cli_test::Quote(folder + "/b/clip.mp4");
  // Three ways to collide: two folders with a clip.mp4 each and a pattern that drops the folder, a
  // fixed output name, and the same input given twice.
  const struct {
    std::string args;
  } cases[] = {
      {a + " " + b + " -o " + cli_test::Quote(folder + "/{stem}.png")},
      {a + " " + b + " -o " + cli_test::Quote(folder + "/one.png")},
      {a + " " + a + " -o " + cli_test::Quote(folder + "/{dir}/../{name}.png")},
  };
  for (const auto& c : cases) {
    const cli_test::RunResult run = Velm(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find("would both be written to"), std::string::npos) << run.output;
    // The four entries are the folders a and b and the clip in each, so any sheet or temporary
    // file would raise the count.
    EXPECT_EQ(
        std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator()),
        4)
        << "nothing written for " << c.args;
  }
}

}  // namespace
