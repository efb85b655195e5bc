// Whole runs of the velmorandastine program on made clips: each cell of the sheet, decoded
// back from the file, shows the frame the frame plan picks, in Normal and Current mode and at
// 8, 16 and 32 bits; failures exit non-zero with their message and leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <sched.h>

#include "cli/media_in/media_timing.h"
#include "render/controls.h"
#include "render/frame_plan.h"
#include "tests/cli/support/frame_number.h"
#include "tests/cli/support/hostile_media.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

// Runs the program through a shell and hands back its exit code and output. Only the program's
// path is quoted here; args goes in as it stands, so a caller must quote each path itself, and can
// also pass shell-level text such as several options in one string.
cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

// Two tests that ask for the same name get the same path. That is why most runs pass -y, and why
// tests that look at a folder's contents empty that folder first.
std::string Out(const std::string& name) { return cli_test::WorkDir() + "/" + name; }

// What one render asked for, in the plug-in's own terms.
struct SheetPlan {
  // The fields are filled by position in the tables below, so their order is part of the contract:
  // count, mode, start, end, per, current frame, timing, then the sheet's size. Inserting a field
  // in the middle would silently shift the later numbers.
  std::int32_t count = 16;
  // 1 is Normal and 2 is Current, as the cases with --mode current show.
  std::int32_t mode = 1;
  double start_percent = 0, end_percent = 100;
  std::int32_t per = 1;
  // Counted in frames, not seconds: --time 2.5 on a 24 fps clip is written here as 60.
  std::int64_t current_frame = 0;
  cli::MediaTiming timing;
  // The size expected of the whole sheet, not of a cell. The default suits the coded clips at full
  // resolution; a case with --downsample gives its own.
  int width = 64, height = 48;
};

// Works out the expected plan with the same Plan and PlanInputs functions that the test links in,
// so the tests check that the program carries the plan out from its options to its pixels, not the
// plan's arithmetic itself.
velm::FramePlan PlanOf(const SheetPlan& s) {
  // PF_Fixed holds 16 bits of fraction, so a percentage is scaled by 65536 and rounded: 50 becomes
  // 3276800.
  const velm::Controls controls{s.count, s.mode,
                                static_cast<PF_Fixed>(std::lround(s.start_percent * 65536)),
                                static_cast<PF_Fixed>(std::lround(s.end_percent * 65536)), s.per};
  // The plan takes its current time in the clip's time units, hence the frame number times the
  // length of one frame in those units.
  const auto current_time = static_cast<std::int32_t>(s.current_frame * s.timing.time_step);
  return velm::Plan(
      velm::PlanInputs(controls, current_time, s.timing.time_step, s.timing.total_time));
}

// Checks every cell of a sheet of a coded clip: the planned frame's colour, or transparency
// where the plan falls outside the clip, and empty cells transparent.
void ExpectCells(const cli_test::Picture& sheet, const SheetPlan& s, const std::string& label) {
  // A failed ASSERT leaves only this helper, not the test that called it. It must still come
  // first, because the cell rectangles below are computed for the expected size and could reach
  // outside a smaller picture.
  ASSERT_EQ(sheet.width, s.width) << label;
  ASSERT_EQ(sheet.height, s.height) << label;
  const velm::FramePlan plan = PlanOf(s);
  // Walks the whole square grid rather than the cells asked for, so that the unused ones are
  // checked too. A split of 5 needs a grid of at least 9 cells, which leaves cells 5 to 8 to be
  // found empty.
  for (std::int32_t j = 0; j < plan.grid * plan.grid; ++j) {
    const velm::CellRect cell = velm::CellRectFor(plan, j, s.width, s.height);
    double alpha = 0;
    // The inside of the cell, clear of the chroma blur at a coded picture's edges.
    const int inset_x = (cell.x1 - cell.x0) > 4 ? 1 : 0, inset_y = (cell.y1 - cell.y0) > 4 ? 1 : 0;
    // The inset is dropped for a side of 4 pixels or fewer, where it would leave too little to
    // average. With 100 cells on a 64x48 sheet a cell is on average 6.4 by 4.8 pixels, so the two
    // sides can be treated differently.
    const cli_test::Rgb mean = cli_test::MeanColour(sheet, cell.x0 + inset_x, cell.y0 + inset_y,
                                                    cell.x1 - inset_x, cell.y1 - inset_y, &alpha);
    // This test comes before the frame lookup, since a cell past the split has no frame of its own
    // to compare with.
    if (j >= s.count) {
      EXPECT_EQ(alpha, 0.0) << label << ": cell " << j << " is past Split and stays empty";
      continue;
    }
    const std::int64_t frame = cli::FrameIndexAt(s.timing, velm::FrameTime(plan, j));
    // Current mode can plan frames on either side of the clip. From frame 24 by -2, cells 13 to 15
    // of 16 fall at -2, -4 and -6; from frame 30 by 2 in a clip of 36, cells 3 to 6 of 7 fall at
    // 36 to 42. These must be transparent, not held at the nearest frame.
    if (frame < 0 || frame >= s.timing.frame_count) {
      EXPECT_EQ(alpha, 0.0) << label << ": cell " << j << " shows frame " << frame
                            << ", outside the clip";
      continue;
    }
    double distance = 0;
    const int shown = cli_test::FrameOfColour(mean, &distance);
    EXPECT_NEAR(alpha, 1.0, 1e-3) << label << ": cell " << j;
    // The colours repeat after kCodedFrames frames, so a colour tells the frame only within one
    // such round, and the planned number is reduced the same way before comparing.
    EXPECT_EQ(shown, frame % cli_test::kCodedFrames)
        << label << ": cell " << j << " (colour off by " << distance << ")";
    // The lookup names the colour that matches best, however poor the match. The bound on the
    // distance keeps a blended or wrong colour from passing because it happens to lie nearest to
    // the right one.
    EXPECT_LT(distance, 12) << label << ": cell " << j;
  }
}

// Builds the timing of a clip with a whole number of frames per second; the 1 below the rate is
// its denominator.
cli::MediaTiming Timing(std::int64_t rate, std::int64_t frames) {
  cli::MediaTiming t;
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(cli::TimingFor({rate, 1}, frames, &t).ok());
  return t;
}

// One render and what it should show. The options text and the plan describe the same request
// twice, once for the program and once for the check, so a change to one needs the matching change
// to the other.
struct SheetCase {
  const char* label;
  // A function rather than a path, so that a clip is asked for only when its case is reached.
  std::string (*clip)();
  std::int64_t rate, frames;
  std::string options;
  // Its timing is left empty in the table and filled in from rate and frames when the case runs.
  SheetPlan plan;
  const char* extension;
};

