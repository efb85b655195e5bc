// Whole runs with the options that choose which frames the cells show: a blank or blurred planned
// frame gives way to a nearby one, --fast shows keyframes, --scenes one cell per shot and
// --interval a cell every N seconds; the labels name the frame shown. The clips are small and
// made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "tests/cli/support/media.h"

namespace {

cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

std::string Out(const std::string& name) { return cli_test::WorkDir() + "/" + name; }

cli_test::Picture Render(const std::string& args, const std::string& out,
                         std::string* log = nullptr) {
  const cli_test::RunResult run = Velm(args + " -y -o " + cli_test::Quote(out));
  EXPECT_EQ(run.exit_code, 0) << args << "\n" << run.output;
  if (log != nullptr) *log = run.output;
  auto frames = cli_test::DecodeFrames(out);
  EXPECT_EQ(frames.size(), 1u) << out;
  return frames.empty() ? cli_test::Picture{} : frames[0];
}

// 96 frames (4 s at 24 fps) of a moving test pattern, 360x200 so that cells of Split 4 take
// labels, a keyframe every 8 frames; filter applied to the frames `when` picks.
std::string PatternClip(const std::string& name, const std::string& when,
                        const std::string& filter) {
  const std::string picked =
      filter.empty() ? "" : ",split[a][b];[b]" + filter + "[f];[a][f]overlay=enable='" + when + "'";
  return cli_test::MakeMedia(name, "-f lavfi -i testsrc2=size=360x200:rate=24:duration=4" +
                                       std::string(" -vf \"null") + picked +
                                       "\" -c:v libx264 -g 8 -keyint_min 8 -sc_threshold 0 "
                                       "-bf 2 -crf 18 -pix_fmt yuv420p");
}

// (planned, shown) of each line -v writes for a cell shown as another frame.
std::vector<std::pair<int, int>> Substitutions(const std::string& log) {
  std::vector<std::pair<int, int>> found;
  const std::regex line(R"(frame (\d+) \([^)]*\) is [a-z ]+: frame (\d+) \([^)]*\) shown instead)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it)
    found.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  return found;
}

bool SamePixels(const cli_test::Picture& a, const cli_test::Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// Planned frames 0, 12, 24 and 36 (Current mode, Per 12) are black, and so are the two after
// each: the cells show frames 3, 15, 27 and 39, the first clean ones forward, exactly as the
// exact sheet from frame 3 shows them, labels included.
TEST(FramesWorthLookingAt, BlankPlannedFramesGiveWayToTheNearestCleanOnes) {
  const std::string clip =
      cli_test::Quote(PatternClip("fades.mp4", "lt(mod(n,12),3)", "drawbox=c=black:t=fill"));
  const std::string plan = clip + " --split 4 --mode current --per 12 --labels frames";
  std::string log;
  const cli_test::Picture skipped = Render(plan + " --skip-blank -v", Out("skip.png"), &log);
  const cli_test::Picture expected = Render(plan + " --time 3f", Out("from3.png"));
  const cli_test::Picture plain = Render(plan, Out("plain.png"));
  EXPECT_TRUE(SamePixels(skipped, expected)) << log;
  EXPECT_FALSE(SamePixels(plain, expected));
  const std::vector<std::pair<int, int>> want = {{0, 3}, {12, 15}, {24, 27}, {36, 39}};
  EXPECT_EQ(Substitutions(log), want) << log;
  EXPECT_NE(log.find("4 cells show another frame than planned (4 for blank frames)"),
            std::string::npos)
      << log;
  // Per 4 (0, 4, 8, 12): no stand-in beyond 2 frames. Frame 0 stays black (1 and 2 are black
  // too, and nothing comes before it); 12 finds none forward and takes 11, backward.
  Render(clip + " --split 4 --mode current --per 4 --skip-blank -v", Out("near.png"), &log);
  EXPECT_EQ(Substitutions(log), (std::vector<std::pair<int, int>>{{12, 11}})) << log;
}

TEST(FramesWorthLookingAt, BlurredPlannedFramesGiveWayToSharpOnesNearby) {
  const std::string clip =
      cli_test::Quote(PatternClip("blurred.mp4", "eq(mod(n,12),0)", "gblur=sigma=6"));
  std::string log;
  Render(clip + " --split 4 --mode current --per 12 --time 12f --skip-blurry -v", Out("sharp.png"),
         &log);
  const std::vector<std::pair<int, int>> found = Substitutions(log);
  ASSERT_EQ(found.size(), 4u) << log;
  for (std::size_t j = 0; j < found.size(); ++j) {
    EXPECT_EQ(found[j].first, 12 + 12 * static_cast<int>(j)) << log;
    EXPECT_LE(std::abs(found[j].second - found[j].first), 3) << log;
    EXPECT_NE(found[j].second % 12, 0) << log;
  }
  // The sharp frames in between are left alone.
  Render(clip + " --split 4 --mode current --per 12 --time 13f --skip-blurry -v",
         Out("sharp13.png"), &log);
  EXPECT_TRUE(Substitutions(log).empty()) << log;
}

// Keyframes every 8 frames: Per 9 plans 0, 9, 18 and 27, whose nearest keyframes are 0, 8, 16
// and 24, the frames the exact sheet of Per 8 shows.
TEST(FramesWorthLookingAt, FastCellsAreTheNearestKeyframesAndTheirLabelsSaySo) {
  const std::string clip = cli_test::Quote(PatternClip("gop8.mp4", "", ""));
  const std::string plan = clip + " --split 4 --mode current --labels frames";
  std::string log;
  const cli_test::Picture fast = Render(plan + " --per 9 --fast -v", Out("fast.png"), &log);
  const cli_test::Picture exact = Render(plan + " --per 8", Out("exact8.png"));
  const cli_test::Picture planned = Render(plan + " --per 9", Out("exact9.png"));
  EXPECT_TRUE(SamePixels(fast, exact)) << log;
  EXPECT_FALSE(SamePixels(fast, planned));
  const std::vector<std::pair<int, int>> want = {{9, 8}, {18, 16}, {27, 24}};
  EXPECT_EQ(Substitutions(log), want) << log;
  // Each keyframe decoded alone: 4 frames, and the current frame 0, which is cell 0's.
  EXPECT_NE(log.find(" 4 decoded"), std::string::npos) << log;
  // With --skip-blank a blank keyframe gives way too. Keyframes 0, 8, 24 and 32 for Per 12; 0 and
  // 24 are black (as are 1, 2, 25 and 26): 3 and 27 are shown.
  const std::string fades =
      cli_test::Quote(PatternClip("fades.mp4", "lt(mod(n,12),3)", "drawbox=c=black:t=fill"));
  Render(fades + " --split 4 --mode current --per 12 --fast --skip-blank -v", Out("fast_blank.png"),
         &log);
  const std::vector<std::pair<int, int>> both = {{0, 3}, {12, 8}, {24, 27}, {36, 32}};
  EXPECT_EQ(Substitutions(log), both) << log;
  EXPECT_NE(log.find("(2 for blank frames, 2 for the nearest keyframe)"), std::string::npos) << log;
}

// Mean colour of the centre of cell j of a grid x grid sheet; *alpha its opacity.
cli_test::Rgb CellCentre(const cli_test::Picture& sheet, int grid, int j, double* alpha) {
  const int w = sheet.width / grid, h = sheet.height / grid;
  const int x = (j % grid) * w + w / 2, y = (j / grid) * h + h / 2;
  return cli_test::MeanColour(sheet, x - 2, y - 2, x + 3, y + 3, alpha);
}

// Seven flat grey shots of 12, 36, 6, 24, 18, 9 and 15 frames at 24 fps; grey levels far apart.
const int kShotLengths[] = {12, 36, 6, 24, 18, 9, 15};
const int kShotGreys[] = {0x10, 0xF0, 0x30, 0xD0, 0x50, 0xB0, 0x20};

std::string SevenShotsClip() {
  std::string inputs, chain;
  for (int i = 0; i < 7; ++i) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", kShotGreys[i], kShotGreys[i],
                  kShotGreys[i]);
    inputs += " -f lavfi -i color=c=" + std::string(colour) +
              ":s=160x90:r=24:d=" + std::to_string(kShotLengths[i] / 24.0);
    chain += "[" + std::to_string(i) + "]";
  }
  return cli_test::MakeMedia("shots.mp4",
                             inputs + " -filter_complex \"" + chain +
                                 "concat=n=7,format=yuv420p\" -c:v libx264 -g 48 -crf 10");
}

TEST(FramesWorthLookingAt, ScenesGiveOneCellPerShotInOrder) {
  const int* lengths = kShotLengths;
  const int* greys = kShotGreys;
  std::string inputs, chain;
  for (int i = 0; i < 7; ++i) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", greys[i], greys[i], greys[i]);
    inputs += " -f lavfi -i color=c=" + std::string(colour) +
              ":s=160x90:r=24:d=" + std::to_string(lengths[i] / 24.0);
    chain += "[" + std::to_string(i) + "]";
  }
  const std::string shots = inputs + " -filter_complex \"" + chain + "concat=n=7";
  const std::string clip = cli_test::Quote(
      cli_test::MakeMedia("shots.mp4", shots + ",format=yuv420p\" -c:v libx264 -g 48 -crf 10"));
  // The grey copies come from the luma plane of 8- and 10-bit pictures, through the scaler
  // from RGB ones.
  const std::string ten_bit = cli_test::Quote(
      cli_test::MakeMedia("shots10.mkv", shots + ",format=yuv420p10le\" -c:v libx264 -crf 10"));
  const std::string rgb =
      cli_test::Quote(cli_test::MakeMedia("shots_rgb/%03d.png", shots + ",format=rgb24\"")) +
      " --fps 24";
  std::string log;
  for (const std::string& input : {clip, ten_bit, rgb}) {
    const cli_test::Picture sheet = Render(input + " --scenes --split 9", Out("scenes.png"), &log);
    EXPECT_NE(log.find("7 frames of"), std::string::npos) << log;
    ASSERT_EQ(sheet.width, 160);
    for (int j = 0; j < 9; ++j) {
      double alpha = 0;
      const cli_test::Rgb c = CellCentre(sheet, 3, j, &alpha);
      if (j < 7) {
        EXPECT_GT(alpha, 0.99) << input << " cell " << j;
        EXPECT_NEAR(c.g, greys[j], 6) << input << " cell " << j << " shows shot " << j;
      } else {
        EXPECT_LT(alpha, 0.01) << input << " cell " << j << " is past the last shot";
      }
    }
  }
  // At most 4 cells: the three cuts with the largest grey steps stay (0x10 to 0xF0, 0xF0 to
  // 0x30, 0x30 to 0xD0), and the cells show shots 0, 1, 2 and the middle of the rest.
  const cli_test::Picture four = Render(clip + " --scenes --split 4", Out("scenes4.png"), &log);
  EXPECT_NE(log.find("4 frames of"), std::string::npos) << log;
  const int four_greys[] = {0x10, 0xF0, 0x30, -1};
  for (int j = 0; j < 3; ++j) {
    double alpha = 0;
    EXPECT_NEAR(CellCentre(four, 2, j, &alpha).g, four_greys[j], 6) << "cell " << j;
  }
  // From 50% (frame 60, inside shot 3): shots 3 to 6.
  const cli_test::Picture half =
      Render(clip + " --scenes --start 50 --split 4", Out("scenes_half.png"), &log);
  const int half_greys[] = {0xD0, 0x50, 0xB0, 0x20};
  for (int j = 0; j < 4; ++j) {
    double alpha = 0;
    EXPECT_NEAR(CellCentre(half, 2, j, &alpha).g, half_greys[j], 6) << "cell " << j;
  }
}

