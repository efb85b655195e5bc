// The arithmetic of the frames worth looking at: a layer of chosen frames laid one to a cell by
// the effect's own Normal plan, the times of --interval, the keyframe nearest a frame, the cuts
// kept and the middle of each shot, and the measures of a flat and of a blurred frame.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "cli/effect/chosen_frames.h"
#include "cli/effect/frame_choice.h"
#include "cli/effect/frame_measures.h"
#include "cli/effect/planned_frames.h"
#include "cli/scheduling/shot_finder.h"
#include "cli/scheduling/video_frame_source.h"
#include "render/controls.h"
#include "tests/cli/support/media.h"

namespace {

TEST(ChosenFrames, TheNormalPlanPutsFrameKInCellKForEveryCount) {
  // Rates whose steps round differently; every count a sheet can hold.
  const cli::FrameRate rates[] = {{24, 1}, {30000, 1001}, {25, 1}};
  for (const cli::FrameRate rate : rates) {
    for (std::int64_t count = 1; count <= 100; ++count) {
      cli::MediaTiming timing;
      ASSERT_TRUE(cli::TimingFor(rate, count, &timing).ok());
      const cli::PlannedFrames planned = cli::PlanFrames(cli::ControlsForChosen(count), timing, 0);
      ASSERT_EQ(planned.cells.size(), static_cast<std::size_t>(count)) << count;
      for (std::int64_t k = 0; k < count; ++k)
        ASSERT_EQ(planned.cells[static_cast<std::size_t>(k)], k)
            << "count " << count << " at " << rate.num << "/" << rate.den;
    }
  }
}

TEST(ChosenFrames, IntervalTimesRunFromStartToEnd) {
  cli::MediaTiming timing;  // 4 s at 24 fps
  ASSERT_TRUE(cli::TimingFor({24, 1}, 96, &timing).ok());
  const PF_Fixed all = 100 * velm::kFixedOne, quarter = 25 * velm::kFixedOne;
  const struct {
    PF_Fixed start, end;
    double seconds;
    std::vector<std::int64_t> frames;
  } cases[] = {
      {0, all, 0.5, {0, 12, 24, 36, 48, 60, 72, 84}},  // 4 s itself is past the last frame
      {0, all, 1.5, {0, 36, 72}},
      {quarter, all, 1.0, {24, 48, 72}},            // from 1 s
      {0, 50 * velm::kFixedOne, 1.0, {0, 24, 48}},  // up to 2 s, which is kept
      {0, all, 10.0, {0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::IntervalFrames(timing, c.start, c.end, c.seconds), c.frames) << c.seconds;
}

TEST(FrameChoice, TheNearestKeyframeTakesTheEarlierOnATie) {
  const std::vector<std::int64_t> keys = {0, 8, 16, 40};
  const struct {
    std::int64_t index, keyframe;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 8}, {12, 8}, {13, 16}, {28, 16}, {29, 40}, {99, 40}};
  for (const auto& c : cases) EXPECT_EQ(cli::NearestKeyframe(keys, c.index), c.keyframe) << c.index;
  EXPECT_EQ(cli::NearestKeyframe({}, 7), 7);
}

TEST(ShotFinder, KeepsTheLargestCutsAndTakesEachShotsMiddle) {
  // Cuts at 3 (0.9), 5 (0.35), 9 (0.5); 0.2 at 7 stays under the threshold.
  std::vector<double> scores(12, 0.0);
  scores[3] = 0.9, scores[5] = 0.35, scores[7] = 0.2, scores[9] = 0.5;
  const auto at = [](const std::vector<cli::ShotCut>& cuts) {
    std::vector<std::int64_t> frames;
    for (const cli::ShotCut& c : cuts) frames.push_back(c.at);
    return frames;
  };
  EXPECT_EQ(at(cli::CutsOf(scores, 0.3, 100)), (std::vector<std::int64_t>{3, 5, 9}));
  EXPECT_EQ(at(cli::CutsOf(scores, 0.3, 3)), (std::vector<std::int64_t>{3, 9}));
  EXPECT_EQ(at(cli::CutsOf(scores, 0.3, 1)), (std::vector<std::int64_t>{}));
  EXPECT_EQ(at(cli::CutsOf(scores, 0.1, 100)), (std::vector<std::int64_t>{3, 5, 7, 9}));
  // Shots [0,3) [3,5) [5,9) [9,12): middles 1, 3, 6, 10.
  EXPECT_EQ(cli::MiddleFrames(cli::CutsOf(scores, 0.3, 100), 12),
            (std::vector<std::int64_t>{1, 3, 6, 10}));
  EXPECT_EQ(cli::MiddleFrames({}, 5), (std::vector<std::int64_t>{2}));
}

// A keyframe at most a thirty-second of the shot's length from its middle takes its place.
TEST(ShotFinder, AKeyframeBesideAShotsMiddleTakesItsPlace) {
  // One shot of 64 frames, [0, 64): middle 31, reach 2.
  const struct {
    std::vector<std::int64_t> keyframes;
    std::int64_t shown;
  } alone[] = {
      {{}, 31},       {{0}, 31},         {{33}, 33},     {{29}, 29}, {{34}, 31},
      {{28}, 31},     {{31}, 31},        {{30, 32}, 30},  // the earlier of two as near
      {{29, 32}, 32}, {{0, 30, 31}, 31}, {{0, 64}, 31},
  };
  for (const auto& c : alone) {
    EXPECT_EQ(cli::MiddleFrames({}, 64, c.keyframes), (std::vector<std::int64_t>{c.shown}))
        << c.keyframes.size() << " keyframes, shown " << c.shown;
  }
  // Shots [0, 31) (reach 0), [31, 95) (middle 62, reach 2) and [95, 159) (middle 126): each
  // shot takes only the keyframes near its own middle; the cut's keyframe at 95 is far from both.
  const std::vector<cli::ShotCut> cuts = {{31, 0.5}, {95, 0.5}};
  EXPECT_EQ(cli::MiddleFrames(cuts, 159, {0, 16, 31, 64, 95, 128}),
            (std::vector<std::int64_t>{15, 64, 128}));
  EXPECT_EQ(cli::MiddleFrames(cuts, 159, {0, 14, 31, 59, 95, 129}),
            (std::vector<std::int64_t>{15, 62, 126}));
}

// A 64 x 36 frame of vertical stripes `width` pixels wide, or one flat grey.
std::unique_ptr<headless::OwnedWorld> Stripes(headless::Depth depth, int width, bool flat) {
  auto world = std::make_unique<headless::OwnedWorld>(headless::WorldShape{64, 36, depth});
  for (A_long y = 0; y < 36; ++y) {
    for (A_long x = 0; x < 64; ++x) {
      const double v = flat ? 0.5 : ((x / width) % 2 == 0 ? 0.1 : 0.9);
      if (depth == headless::Depth::k8) {
        *world->At<PF_Pixel>(x, y) =
            PF_Pixel{255, static_cast<A_u_char>(v * 255), static_cast<A_u_char>(v * 255),
                     static_cast<A_u_char>(v * 255)};
      } else if (depth == headless::Depth::k16) {
        const auto c = static_cast<A_u_short>(v * headless::kMaxChannel16);
        *world->At<PF_Pixel16>(x, y) = PF_Pixel16{headless::kMaxChannel16, c, c, c};
      } else {
        const auto c = static_cast<float>(v);
        *world->At<PF_PixelFloat>(x, y) = PF_PixelFloat{1.0f, c, c, c};
      }
    }
  }
  return world;
}

// A clip of shots of 4 s coded with B-pictures that others refer to: the look over it leaves
// those out, and the decoder then complains of the references they were to drop (this clip,
// coded on 6 threads, makes it say "illegal short term buffer state detected"), which is no
// damage; were it taken for damage, each keyframe group after it would be decoded again in full
// and its verdicts filed for the file's other decoders.
TEST(ShotFinder, TheCoarseLookFindsTheCutsAndDecodesNoGroupAgain) {
  const std::string clip =
      cli_test::MakeMedia("pyramid_cuts.mp4",
                          "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -vf "
                          "\"negate=enable='lt(mod(t,8),4)'\" -c:v libx264 -preset veryfast "
                          "-threads 6 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  std::unique_ptr<cli::VideoFrameSource> video;
  ASSERT_TRUE(cli::VideoFrameSource::Open(clip, {}, headless::Depth::k8, &video).ok());
  std::vector<double> scores;
  ASSERT_TRUE(cli::SceneScores(*video, 2, 0, 300, &scores).ok());
  ASSERT_EQ(scores.size(), 300u);
  const std::vector<cli::ShotCut> cuts = cli::CutsOf(scores, cli::kDefaultSceneThreshold, 100);
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cuts[0].at, 120);
  EXPECT_EQ(cuts[1].at, 240);
  const std::shared_ptr<cli::DamageLedger>& ledger = video->decoder_options().damage;
  ASSERT_NE(ledger, nullptr);
  for (std::int64_t slot = 0; slot < 300; slot += 10)
    EXPECT_FALSE(ledger->Covers(slot)) << "frame " << slot << "'s group was decoded again";
}

TEST(FrameMeasures, AFlatFrameIsBlankAndFineStripesAreSharperAtEveryDepth) {
  for (headless::Depth depth :
       {headless::Depth::k8, headless::Depth::k16, headless::Depth::kFloat}) {
    const auto flat = Stripes(depth, 4, true);
    const auto fine = Stripes(depth, 2, false);
    const auto coarse = Stripes(depth, 16, false);
    EXPECT_TRUE(cli::IsBlank(*flat, cli::kDefaultBlankLevel));
    EXPECT_FALSE(cli::IsBlank(*fine, cli::kDefaultBlankLevel));
    // Stripes from 0.1 to 0.9 of full scale: a spread near 0.4 of 255.
    EXPECT_NEAR(cli::LumaSpread(cli::ReducedLuma(*coarse)), 0.4 * 255, 3.0);
    EXPECT_GT(cli::Sharpness(cli::ReducedLuma(*fine)),
              cli::kBlurFactor * cli::Sharpness(cli::ReducedLuma(*coarse)));
  }
}

// A 64 x 36 grey frame of vertical waves `period` pixels long: the shorter, the sharper.
std::shared_ptr<headless::OwnedWorld> Waves(double period) {
  auto world = std::make_shared<headless::OwnedWorld>(headless::WorldShape{64, 36});
  for (A_long y = 0; y < 36; ++y) {
    for (A_long x = 0; x < 64; ++x) {
      const auto v = static_cast<A_u_char>(128 + 100 * std::sin(2 * M_PI * x / period));
      *world->At<PF_Pixel>(x, y) = PF_Pixel{255, v, v, v};
    }
  }
  return world;
}

// A clip of 24 frames of waves, 32 pixels long unless given, that notes each frame produced.
class WaveClip : public cli::FrameSource {
 public:
  explicit WaveClip(std::map<std::int64_t, double> periods) : periods_(std::move(periods)) {
    timing_.frame_count = 24;
    timing_.total_time = 24;
  }
  A_long width() const override { return 64; }
  A_long height() const override { return 36; }
  const cli::MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return headless::Depth::k8; }
  std::string name() const override { return "waves"; }
  cli::Status Frame(std::int64_t index,
                    std::shared_ptr<const headless::OwnedWorld>* world) override {
    produced.push_back(index);
    const auto it = periods_.find(index);
    *world = Waves(it != periods_.end() ? it->second : 32);
    return cli::Status::Ok();
  }
  std::int64_t frames_produced() const override { return 0; }

  std::vector<std::int64_t> produced;

 private:
  std::map<std::int64_t, double> periods_;
  cli::MediaTiming timing_;
};

// Frame 10 is planned. A frame sharp for its contrast is kept without a look at its neighbours,
// even beside a sharper one; a soft one has its whole window decoded, in time order, and gives
// way to the sharpest frame of it (the nearer, then the later, among equals) when that is twice
// as sharp.
TEST(FrameChoice, OnlyASoftFrameHasItsNeighboursDecoded) {
  const struct {
    const char* what;
    std::map<std::int64_t, double> periods;
    std::int64_t shown;
    std::vector<std::int64_t> produced;
  } cases[] = {
      {"sharp", {{10, 6}, {11, 3}}, 10, {}},
      {"soft, a sharp frame near", {{10, 64}, {12, 6}}, 12, {7, 8, 9, 11, 12, 13}},
      {"soft, two as sharp", {{10, 64}, {9, 6}, {11, 6}}, 11, {7, 8, 9, 11, 12, 13}},
      {"soft, none twice as sharp",
       {{10, 48}, {7, 44}, {8, 44}, {9, 44}, {11, 44}, {12, 44}, {13, 44}},
       10,
       {7, 8, 9, 11, 12, 13}},
  };
  cli::ChoiceRules rules;
  rules.skip_blurry = true;
  rules.reach = 5;
  for (const auto& c : cases) {
    WaveClip clip(c.periods);
    std::shared_ptr<const headless::OwnedWorld> frame;
    ASSERT_TRUE(clip.Frame(10, &frame).ok());
    clip.produced.clear();
    std::int64_t found = -1;
    cli::ChoiceReason reason = cli::ChoiceReason::kBlank;
    ASSERT_TRUE(cli::ChooseFrame(clip, rules, 10, &frame, &found, &reason).ok()) << c.what;
    EXPECT_EQ(found, c.shown) << c.what;
    EXPECT_EQ(clip.produced, c.produced) << c.what;
  }
}

// The measures the decoding workers attach are the ones measured on the spot, and the judge reads
// them rather than the pixels.
TEST(FrameMeasures, AttachedMeasuresAreTheOnesTheJudgeReads) {
  for (double period : {3.0, 8.0, 64.0}) {
    const std::shared_ptr<headless::OwnedWorld> frame = Waves(period);
    const cli::LumaGrid grid = cli::ReducedLuma(*frame);
    cli::AttachMeasures(*frame);
    EXPECT_EQ(frame->measures().luma_spread, cli::LumaSpread(grid)) << period;
    EXPECT_EQ(frame->measures().sharpness, cli::Sharpness(grid)) << period;
    EXPECT_FALSE(cli::IsBlank(*frame, cli::kDefaultBlankLevel)) << period;
    frame->set_measures({0.5, 0.0});
    EXPECT_TRUE(cli::IsBlank(*frame, cli::kDefaultBlankLevel)) << period;
  }
  EXPECT_TRUE(cli::SharpForItsContrast(cli::MeasuresOf(*Waves(8))));
  EXPECT_FALSE(cli::SharpForItsContrast(cli::MeasuresOf(*Waves(64))));
}

}  // namespace