TEST(RenderCommand, EveryCellShowsThePlannedFrame) {
  // Times in the options become frames in the plans: --time 1 is frame 24 and --time 2.5 is frame
  // 60 at 24 fps, while 5f and 30f are frame numbers already. For --downsample 3 the 64x48 sheet
  // becomes 22x16, as 64 / 3 = 21.3 is rounded up and 48 / 3 is exact.
  const SheetCase cases[] = {
      {"normal, 8 bit, long GOP",
       cli_test::LongGopClip,
       24,
       48,
       "",
       {16, 1, 0, 100, 1, 0, {}},
       "png"},
      {"normal part, 16 bit, short GOP",
       cli_test::ShortGopClip,
       24,
       96,
       "--split 9 --start 10 --end 90 --depth 16",
       {9, 1, 10, 90, 1, 0, {}},
       "png"},
      {"normal backwards, float, 10-bit source",
       cli_test::TenBitClip,
       24,
       32,
       "--split 5 --start 100 --end 0 --depth 32",
       {5, 1, 100, 0, 1, 0, {}},
       "exr"},
      {"current, image sequence",
       cli_test::SequencePattern,
       25,
       24,
       "--split 4 --mode current --time 5f --per 3",
       {4, 2, 0, 100, 3, 5, {}},
       "png"},
      {"current backwards past the start, 16 bit, MPEG-TS",
       cli_test::TransportStreamClip,
       24,
       40,
       "--split 16 --mode current --time 1 --per -2 --depth 16",
       {16, 2, 0, 100, -2, 24, {}},
       "png"},
      {"current past the end, float, audio first",
       cli_test::AudioFirstClip,
       24,
       36,
       "--split 7 --mode current --time 30f --per 2 --depth 32",
       {7, 2, 0, 100, 2, 30, {}},
       "exr"},
      {"current, per 0",
       cli_test::ShortGopClip,
       24,
       96,
       "--split 3 --mode current --time 2.5 --per 0",
       {3, 2, 0, 100, 0, 60, {}},
       "png"},
      {"split 100",
       cli_test::ShortGopClip,
       24,
       96,
       "--split 100",
       {100, 1, 0, 100, 1, 0, {}},
       "png"},
      {"half resolution",
       cli_test::ShortGopClip,
       24,
       96,
       "--split 4 --downsample 2",
       {4, 1, 0, 100, 1, 0, {}, 32, 24},
       "png"},
      {"a third, sides rounded up",
       cli_test::LongGopClip,
       24,
       48,
       "--split 9 --downsample 3 --depth 16",
       {9, 1, 0, 100, 1, 0, {}, 22, 16},
       "png"},
  };
  for (const SheetCase& c : cases) {
    const std::string clip = c.clip();
    ASSERT_FALSE(clip.empty()) << c.label;
    // The case's index in the array keeps the names apart, so a sheet left by one case cannot be
    // taken for the result of the next.
    const std::string out =
        Out(std::string("sheet_") + std::to_string(&c - cases) + "." + c.extension);
    const cli_test::RunResult run =
        Velm(cli_test::Quote(clip) + " -o " + cli_test::Quote(out) + " -y " + c.options);
    // Ends the whole test at the first failing run, since there would be no sheet to decode.
    ASSERT_EQ(run.exit_code, 0) << c.label << ":\n" << run.output;
    const auto pictures = cli_test::DecodeFrames(out, std::string(c.extension) == "exr");
    ASSERT_EQ(pictures.size(), 1u) << c.label;
    // A copy, because the table is const and the timing still has to be set.
    SheetPlan plan = c.plan;
    plan.timing = Timing(c.rate, c.frames);
    ExpectCells(pictures[0], plan, c.label);
  }
}

TEST(RenderCommand, ARangeIsAVideoOfTheSheetAtEachTime) {
  // The range leaves its end out: 10f-14f gives sheets at frames 10, 11, 12 and 13. The cells of
  // each lie 0, 5, 10 and 15 frames further on, so the last frame shown is 13 + 15 = 28.
  const std::string clip = cli_test::ShortGopClip();
  ASSERT_FALSE(clip.empty());
  const std::string out = Out("animated.mkv");
  const cli_test::RunResult run =
      Velm(cli_test::Quote(clip) + " -o " + cli_test::Quote(out) +
           " -y --split 4 --mode current --per 5 --range 10f-14f --depth 16 -v");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The part of the clip runs from the start of frame 10, 10 / 24 = 0.417 s, to the end of frame
  // 28, 29 / 24 = 1.208 s.
  EXPECT_NE(run.output.find("(4 sheets of 64x48, 4 frames each of " + clip +
                            " from 0:00.417 to 0:01.208) in "),
            std::string::npos)
      << run.output;
  const auto frames = cli_test::DecodeFrames(out);
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Output frame k is the sheet whose current frame is 10 + k, so a video with its sheets out of
    // order or off by one fails here.
    SheetPlan plan{4, 2, 0, 100, 5, 10 + static_cast<std::int64_t>(k), Timing(24, 96)};
    ExpectCells(frames[k], plan, "output frame " + std::to_string(k));
  }
  // The sheets need 16 distinct frames (10 to 28 by the Per of 5): each is taken from the clip
  // once.
  EXPECT_NE(run.output.find("16 taken from the clip"), std::string::npos) << run.output;
}

// In Normal mode the sheet does not change with the time: a range is that one sheet at every
// output frame, its frames decoded once.
TEST(RenderCommand, ANormalModeRangeRepeatsItsOneSheet) {
  const std::string clip = cli_test::ShortGopClip();
  ASSERT_FALSE(clip.empty());
  const std::string out = Out("normal_range.mkv");
  // 0f-5f is five output frames, 0 to 4. With 9 cells each that is 45 cells to fill, but only 9
  // different frames of the clip.
  const cli_test::RunResult run = Velm(cli_test::Quote(clip) + " -o " + cli_test::Quote(out) +
                                       " -y --split 9 --range 0f-5f -v");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto frames = cli_test::DecodeFrames(out);
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SheetPlan plan{9, 1, 0, 100, 1, static_cast<std::int64_t>(k), Timing(24, 96)};
    ExpectCells(frames[k], plan, "output frame " + std::to_string(k));
    // Exact equality, beyond the colour check above: the sheets must match to the last pixel
    // value, which also needs the video to be stored without loss.
    EXPECT_EQ(frames[k].rgba, frames[0].rgba) << "output frame " << k;
  }
  EXPECT_NE(run.output.find("9 taken from the clip"), std::string::npos) << run.output;
  // The count of planned frames is checked as well as the count taken from the clip, so that
  // repeating a sheet neither plans nor decodes its frames again.
  EXPECT_NE(run.output.find("for 9 distinct planned frames"), std::string::npos) << run.output;
}

// The PNG level changes the file, not the picture.
TEST(RenderCommand, EveryPngLevelWritesTheSamePicture) {
  const std::string clip = cli_test::Quote(cli_test::ShortGopClip());
  std::vector<cli_test::Picture> pictures;
  // The pictures are collected in this order, so pictures[0] is the one of level 0 that the other
  // two are compared with.
  for (const char* level : {"0", "1", "9"}) {
    const std::string out = Out(std::string("level") + level + ".png");
    const cli_test::RunResult run =
        Velm(clip + " -o " + cli_test::Quote(out) + " -y -q --png-level " + level);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    auto decoded = cli_test::DecodeFrames(out);
    ASSERT_EQ(decoded.size(), 1u);
    pictures.push_back(std::move(decoded[0]));
  }
  EXPECT_EQ(pictures[0].rgba, pictures[1].rgba);
  EXPECT_EQ(pictures[0].rgba, pictures[2].rgba);
  // Level 0 stores the data without compressing it, so its file must be larger than that of level
  // 9. This shows that the option reaches the encoder; equal pictures alone would also come from a
  // level that was ignored.
  EXPECT_GT(fs::file_size(Out("level0.png")), fs::file_size(Out("level9.png")));
}