// Two grey shots of 64 frames, a keyframe at each. With one cell the cut is dropped: the middle
// of the whole is frame 63, the last of the first shot, and the keyframe beside it, the second
// shot's first, is shown instead, decoded alone. With two cells each shot shows its own middle.
TEST(FramesWorthLookingAt, AKeyframeBesideAShotsMiddleIsShownInItsPlace) {
  const std::string clip = cli_test::Quote(cli_test::MakeMedia(
      "two_shots.mp4",
      "-f lavfi -i color=c=0x202020:s=160x90:r=24 -f lavfi -i color=c=0xE0E0E0:s=160x90:r=24 "
      "-filter_complex \"[0]trim=end_frame=64[a];[1]trim=end_frame=64[b];[a][b]concat=n=2,"
      "format=yuv420p\" -c:v libx264 -g 64 -sc_threshold 0 -crf 10"));
  std::string log;
  const cli_test::Picture one = Render(clip + " --scenes --split 1 -v", Out("one_shot.png"), &log);
  double alpha = 0;
  EXPECT_NEAR(CellCentre(one, 1, 0, &alpha).g, 0xE0, 6) << log;
  EXPECT_NE(log.find("1 frame decoded for 1 distinct planned frame"), std::string::npos) << log;
  const cli_test::Picture two = Render(clip + " --scenes --split 2 -v", Out("two_shots.png"), &log);
  EXPECT_NEAR(CellCentre(two, 2, 0, &alpha).g, 0x20, 6) << log;
  EXPECT_NEAR(CellCentre(two, 2, 1, &alpha).g, 0xE0, 6) << log;
}

// 64 coded frames (2.667 s at 24 fps): --interval 0.5 gives cells at 0, 0.5, ... 2.5 s, frames
// 0, 12, 24, 36, 48 and 60; from 25% (0.667 s) at 16, 28, 40 and 52.
TEST(FramesWorthLookingAt, IntervalPutsACellEveryNSeconds) {
  const std::string clip = cli_test::Quote(cli_test::MakeMedia(
      "coded64.mp4",
      cli_test::CodedSource(160, 90, 24, 64) + " -c:v libx264 -crf 10 -pix_fmt yuv444p"));
  const struct {
    std::string args;
    int grid;
    std::vector<int> frames;
  } cases[] = {{"--interval 0.5", 3, {0, 12, 24, 36, 48, 60}},
               {"--interval 0.5 --start 25", 2, {16, 28, 40, 52}}};
  for (const auto& c : cases) {
    const cli_test::Picture sheet = Render(clip + " " + c.args, Out("interval.png"));
    for (int j = 0; j < c.grid * c.grid; ++j) {
      double alpha = 0, distance = 0;
      const cli_test::Rgb colour = CellCentre(sheet, c.grid, j, &alpha);
      if (j < static_cast<int>(c.frames.size())) {
        EXPECT_EQ(cli_test::FrameOfColour(colour, &distance), c.frames[j])
            << c.args << " cell " << j;
      } else {
        EXPECT_LT(alpha, 0.01) << c.args << " cell " << j;
      }
    }
  }
  const cli_test::RunResult refused =
      Velm(clip + " --interval 0.1 --split 20 -y -o " + cli_test::Quote(Out("refused.png")));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("--interval 0.1 makes 27 cells, more than --split 20 allows"),
            std::string::npos)
      << refused.output;
}