TEST(RenderCommand, TheBuiltInClipsSheetShowsEachPlannedFrameNumber) {
  const std::string out = Out("built_in.png");
  // No input is named, which is how the built-in clip is asked for.
  const cli_test::RunResult run = Velm("-o " + cli_test::Quote(out) + " -y --quiet");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "") << "--quiet says nothing";
  const auto pictures = cli_test::DecodeFrames(out);
  ASSERT_EQ(pictures.size(), 1u);
  // The built-in clip has 96 frames at 24 fps like the short-GOP clip, but its sheet is 1280x720,
  // large enough for the number drawn in each cell to be read back.
  SheetPlan s{16, 1, 0, 100, 1, 0, Timing(24, 96), 1280, 720};
  const velm::FramePlan plan = PlanOf(s);
  for (std::int32_t j = 0; j < 16; ++j) {
    const velm::CellRect cell = velm::CellRectFor(plan, j, s.width, s.height);
    // The number read is the frame's own index, so it is compared without the wrapping round that
    // the coded colours need.
    EXPECT_EQ(cli_test::ReadFrameNumber(pictures[0], cell.x0, cell.y0, cell.x1, cell.y1),
              cli::FrameIndexAt(s.timing, velm::FrameTime(plan, j)))
        << "cell " << j;
  }
}

// The closing line gives the part of the clip the cells show: from the first frame shown to the
// end of the last, or the one frame they all show. The current frame, which the plug-in checks
// out before the cells, is no part of it. The built-in clip is 96 frames at 24 fps, so a
// Normal-mode cell at P percent shows frame P / 100 * 95, rounded down.
TEST(RenderCommand, TheSummaryGivesThePartOfTheClipTheCellsShow) {
  // Each text is a piece of the closing line. Most end with the closing parenthesis, which pins
  // the end time as the last thing said, and the one for a single cell leaves out the count. At 50
  // percent the frame is 47.5 rounded down to 47, and at 100 percent it is 95, whose end is 96 /
  // 24 = 4 s.
  const struct {
    const char* options;
    const char* output;
    const char* shown;
  } cases[] = {
      // Frames 47 to 95: 47 / 24 = 1.958 s, and the clip's end.
      {"--start 50", "half.png", "16 frames of the built-in clip from 0:01.958 to 0:04.000)"},
      // 76 down to 19: from 19 / 24 s to the end of 76 (77 / 24 s).
      {"--start 80 --end 20 --split 9", "backwards.png",
       "9 frames of the built-in clip from 0:00.792 to 0:03.208)"},
      {"--split 1 --start 50", "one.png", " of the built-in clip at 0:01.958)"},
      {"--start 50 --end 50 --split 4", "same.png", "4 frames of the built-in clip at 0:01.958)"},
      // 48, 41, ... -8: frame 6 is the first inside the clip, 48 the last.
      {"--mode current --time 2 --per -7 --split 9", "current_back.png",
       "9 frames of the built-in clip from 0:00.250 to 0:02.042)"},
      {"--mode current --time 2 --per 0 --split 4", "current_still.png",
       "4 frames of the built-in clip at 0:02.000)"},
      // Every sheet the same, each at a later current time than the one before.
      {"--start 50 --split 4 --range 0-0.5", "half.mkv",
       "(12 sheets of 1280x720, 4 frames each of the built-in clip from 0:01.958 to 0:04.000)"},
      // Sheets at frames 24 to 35, their cells 6 apart: 24 to 35 + 18.
      {"--mode current --per 6 --split 4 --range 1-1.5", "current.mkv",
       "(12 sheets of 1280x720, 4 frames each of the built-in clip from 0:01.000 to 0:02.250)"},
  };
  for (const auto& c : cases) {
    const cli_test::RunResult run =
        Velm(std::string(c.options) + " -y -o " + cli_test::Quote(Out(c.output)));
    ASSERT_EQ(run.exit_code, 0) << c.options << ": " << run.output;
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.options << ": " << run.output;
  }
}

TEST(RenderCommand, NamesInAnyScriptWorkForInputAndOutput) {
  const std::string clip = cli_test::LongGopClip();
  ASSERT_FALSE(clip.empty());
  const std::string input = Out("vidéo 日本.mp4");
  // Overwriting is allowed because the copy may still be there from an earlier run in the same
  // folder; without it copy_file would throw.
  fs::copy_file(clip, input, fs::copy_options::overwrite_existing);
  const std::string out = Out("planche été ①.png");
  const cli_test::RunResult run =
      Velm(cli_test::Quote(input) + " -o " + cli_test::Quote(out) + " -y --split 4");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto pictures = cli_test::DecodeFrames(out);
  ASSERT_EQ(pictures.size(), 1u);
  ExpectCells(pictures[0], SheetPlan{4, 1, 0, 100, 1, 0, Timing(24, 48)}, "non-ASCII names");
}

// Makes a copy of the short-GOP clip with a stretch in its middle overwritten by noise. Several
// tests share it, and all of them rely on the same frames being damaged.
std::string DamagedClip() {
  const std::string damaged = Out("damaged.mp4");
  // Made once and then reused. A change to the way the damage is made takes effect only after the
  // old file is gone.
  if (fs::exists(damaged)) return damaged;
  std::ifstream in(cli_test::ShortGopClip(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed seed gives the same noise each time, as the standard lays down the numbers mt19937
  // yields.
  std::mt19937 noise(1);
  // Up to 600 bytes from the middle on: the start and the end of the file stay whole, so it still
  // opens as a video and fails only when frames are decoded. The second bound stops at the end of
  // a shorter file.
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600 && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(noise());
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before its path is returned.
  std::ofstream(damaged, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

TEST(RenderCommand, BadInputExitsNonZeroWithItsMessage) {
  const std::string clip = cli_test::Quote(cli_test::LongGopClip());
  const std::string existing = Out("existing.png");
  std::ofstream(existing) << "keep me";
  // Three plug-in failures are told apart below: a path with no file cannot be read, this text
  // file can be read but not loaded, and a real library loads but lacks the entry point.
  const std::string not_a_library = Out("not_a_library.so");
  std::ofstream(not_a_library) << "nothing";
  const std::string sheet = " -o " + cli_test::Quote(Out("bad.png"));
  // The exit code tells who has to act: 2 for a command line that is wrong in itself, 3 for an
  // input that cannot be used, 1 for the other failures here. --time 9 gives 1 rather than 2,
  // because the number is valid and only turns out too large for this clip of 48 frames at 24 fps,
  // 2 s long.
  const struct {
    std::string args;
    int exit_code;
    const char* says;
  } cases[] = {
      // An input that can never succeed exits 3.
      {cli_test::Quote(Out("missing.mp4")) + sheet, 3, "No such file or directory"},
      {cli_test::Quote(cli_test::AudioOnlyClip()) + sheet, 3, "has no video stream"},
      {cli_test::Quote(DamagedClip()) + sheet, 3, "could not be used, so nothing was written"},
      {clip + sheet + " --split 0", 2, "--split: 0 is out of range (1 to 100)"},
      {clip + sheet + " --split many", 2, "--split: \"many\" is not a whole number"},
      {clip + sheet + " --mode sideways", 2, "--mode: \"sideways\" is neither normal nor current"},
      {clip + sheet + " --start 120", 2, "--start: 120 is out of range (0 to 100)"},
      {clip + sheet + " --per 5000", 2, "--per: 5000 is out of range (-1000 to 1000)"},
      {clip + sheet + " --depth 24", 2, "--depth: \"24\" is not 8, 16 or 32"},
      {clip + sheet + " --time 9", 1, "--time: 9 lies past the clip's end"},
      {clip + sheet + " --colour red", 2, "unknown option --colour"},
      {clip + " -o /proc/sheet.png", 1, "cannot write the output /proc/sheet.png"},
      {clip + " -o " + cli_test::Quote(existing), 1, "already exists; give -y to overwrite it"},
      {clip + sheet + " --plugin " + cli_test::Quote(Out("nowhere.so")), 1, "cannot be read"},
      {clip + sheet + " --plugin " + cli_test::Quote(not_a_library), 1, "cannot be loaded"},
      {clip + sheet + " --plugin " + cli_test::Quote(VELM_NOT_AN_EFFECT_PATH), 1,
       "exports no EntryPointFunc"},
  };
  for (const auto& c : cases) {
    const cli_test::RunResult run = Velm(c.args);
    // EXPECT rather than ASSERT, so one wrong message does not hide the results of the remaining
    // cases.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
    // Checked after each run, since all but two of the cases name this same output, and a file
    // left by one would otherwise go unnoticed.
    EXPECT_FALSE(fs::exists(Out("bad.png"))) << c.args;
  }
  // The case without -y must not only fail but leave the existing file's contents untouched.
  std::ifstream kept(existing);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
            "keep me");
}

TEST(RenderCommand, AFailedRunLeavesTheOldOutputAndNoTemporaryFile) {
  const std::string folder = Out("failing");
  // The folder starts empty, so that the count of its entries at the end means something.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string out = folder + "/sheet.png";
  std::ofstream(out) << "the old sheet";
  // Two ways to fail: a still that would replace an existing file, and a video that does not exist
  // yet. Only the video gets a range; 0-4 covers the clip's whole 4 s.
  for (const std::string& output : {out, folder + "/movie.mkv"}) {
    const cli_test::RunResult run =
        Velm(cli_test::Quote(DamagedClip()) + " -y -o " + cli_test::Quote(output) +
             (output == out ? "" : " --range 0-4"));
    EXPECT_EQ(run.exit_code, 3) << run.output;
    EXPECT_NE(run.output.find("did not decode cleanly"), std::string::npos) << run.output;
  }
  std::ifstream kept(out);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
            "the old sheet");
  // Counts the folder's entries. Exactly one may remain, so a partial movie.mkv or a temporary
  // file under whatever name is caught.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "only the old sheet";
}

// Reads a whole file. One that cannot be opened gives an empty string and no error, so a caller
// that compares two results must first make sure that one of them is not empty.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RenderCommand, TheOutputNeverReplacesItsInput) {
  const std::string folder = Out("own_input");
  fs::remove_all(folder);
  fs::create_directories(folder / fs::path("sequence"));
  const std::string video = folder + "/same.mp4";
  fs::copy_file(cli_test::ShortGopClip(), video);
  // A second name for the same file. Comparing paths as text cannot find this out; the program has
  // to recognise the file itself.
  fs::create_hard_link(video, folder + "/other_name.mp4");
  const std::string still = folder + "/still.png";
  // The pattern's four characters %03d become 007, which turns frame_%03d.png into the path of
  // image 7. SequencePattern is called twice, once for the text to change and once for the
  // position, so both calls must return the same string.
  fs::copy_file(
      cli_test::SequencePattern().replace(cli_test::SequencePattern().find("%03d"), 4, "007"),
      still);
  const std::string pattern = folder + "/sequence/frame_%03d.png";
  for (int i = 0; i < 24; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", i);
    fs::copy_file(fs::path(cli_test::SequencePattern()).parent_path() / name,
                  folder + "/sequence/" + name);
  }
  // The same file is reached by its own path, by the hard link, by a path relative to the current
  // folder, and as a member of a numbered sequence. In the last two cases the output's name does
  // not appear in the input's at all, only the pattern that covers it.
  const struct {
    std::string input, output, range;
  } cases[] = {
      {video, video, " --range 0-1"},
      {video, folder + "/other_name.mp4", " --range 0-1"},
      {folder + "/other_name.mp4", "./" + fs::relative(video).string(), " --range 0-1"},
      {still, still, ""},
      {pattern, folder + "/sequence/frame_013.png", ""},
      {pattern, folder + "/sequence/frame_000.png", ""},
  };
  for (const auto& c : cases) {
    const std::string before = Bytes(c.output);
    ASSERT_FALSE(before.empty()) << c.output;
    // Tried with and without -y: the refusal must come before the check for an existing file, so
    // it is exit 2 with its own message in both cases, and -y does not lift it.
    for (const char* overwrite : {"", " -y"}) {
      const cli_test::RunResult run =
          Velm(cli_test::Quote(c.input) + " -o " + cli_test::Quote(c.output) + overwrite + c.range);
      EXPECT_EQ(run.exit_code, 2) << c.input << " -> " << c.output << overwrite << "\n"
                                  << run.output;
      EXPECT_NE(run.output.find("is the input"), std::string::npos) << run.output;
      EXPECT_EQ(Bytes(c.output), before) << c.output;
    }
  }
  // In a batch, no sheet may replace any of the inputs: here the still's own sheet would.
  const std::string before = Bytes(still);
  // Here {stem} turns the video into same.png and the still into still.png, which is itself an
  // input.
  const cli_test::RunResult batch =
      Velm(cli_test::Quote(video) + " " + cli_test::Quote(still) + " -y -o '{dir}/{stem}.png'");
  EXPECT_EQ(batch.exit_code, 2) << batch.output;
  EXPECT_NE(batch.output.find("is the input"), std::string::npos) << batch.output;
  EXPECT_EQ(Bytes(still), before);
  // The video comes first and its own output is harmless. That same.png is missing shows that all
  // outputs are checked before the first render starts.
  EXPECT_FALSE(fs::exists(folder + "/same.png")) << "refused before any work";
}

TEST(RenderCommand, SkipDamagedShowsTheNearestGoodFrameAndListsEachReplacement) {
  const std::string out = Out("skipped.png");
  // The run without the option comes first and must fail. It shows that this split does reach
  // damaged frames, so the success of the next run is due to --skip-damaged.
  const cli_test::RunResult refused =
      Velm(cli_test::Quote(DamagedClip()) + " -y -o " + cli_test::Quote(out) + " --split 100");
  EXPECT_EQ(refused.exit_code, 3) << refused.output;
  const cli_test::RunResult run = Velm(cli_test::Quote(DamagedClip()) + " -y -o " +
                                       cli_test::Quote(out) + " --split 100 --skip-damaged");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // "frame 57 (at 2.375 s) of ... did not decode cleanly: ...; frame 53 shown instead"
  std::map<std::int64_t, std::int64_t> replaced;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const std::string start = "velmorandastine: frame ", end = " shown instead";
    // The last "; frame " in the line, because the decoder's message in between is free text and
    // might contain the same words.
    const std::size_t last = line.rfind("; frame ");
    // rfind with position 0 can match only at the start, so it tests for a prefix. The length is
    // checked before the subtraction in the next condition, which would wrap round for a line
    // shorter than the ending.
    if (line.rfind(start, 0) != 0 || last == std::string::npos || line.size() < end.size() ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
      continue;
    }
    // stoll reads the digits and stops at the first other character, so the rest of the line does
    // no harm. The 8 is the length of "; frame ", and the line quoted above gives replaced[57] =
    // 53.
    const std::int64_t damaged = std::stoll(line.substr(start.size())),
                       shown = std::stoll(line.substr(last + 8));
    EXPECT_LT(shown, damaged) << line;
    replaced[damaged] = shown;
  }
  // With nothing parsed, for example after a change to the message's wording, the cell check below
  // would have no replacements to verify.
  EXPECT_FALSE(replaced.empty()) << run.output;
  const auto pictures = cli_test::DecodeFrames(out);
  ASSERT_EQ(pictures.size(), 1u);
  // Each cell shows its planned frame, or the one listed in its place.
  const SheetPlan s{100, 1, 0, 100, 1, 0, Timing(24, 96)};
  const velm::FramePlan plan = PlanOf(s);
  for (std::int32_t j = 0; j < 100; ++j) {
    const velm::CellRect cell = velm::CellRectFor(plan, j, s.width, s.height);
    double alpha = 0, distance = 0;
    const int shown = cli_test::FrameOfColour(
        cli_test::MeanColour(pictures[0], cell.x0, cell.y0, cell.x1, cell.y1, &alpha), &distance);
    const std::int64_t planned = cli::FrameIndexAt(s.timing, velm::FrameTime(plan, j));
    const auto it = replaced.find(planned);
    // A damaged frame has to appear as exactly the frame named in its message; a good one has to
    // appear as itself, even next to damaged ones.
    const std::int64_t expected = it != replaced.end() ? it->second : planned;
    EXPECT_NEAR(alpha, 1.0, 1e-3) << "cell " << j;
    EXPECT_EQ(shown, expected % cli_test::kCodedFrames) << "cell " << j << ", frame " << planned;
  }
}