// Each mode in a batch of two clips, and in a --range video.
TEST(FramesWorthLookingAt, TheModesWorkInABatchAndInARangeVideo) {
  const std::string fades = PatternClip("fades.mp4", "lt(mod(n,12),3)", "drawbox=c=black:t=fill");
  const std::string gop8 = PatternClip("gop8.mp4", "", "");
  for (const std::string mode :
       {"--skip-blank", "--skip-blurry", "--fast", "--scenes", "--interval 1",
        "--scenes --skip-blank --skip-blurry", "--interval 1 --fast --skip-blank",
        "--scenes --mode current --fast --skip-blurry"}) {
    const cli_test::RunResult batch =
        Velm(cli_test::Quote(fades) + " " + cli_test::Quote(gop8) + " " + mode + " -y -o " +
             cli_test::Quote(Out("batch_{stem}.png")));
    EXPECT_EQ(batch.exit_code, 0) << mode << "\n" << batch.output;
    EXPECT_EQ(cli_test::DecodeFrames(Out("batch_fades.png")).size(), 1u) << mode;
    EXPECT_EQ(cli_test::DecodeFrames(Out("batch_gop8.png")).size(), 1u) << mode;
    const std::string video = Out("range.mkv");
    const cli_test::RunResult range = Velm(cli_test::Quote(fades) + " " + mode +
                                           " --range 0f-6f -y -o " + cli_test::Quote(video));
    EXPECT_EQ(range.exit_code, 0) << mode << "\n" << range.output;
    EXPECT_EQ(cli_test::DecodeFrames(video).size(), 6u) << mode;
  }
  // Current mode with a range: each sheet's black cells give way.
  std::string log;
  const cli_test::RunResult current =
      Velm(cli_test::Quote(fades) +
           " --split 4 --mode current --per 12 --skip-blank --range 0f-3f -v -y -o " +
           cli_test::Quote(Out("current.mkv")));
  EXPECT_EQ(current.exit_code, 0) << current.output;
  for (const auto& [planned, shown] : Substitutions(current.output)) {
    EXPECT_GT(shown, planned) << current.output;
    EXPECT_LE(shown - planned, 6) << current.output;
  }
  EXPECT_FALSE(Substitutions(current.output).empty()) << current.output;
}

}  // namespace