// A prefix that runs a command on one of the cores this test may use.
std::string OnOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the allowed cores cannot be read the prefix is empty and the command runs unrestricted:
  // the test then covers less but does not fail.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // Takes the first core that is allowed rather than core 0, which a container may withhold and
    // taskset would then refuse. The space at the end lets the caller put the command straight
    // after it.
    if (CPU_ISSET(cpu, &set)) return "taskset -c " + std::to_string(cpu) + " ";
  }
  return "";
}

// The lines of a run's output that contain text.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  // Keeps the lines in the order they were printed, without their line ends, so comparing two
  // results also compares the order.
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Flipped bits that FFmpeg conceals: the pictures decoded from them, and every picture predicted
// from those, count as damaged, the same ones on every run whatever the number of cores.
TEST(RenderCommand, ConcealedDamageFailsTheRunNamingTheSameFramesEveryTime) {
  const std::string clip = cli_test::BitFlippedClip();
  ASSERT_FALSE(clip.empty());
  const std::string out = Out("flipped.png");
  std::string first;
  // An empty prefix leaves the program all the cores. It runs twice like that, once on a single
  // core and once more unrestricted, to catch results that depend on how the threads happen to be
  // scheduled.
  for (const std::string& cores : {std::string(), std::string(), OnOneCore(), std::string()}) {
    const cli_test::RunResult run =
        cli_test::Shell(cores + cli_test::Quote(VELM_CLI_PATH) + " " + cli_test::Quote(clip) +
                        " -y -o " + cli_test::Quote(out) + " --split 100");
    EXPECT_EQ(run.exit_code, 3) << cores << run.output;
    EXPECT_FALSE(LinesWith(run.output, " did not decode cleanly").empty()) << run.output;
    EXPECT_FALSE(fs::exists(out));
    // The first run's output becomes the standard for the rest. The whole text is compared, so the
    // same frames must be named with the same messages in the same order.
    if (first.empty()) first = run.output;
    EXPECT_EQ(run.output, first) << cores;
  }
}

// Decoded from a keyframe that is not an IDR picture, H.264 complains of the pictures before it
// that later ones name: in a clean clip with open groups that is no damage.
TEST(RenderCommand, ACleanClipWithOpenGroupsHasNoDamagedFrame) {
  // Fixed groups of 24 frames with scene cuts turned off and up to 3 B-frames: 8 s at 25 fps is
  // 200 frames, so there are several open-group keyframes from which decoding may start.
  const std::string clip =
      cli_test::MakeMedia("open_gop.mp4",
                          "-f lavfi -i testsrc2=s=320x240:r=25:d=8 -c:v libx264 -pix_fmt yuv420p "
                          "-x264-params keyint=24:min-keyint=24:scenecut=0:open-gop=1:bframes=3");
  ASSERT_FALSE(clip.empty());
  // Two splits space the cells differently over the 200 frames, about 2 and about 4 frames apart,
  // so that decoding passes the group boundaries in different ways.
  for (const char* split : {"100", "49"}) {
    const cli_test::RunResult run =
        Velm(cli_test::Quote(clip) + " -y -o " + cli_test::Quote(Out("open_gop.png")) +
             " --split " + split);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("did not decode cleanly"), std::string::npos) << run.output;
  }
}

// What --skip-damaged made of a damaged clip, checked against the sheet of the clip undamaged:
// the same sheet and the same lines on every run, one core or several, each damaged frame shown
// as an earlier one, and, when FFmpeg tells all the damage, every other cell as in the undamaged
// clip's sheet.
void ExpectSkippedAlikeOnEveryRun(const std::string& clip, const std::string& clean,
                                  std::size_t spread, bool all_told, const std::string& name) {
  // A failed ASSERT here returns only from this helper; the calling loop goes on to its next clip.
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(clean.empty());
  const std::string args = " --split 100 -y -o ", whole_sheet = Out(name + "_whole.png"),
                    out = Out(name + "_skipped.png");
  // The sheet to compare with, rendered from the undamaged clip without --skip-damaged, so a
  // success also shows that the clean clip has no planned frame that counts as damaged.
  ASSERT_EQ(Velm(cli_test::Quote(clean) + args + cli_test::Quote(whole_sheet)).exit_code, 0);
  std::string sheet;
  std::vector<std::string> told;
  for (const std::string& cores :
       {std::string(), OnOneCore(), std::string(), std::string(), OnOneCore(), std::string()}) {
    const cli_test::RunResult run =
        cli_test::Shell(cores + cli_test::Quote(VELM_CLI_PATH) + " " + cli_test::Quote(clip) +
                        args + cli_test::Quote(out) + " --skip-damaged");
    ASSERT_EQ(run.exit_code, 0) << cores << run.output;
    const std::vector<std::string> lines = LinesWith(run.output, " shown instead");
    // The first run sets the standard for the sheet and for the lines; the five after it, two of
    // them on one core, are measured against it.
    if (sheet.empty()) {
      sheet = Bytes(out);
      told = lines;
    }
    // The comparison is made inside EXPECT_TRUE so that a failure prints its label and not the
    // contents of two binary files.
    EXPECT_TRUE(Bytes(out) == sheet) << cores << "a different sheet";
    EXPECT_EQ(lines, told) << cores;
  }
  // "frame 144 (at 5.760 s) of ... did not decode cleanly: ...; frame 135 shown instead"
  std::map<std::int64_t, std::int64_t> replaced;
  for (const std::string& line : told) {
    const std::size_t named = line.find("frame "), shown = line.rfind("; frame ");
    ASSERT_NE(named, std::string::npos) << line;
    ASSERT_NE(shown, std::string::npos) << line;
    // 6 and 8 are the lengths of "frame " and "; frame ", so the line quoted above gives
    // replaced[144] = 135.
    replaced[std::stoll(line.substr(named + 6))] = std::stoll(line.substr(shown + 8));
  }
  // The number of replaced frames has to exceed spread: with 10, at least 11 are needed. A lower
  // count would mean that only the broken pictures were caught and not those predicted from them.
  ASSERT_GT(replaced.size(), spread) << "the damage spreads over the frames predicted from it";
  for (const auto& [damaged, shown] : replaced) EXPECT_LT(shown, damaged);
  // When the decoder does not report all the damage, unlisted cells may differ from the clean
  // sheet, so the comparison of pixels would fail for no fault of the program.
  if (!all_told) return;
  // Every cell not replaced shows exactly what the undamaged clip's sheet shows there.
  const auto pictures = cli_test::DecodeFrames(out);
  const auto whole = cli_test::DecodeFrames(whole_sheet);
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(whole.size(), 1u);
  const SheetPlan s{100, 1, 0, 100, 1, 0, Timing(25, 250), 320, 240};
  const velm::FramePlan plan = PlanOf(s);
  int compared = 0;
  for (std::int32_t j = 0; j < 100; ++j) {
    const std::int64_t planned = cli::FrameIndexAt(s.timing, velm::FrameTime(plan, j));
    // A replaced cell shows an earlier frame on purpose, so it cannot match the clean sheet.
    if (replaced.count(planned) != 0) continue;
    const velm::CellRect cell = velm::CellRectFor(plan, j, s.width, s.height);
    int differing = 0;
    for (int y = cell.y0; y < cell.y1; ++y) {
      for (int x = cell.x0; x < cell.x1; ++x) {
        // Counts differing channel values with no tolerance. Both sheets are PNG files of the same
        // size, so frames decoded alike must come out identical.
        for (int c = 0; c < 4; ++c) differing += pictures[0].At(x, y)[c] != whole[0].At(x, y)[c];
      }
    }
    EXPECT_EQ(differing, 0) << "cell " << j << " (frame " << planned << ") shows damage";
    ++compared;
  }
  // Makes sure that enough of the 100 cells were compared; if nearly all frames were replaced, the
  // loop above would pass without having checked anything.
  EXPECT_GT(compared, 30);
}