namespace {

// Three patterned shots of 40, 32 and 24 frames whose middle frames (19 and 20, 55 and 56, 99 and
// 100) are blurred, and a flat grey shot of 16 frames between the second and third; no
// B-pictures, so that the cuts are found where they are.
std::string BlurredMiddlesClip() {
  const std::string blur_at = "eq(n,19)+eq(n,20)+eq(n,55)+eq(n,56)+eq(n,99)+eq(n,100)";
  return cli_test::MakeMedia(
      "blurred_shots.mp4",
      "-f lavfi -i testsrc2=size=320x180:rate=24,trim=end_frame=40 "
      "-f lavfi -i smptehdbars=size=320x180:rate=24,trim=end_frame=32 "
      "-f lavfi -i color=c=0x808080:size=320x180:rate=24,trim=end_frame=16 "
      "-f lavfi -i testsrc=size=320x180:rate=24,trim=end_frame=24 "
      "-filter_complex \"[1]drawbox=x=t*192:y=20:w=20:h=140:c=white:t=fill[b];"
      "[0][b][2][3]concat=n=4,format=yuv420p,split[a][c];[c]gblur=sigma=8[g];"
      "[a][g]overlay=enable='" +
          blur_at + "'\" -c:v libx264 -g 12 -bf 0 -crf 16");
}

}  // namespace

// --skip-blank and --skip-blurry judge the frames --scenes and --interval choose among the clip's
// own, a stand-in staying in its shot (or within half the interval).
TEST(FramesWorthLookingAt, ChosenFramesGiveWayWithinTheirShotOrInterval) {
  std::string log;
  // Shots 0, 1, 2, 3 at frames 0, 40, 72, 88; their middles 19, 55, 79, 99. The blurred middles
  // give way to a sharp frame of their own shot; the flat shot (its middle 79) is blank and
  // stays, having no clean frame within it.
  const std::string shots = cli_test::Quote(BlurredMiddlesClip());
  Render(shots + " --scenes --split 4 --skip-blurry --skip-blank -v", Out("scenes_sharp.png"),
         &log);
  const std::vector<std::pair<int, int>> found = Substitutions(log);
  ASSERT_EQ(found.size(), 3u) << log;
  const int planned[] = {19, 55, 99}, first[] = {0, 40, 88}, last[] = {39, 71, 111};
  for (std::size_t j = 0; j < found.size(); ++j) {
    EXPECT_EQ(found[j].first, planned[j]) << log;
    EXPECT_GE(found[j].second, first[j]) << log;
    EXPECT_LE(found[j].second, last[j]) << log;
    EXPECT_LE(std::abs(found[j].second - planned[j]), 3) << log;
    EXPECT_NE(found[j].second, planned[j] + 1) << log;  // blurred too
  }
  EXPECT_NE(log.find("(3 for blurred frames)"), std::string::npos) << log;
  // Every half second (12 frames) of the clip of fades: frames 0, 12, ... 84 are black, and so are
  // the two after each; each gives way to the third after it, within half the interval.
  const std::string fades =
      cli_test::Quote(PatternClip("fades.mp4", "lt(mod(n,12),3)", "drawbox=c=black:t=fill"));
  Render(fades + " --interval 0.5 --skip-blank -v", Out("interval_blank.png"), &log);
  std::vector<std::pair<int, int>> want;
  for (int at = 0; at < 96; at += 12) want.emplace_back(at, at + 3);
  EXPECT_EQ(Substitutions(log), want) << log;
  // At --interval 0.125 (3 frames, to 1.2 s) the reach is one frame: 0 finds none (1 is black
  // too), 12 and 24 take the frame before them.
  Render(fades + " --interval 0.125 --end 30 --skip-blank -v", Out("interval_near.png"), &log);
  EXPECT_EQ(Substitutions(log), (std::vector<std::pair<int, int>>{{12, 11}, {24, 23}})) << log;
  // With --fast each cell shows the keyframe (one every 8 frames) nearest it within its stretch,
  // decoded alone: 0.375 s (9 frames) apart, 9 shows 8, 36 shows 32 (40 is as near), 45 shows 48.
  const std::string gop8 = cli_test::Quote(PatternClip("gop8.mp4", "", ""));
  Render(gop8 + " --interval 0.375 --fast -v", Out("interval_fast.png"), &log);
  const std::vector<std::pair<int, int>> keyframes = {
      {9, 8}, {18, 16}, {27, 24}, {36, 32}, {45, 48}, {54, 56}, {63, 64}, {81, 80}, {90, 88}};
  EXPECT_EQ(Substitutions(log), keyframes) << log;
  EXPECT_NE(log.find(" 11 decoded"), std::string::npos) << log;
}