// In H.264 in MP4; in MPEG-2 in a transport stream, which has no index: its groups are found by
// seeking by time; and in HEVC whose damage only the pictures' checksums tell.
TEST(RenderCommand, SkipDamagedWritesTheSameSheetOnEveryRunAndShowsOnlyCleanFrames) {
  const struct {
    std::string clip, clean;
    std::size_t spread;  // fewer frames than this replaced means the damage was missed
    bool all_told;       // FFmpeg tells of every damaged picture
    const char* name;
  } cases[] = {
      {cli_test::BitFlippedClip(), cli_test::MovingClip(), 10, true, "flipped"},
      // MPEG-2 has no checksums: two of its B-frames decode wrongly here without a word.
      {cli_test::BitFlippedTransportStream(), cli_test::MovingTransportStream(), 3, false,
       "flipped_ts"},
      {cli_test::BitFlippedHashedHevcClip(), cli_test::HashedHevcClip(), 10, true,
       "flipped_hashed"},
      // A damaged keyframe whose picture, and some of its group's, FFmpeg hands out unchecked.
      {cli_test::BitFlippedHashedHevcClipFrom(45), cli_test::HashedHevcClip(), 10, true,
       "flipped_hashed_45"},
      {cli_test::BitFlippedHashedHevcClipFrom(75), cli_test::HashedHevcClip(), 10, true,
       "flipped_hashed_75"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to failures reported from inside the helper, whose own line numbers are
    // the same for all the clips.
    SCOPED_TRACE(c.name);
    ExpectSkippedAlikeOnEveryRun(c.clip, c.clean, c.spread, c.all_told, c.name);
  }
}

// FFmpeg reads numbered images forward only up to a missing number: a sequence with a gap is
// refused with the numbers named, never cut short without a word.
TEST(RenderCommand, AnImageSequenceWithAGapIsRefusedNamingTheMissingNumbers) {
  const std::string source = cli_test::SequencePattern();
  ASSERT_FALSE(source.empty());
  // The last two cases mark the border of the rule. A sequence that starts at 2 because images 0
  // and 1 are absent has no gap and must render; only numbers missing between two existing images
  // count.
  const struct {
    const char* name;
    int images;  // numbered from 0, of the 24 made
    std::vector<int> removed;
    const char* says;  // empty: the sequence is whole and renders
  } cases[] = {
      {"one",
       18,
       {5},
       "image 5 is missing from the sequence (images 0 to 4 and 6 to 17 are there)"},
      {"three",
       18,
       {5, 6, 7},
       "images 5 to 7 are missing from the sequence (images 0 to 4 and 8 to 17"},
      {"last_but_one",
       18,
       {16},
       "image 16 is missing from the sequence (images 0 to 15 and 17 are"},
      {"wide",
       24,
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       "images 5 to 18 are missing"},
      {"whole", 18, {}, ""},
      {"from_two", 18, {0, 1}, ""},
  };
  for (const auto& c : cases) {
    const std::string folder = Out(std::string("gap_") + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < c.images; ++i) {
      // Skips the numbers to leave out, so the folder holds the sequence with exactly the gap
      // described.
      if (std::find(c.removed.begin(), c.removed.end(), i) != c.removed.end()) continue;
      char name[32];
      std::snprintf(name, sizeof name, "frame_%03d.png", i);
      fs::copy_file(fs::path(source).parent_path() / name, folder + "/" + name);
    }
    const std::string out = folder + "/sheet.png";
    const cli_test::RunResult run = Velm(cli_test::Quote(folder + "/frame_%03d.png") + " -y -o " +
                                         cli_test::Quote(out) + " --split 16");
    // An empty text stands for success, and such a case has no message to look for.
    if (std::string(c.says).empty()) {
      EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.output;
      continue;
    }
    EXPECT_EQ(run.exit_code, 3) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find("number the images without a gap"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

// A sheet too large or too small for its format is refused before the render with the limit
// and the way out, or written when the format can be made to take it.
TEST(RenderCommand, SheetsOutsideAFormatsLimitsAreRefusedWithTheLimitOrWritten) {
  // Makes a one-colour still of exactly the given size. setsar=1 is needed because scaling a
  // square picture to, say, 17000x8 would otherwise record non-square pixels to keep its old
  // shape.
  const auto image = [](int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return cli_test::MakeMedia("still_" + size + ".png",
                               "-f lavfi -i color=red:s=16x16 -vf scale=" + std::to_string(width) +
                                   ":" + std::to_string(height) +
                                   ",setsar=1,format=rgb24 -frames:v 1");
  };
  // The sheet takes the input's size, so a still of 17000x8 is enough to go past a limit. The
  // range 0-0.04 is one frame at 25 fps and keeps the videos short. Halved, the same still gives
  // 8500x4, which WebP takes, so the limit applies to the sheet and not to the source.
  const struct {
    int width, height;
    const char* output;
    const char* more;
    const char* says;  // empty: written, at the picture's size
  } cases[] = {
      {17000, 8, "wide.webp", "",
       "WebP cannot be wider than 16383 px, and the sheet is 17000x8; use PNG or a smaller sheet"},
      {8, 17000, "tall.webp", "", "WebP cannot be taller than 16383 px, and the sheet is 8x17000"},
      {66000, 4, "wide.jpg", "", "JPEG cannot be wider than 65535 px, and the sheet is 66000x4"},
      {17000, 8, "wide.mp4", " --range 0-0.04",
       "H.264 video (.mp4, .mov) cannot be wider than 16384 px, and the sheet is 17000x8; name the "
       "output .mkv (FFV1)"},
      {17000, 8, "wide_half.webp", " --downsample 2", ""},
      {17000, 8, "wide.mkv", " --range 0-0.04", ""},
      {1, 1, "dot.mkv", " --range 0-0.04", ""},
      {1, 5, "line.mkv", " --range 0-0.04", ""},
      {3, 2, "small.mkv", " --range 0-0.04", ""},
      {6, 3, "short.mkv", " --range 0-0.04", ""},
  };
  for (const auto& c : cases) {
    const std::string input = image(c.width, c.height);
    ASSERT_FALSE(input.empty());
    const std::string out = Out(c.output);
    const cli_test::RunResult run =
        Velm(cli_test::Quote(input) + " -y --split 4 -o " + cli_test::Quote(out) + c.more);
    if (std::string(c.says).empty()) {
      ASSERT_EQ(run.exit_code, 0) << c.output << ": " << run.output;
      const auto pictures = cli_test::DecodeFrames(out);
      ASSERT_FALSE(pictures.empty()) << c.output;
      // Only one case is reduced, and its sides divide evenly: 17000 / 2 = 8500 and 8 / 2 = 4.
      const int reduced = std::string(c.more).find("--downsample 2") != std::string::npos ? 2 : 1;
      EXPECT_EQ(pictures[0].width, c.width / reduced) << c.output;
      EXPECT_EQ(pictures[0].height, c.height / reduced) << c.output;
      continue;
    }
    EXPECT_NE(run.exit_code, 0) << c.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.output << ": " << run.output;
    // FFmpeg's own words for a size it rejects must not appear: the user should see the limit by
    // name and not the encoder's bare error.
    EXPECT_EQ(run.output.find("Invalid argument"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out)) << c.output;
  }
}

TEST(RenderCommand, AnMp4CutShortWithItsIndexAtTheEndSaysItsIndexIsMissing) {
  const std::string clip = cli_test::TruncatedMp4IndexLast();
  ASSERT_FALSE(clip.empty());
  // An MP4 file's index says where its frames lie. When it is written last, cutting the file
  // removes it and nothing can be decoded, which is why this counts as an unusable input, exit 3.
  const cli_test::RunResult run =
      Velm(cli_test::Quote(clip) + " -y -o " + cli_test::Quote(Out("no_index.png")));
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find(clip + " is cut short: its index (the moov box"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("a complete copy of the file is needed, or one written with its index "
                            "first (ffmpeg -movflags +faststart)"),
            std::string::npos)
      << run.output;
  // Cut where its index comes first, the file is rendered as far as it goes.
  const cli_test::RunResult faststart = Velm(cli_test::Quote(cli_test::TruncatedMp4()) + " -y -o " +
                                             cli_test::Quote(Out("faststart.png")));
  EXPECT_EQ(faststart.exit_code, 0) << faststart.output;
}

TEST(RenderCommand, AFileCutShortIsRenderedAsFarAsItGoesWithOneLineSayingSo) {
  for (const std::string& clip : {cli_test::TruncatedMatroska(), cli_test::TruncatedMp4()}) {
    ASSERT_FALSE(clip.empty());
    const std::string out = Out("cut_short.png");
    const cli_test::RunResult run =
        Velm(cli_test::Quote(clip) + " -y -o " + cli_test::Quote(out) + " --split 9");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string opening = "velmorandastine: the file ends at ";
    const std::size_t at = run.output.find(opening);
    ASSERT_NE(at, std::string::npos) << run.output;
    std::size_t length = 0;
    // Reads the time at which the file ends out of the message and notes how many characters it
    // took, so that the text after the number can be checked without knowing the number
    // beforehand.
    const double ends = std::stod(run.output.substr(at + opening.size()), &length);
    // rfind with position 0 returns 0 only if the rest of the output starts with this text. The
    // line break at its end makes sure that nothing more is said on that line.
    EXPECT_EQ(
        run.output.substr(at + opening.size() + length)
            .rfind(" s, earlier than its header's 4.000 s; the sheet covers what is there\n", 0),
        0u)
        << run.output;
    // Rounded, because the printed time is itself rounded: 59 frames end at 59 / 24 = 2.4583 s,
    // and 2.458 * 24 = 58.99 must give 59 again.
    const std::int64_t frames = std::lround(ends * 24);
    EXPECT_LT(frames, 96);
    const auto pictures = cli_test::DecodeFrames(out);
    ASSERT_EQ(pictures.size(), 1u);
    // The plan is made for the frames that are left, so the cells spread over the shorter clip,
    // and its last cell shows the last frame present rather than an empty place near frame 95.
    ExpectCells(pictures[0], SheetPlan{9, 1, 0, 100, 1, 0, Timing(24, frames)}, clip);
  }
  // A whole file says nothing of the kind.
  const cli_test::RunResult whole = Velm(cli_test::Quote(cli_test::ShortGopClip()) + " -y -o " +
                                         cli_test::Quote(Out("whole.png")));
  EXPECT_EQ(whole.output.find("earlier than its header"), std::string::npos) << whole.output;
}

TEST(RenderCommand, StandardInputAndOutputStandForFiles) {
  const std::string clip = cli_test::Quote(cli_test::ShortGopClip());
  const std::string sheet = Out("from_stdin.png");
  // A pipe, a redirected file, and the sheet itself to a pipe.
  // (Braces keep the messages out of the redirected standard output.)
  const cli_test::RunResult piped =
      cli_test::Shell("{ cat " + clip + " | " + cli_test::Quote(VELM_CLI_PATH) +
                      " - --split 4 -o - > " + cli_test::Quote(sheet) + "; }");
  ASSERT_EQ(piped.exit_code, 0) << piped.output;
  EXPECT_NE(
      piped.output.find(
          "wrote standard output (64x48, 4 frames of standard input from 0:00.000 to 0:04.000)"),
      std::string::npos)
      << piped.output;
  auto pictures = cli_test::DecodeFrames(sheet);
  ASSERT_EQ(pictures.size(), 1u);
  ExpectCells(pictures[0], SheetPlan{4, 1, 0, 100, 1, 0, Timing(24, 96)}, "piped");
  const std::string exr = Out("from_stdin.exr");
  // An output of - has no extension to tell the format; this run asks for --depth 32 and its
  // result is read back as EXR.
  const cli_test::RunResult redirected =
      cli_test::Shell("{ " + cli_test::Quote(VELM_CLI_PATH) + " - --split 9 --depth 32 -o - < " +
                      clip + " > " + cli_test::Quote(exr) + "; }");
  ASSERT_EQ(redirected.exit_code, 0) << redirected.output;
  pictures = cli_test::DecodeFrames(exr, true);
  ASSERT_EQ(pictures.size(), 1u);
  ExpectCells(pictures[0], SheetPlan{9, 1, 0, 100, 1, 0, Timing(24, 96)}, "redirected, EXR");
  // Failures name the streams, not the temporary files behind them.
  const cli_test::RunResult full = cli_test::Shell("{ " + cli_test::Quote(VELM_CLI_PATH) +
                                                   " - -o - < " + clip + " > /dev/full; }");
  EXPECT_EQ(full.exit_code, 4) << "a full disk is worth a retry";
  EXPECT_NE(full.output.find("cannot write standard output: No space left on device"),
            std::string::npos)
      << full.output;
  const cli_test::RunResult junk =
      cli_test::Shell("echo nonsense | " + cli_test::Quote(VELM_CLI_PATH) + " - -o " +
                      cli_test::Quote(Out("junk.png")));
  EXPECT_EQ(junk.exit_code, 3) << "not media";
  EXPECT_NE(junk.output.find("cannot open standard input"), std::string::npos) << junk.output;
  // The message must speak of standard input and not show a path under /proc/, which would mean
  // nothing to the user.
  EXPECT_EQ(junk.output.find("/proc/"), std::string::npos) << junk.output;
}

TEST(RenderCommand, HelpListsTheOptionsAndExitsZero) {
  const cli_test::RunResult run = Velm("--help");
  EXPECT_EQ(run.exit_code, 0);
  // Only pieces of the help are looked for, so its wording and layout can change as long as these
  // options stay listed.
  for (const char* expected : {"Usage: velmorandastine [INPUT...] [-o OUTPUT]", "--split N",
                               "--per N", "--range A-B", "--depth"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected;
  }
}

// One of a thing is said as one: a sheet of one frame, a seek preview of one thumbnail.
TEST(RenderCommand, CountsOfOneAreSingular) {
  const std::string clip = cli_test::Quote(cli_test::ShortGopClip());
  // The verb is checked along with the noun: "1 frame lies from". The clip lasts 4 s, so an
  // interval of 10 s leaves room for a single thumbnail.
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"--split 1 -o " + cli_test::Quote(Out("one.png")), "(64x48, 1 frame of "},
      {"--split 1 -v -o " + cli_test::Quote(Out("one.png")),
       "decoding: 1 frame decoded for 1 distinct planned frame; 1 frame lies from"},
      {"--interval 10 -o " + cli_test::Quote(Out("one.vtt")), " (1 thumbnail of "},
  };
  for (const auto& c : cases) {
    const cli_test::RunResult run = Velm(clip + " -y " + c.args);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

// Standard input without -o is named stdin.sheet.png in the current folder.
TEST(RenderCommand, StandardInputWithoutAnOutputIsNamedStdin) {
  const std::string folder = Out("stdin_named");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The run has to happen inside the folder, because the default name is resolved against the
  // current one. The paths of the program and the clip must therefore be valid from there too.
  const cli_test::RunResult run =
      cli_test::Shell("cd " + cli_test::Quote(folder) + " && " + cli_test::Quote(VELM_CLI_PATH) +
                      " - --split 4 -q < " + cli_test::Quote(cli_test::ShortGopClip()));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(folder + "/stdin.sheet.png")) << run.output;
  // Guards against taking the - of the command line for the input's name.
  EXPECT_FALSE(std::filesystem::exists(folder + "/-.sheet.png")) << run.output;
}

TEST(RenderCommand, TheProgressBarShowsOnATerminalOnly) {
  const std::string clip = cli_test::Quote(cli_test::LongGopClip());
  const std::string command =
      cli_test::Quote(VELM_CLI_PATH) + " " + clip + " -y -o " + cli_test::Quote(Out("tty.png"));
  // script(1) gives the program a terminal. The bar is cleared before the summary, of one input
  // or of a batch, and not drawn after it.
  const std::string batch = cli_test::Quote(VELM_CLI_PATH) + " " + clip + " " +
                            cli_test::Quote(cli_test::ShortGopClip()) + " --jobs 1 -y -o " +
                            cli_test::Quote(Out("tty_{stem}.png"));
  // Each pair is a command and the start of the summary it should print, for one input and for a
  // batch.
  for (const auto& [run_command, summary] :
       {std::pair<std::string, std::string>{command, "velmorandastine: wrote "},
        {batch, "velmorandastine: 2 of 2 sheets written"}}) {
    // With -e, script returns the exit code of the command instead of its own; -q drops its own
    // messages, and the transcript it would write goes to /dev/null.
    const cli_test::RunResult tty =
        cli_test::Shell("script -qec " + cli_test::Quote(run_command) + " /dev/null");
    EXPECT_EQ(tty.exit_code, 0) << tty.output;
    EXPECT_NE(tty.output.find("%  frames "), std::string::npos) << tty.output;
    const std::size_t at = tty.output.find(summary);
    ASSERT_NE(at, std::string::npos) << tty.output;
    // The four characters just before the summary return to the start of the line and erase it, so
    // the summary does not land on the remains of the bar.
    EXPECT_EQ(tty.output.compare(at - 4, 4, "\r\x1b[K"), 0) << tty.output;
    // The search starts at the summary, since the bar is expected before it and not after.
    EXPECT_EQ(tty.output.find("%  frames", at), std::string::npos) << tty.output;
  }
  const cli_test::RunResult quiet =
      cli_test::Shell("script -qec " + cli_test::Quote(command + " --quiet") + " /dev/null");
  // No percent sign at all may appear, which rules out even a single drawing of the bar on a real
  // terminal.
  EXPECT_EQ(quiet.output.find('%'), std::string::npos) << quiet.output;
  // Without a terminal the bar stays away without --quiet, but the summary must still be there,
  // which tells this case from the quiet one.
  const cli_test::RunResult piped = Velm(clip + " -y -o " + cli_test::Quote(Out("pipe.png")));
  EXPECT_EQ(piped.output.find('%'), std::string::npos) << piped.output;
  EXPECT_NE(piped.output.find("wrote"), std::string::npos) << piped.output;
}

}  // namespace