// In Current mode the sheet starts at the chosen frame whose shot (or half-interval) holds the
// current time and moves Per chosen frames from cell to cell.
TEST(FramesWorthLookingAt, CurrentModeStartsAtTheChosenFrameOfTheCurrentTime) {
  const std::string shots = cli_test::Quote(SevenShotsClip());
  // Shots start at frames 0, 12, 48, 54, 78, 96 and 105.
  const struct {
    std::string args;
    std::vector<int> shots;  // shown in cells 0 to 3, -1 for none
  } cases[] = {{"--time 60f", {3, 4, 5, 6}},
               {"--time 60f --per 2", {3, 5, -1, -1}},
               {"--time 30f --per -1", {1, 0, -1, -1}},
               {"--time 110f", {6, -1, -1, -1}}};
  for (const auto& c : cases) {
    const cli_test::Picture sheet =
        Render(shots + " --scenes --mode current --split 4 " + c.args, Out("current_shots.png"));
    for (int j = 0; j < 4; ++j) {
      double alpha = 0;
      const cli_test::Rgb colour = CellCentre(sheet, 2, j, &alpha);
      if (c.shots[j] < 0) {
        EXPECT_LT(alpha, 0.01) << c.args << " cell " << j;
      } else {
        EXPECT_GT(alpha, 0.99) << c.args << " cell " << j;
        EXPECT_NEAR(colour.g, kShotGreys[c.shots[j]], 6) << c.args << " cell " << j;
      }
    }
  }
  // --interval 0.5 on 64 frames: 0, 12, ... 60, frame 24 standing for 19 to 30.
  const std::string coded = cli_test::Quote(cli_test::MakeMedia(
      "coded64.mp4",
      cli_test::CodedSource(160, 90, 24, 64) + " -c:v libx264 -crf 10 -pix_fmt yuv444p"));
  const struct {
    int time;
    std::vector<int> frames;
  } intervals[] = {{19, {24, 36, 48, 60}}, {30, {24, 36, 48, 60}}, {31, {36, 48, 60, -1}}};
  for (const auto& c : intervals) {
    const cli_test::Picture sheet = Render(
        coded + " --interval 0.5 --mode current --split 4 --time " + std::to_string(c.time) + "f",
        Out("current_interval.png"));
    for (int j = 0; j < 4; ++j) {
      double alpha = 0, distance = 0;
      const cli_test::Rgb colour = CellCentre(sheet, 2, j, &alpha);
      if (c.frames[j] < 0) {
        EXPECT_LT(alpha, 0.01) << c.time << " cell " << j;
      } else {
        EXPECT_EQ(cli_test::FrameOfColour(colour, &distance), c.frames[j])
            << c.time << " cell " << j;
      }
    }
  }
  // Cells 20 ms apart, under a frame: the chosen frames repeat (0, 0, 1, 1, 2, ...), and the
  // sheet of output frame f, rendered on lanes side by side, starts at frame f all the same.
  const std::string repeats = Out("current_repeats.mkv");
  const cli_test::RunResult repeated =
      Velm(coded + " --interval 0.02 --mode current --split 4 --range 0f-12f -y -o " +
           cli_test::Quote(repeats));
  ASSERT_EQ(repeated.exit_code, 0) << repeated.output;
  const std::vector<cli_test::Picture> sheets = cli_test::DecodeFrames(repeats);
  ASSERT_EQ(sheets.size(), 12u);
  for (int f = 0; f < 12; ++f) {
    double alpha = 0, distance = 0;
    EXPECT_EQ(cli_test::FrameOfColour(CellCentre(sheets[f], 2, 0, &alpha), &distance), f)
        << "output frame " << f;
  }
  // A --range video of the shots: each output frame's sheet starts at its own shot.
  const std::string video = Out("current_shots.mkv");
  const cli_test::RunResult range = Velm(shots +
                                         " --scenes --mode current --split 4 --range "
                                         "0f-120f -y -o " +
                                         cli_test::Quote(video));
  ASSERT_EQ(range.exit_code, 0) << range.output;
  const std::vector<cli_test::Picture> frames = cli_test::DecodeFrames(video);
  ASSERT_EQ(frames.size(), 120u);
  int start = 0;
  for (int shot = 0; shot < 7; ++shot) {
    // The middle of each shot: a cut may be found a frame or two late.
    const int at = start + kShotLengths[shot] / 2;
    double alpha = 0;
    EXPECT_NEAR(CellCentre(frames[at], 2, 0, &alpha).g, kShotGreys[shot], 6) << "frame " << at;
    if (shot + 1 < 7) {
      EXPECT_NEAR(CellCentre(frames[at], 2, 1, &alpha).g, kShotGreys[shot + 1], 6)
          << "frame " << at;
    }
    start += kShotLengths[shot];
  }
}
