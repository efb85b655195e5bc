// Seek previews without decoding: the cues' times and frames, their places on the sprites, the
// layer each sprite is drawn from (checked against the effect's own frame plan for every tile
// layout and every count of thumbnails), the thumbnail's size, the enlarged layer frames, the
// WebVTT text and the BIF bytes (read back by a parser written from the format's layout), and
// the options that ask for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/effect/enlarge.h"
#include "cli/effect/planned_frames.h"
#include "cli/effect/preview_plan.h"
#include "cli/media_in/frame_converter.h"
#include "cli/media_out/seek_preview_files.h"
#include "cli/program/options.h"
#include "cli/program/seek_preview.h"
#include "headless/block_means.h"
#include "render/controls.h"

namespace {

using cli::PreviewCue;

cli::MediaTiming Timing(std::int64_t num, std::int64_t den, std::int64_t frames) {
  cli::MediaTiming timing;
  EXPECT_TRUE(cli::TimingFor(cli::FrameRate{num, den}, frames, &timing).ok());
  return timing;
}

cli::PreviewSettings Settings(std::int64_t interval_ms, int columns, int rows) {
  return cli::PreviewSettings{interval_ms, 40, 30, columns, rows};
}

// Each cue's (start, end, frame), worked out by hand.
struct CueCase {
  const char* what;
  std::int64_t num, den, frames, interval_ms;
  std::vector<std::vector<std::int64_t>> cues;
};

TEST(PreviewPlan, CuesRunBackToBackFromTheStartToTheEndWithTheFrameOnScreenAtEachStart) {
  const CueCase cases[] = {
      {"24 fps, 4 s, 1.5 s apart",
       24,
       1,
       96,
       1500,
       {{0, 1500, 0}, {1500, 3000, 36}, {3000, 4000, 72}}},
      // Frame 30 starts at 1001 ms, so 1000 ms still shows frame 29; the clip ends at 3336.67 ms.
      {"29.97 fps, 100 frames, 1 s apart",
       30000,
       1001,
       100,
       1000,
       {{0, 1000, 0}, {1000, 2000, 29}, {2000, 3000, 59}, {3000, 3337, 89}}},
      {"shorter than one interval", 10, 1, 10, 5000, {{0, 1000, 0}}},
      {"exactly two intervals", 10, 1, 20, 1000, {{0, 1000, 0}, {1000, 2000, 10}}},
      // 0.3 s at 10 fps: frame 3k; the last cue starts at 6300 ms, on frame 63.
      {"10 fps, 0.3 s apart, last cue short", 10, 1, 64, 300, {}},
  };
  for (const CueCase& c : cases) {
    const std::vector<PreviewCue> cues =
        cli::PlanCues(Settings(c.interval_ms, 10, 10), Timing(c.num, c.den, c.frames));
    std::vector<std::vector<std::int64_t>> expected = c.cues;
    if (expected.empty()) {
      for (std::int64_t k = 0; k < 22; ++k)
        expected.push_back({k * 300, k == 21 ? 6400 : k * 300 + 300, 3 * k});
    }
    ASSERT_EQ(cues.size(), expected.size()) << c.what;
    for (std::size_t k = 0; k < cues.size(); ++k) {
      EXPECT_EQ(cues[k].start_ms, expected[k][0]) << c.what << ", cue " << k;
      EXPECT_EQ(cues[k].end_ms, expected[k][1]) << c.what << ", cue " << k;
      EXPECT_EQ(cues[k].frame, expected[k][2]) << c.what << ", cue " << k;
    }
  }
}

// The last frame that starts before each cue ends; a cue shorter than a frame keeps its own.
TEST(PreviewPlan, AThumbnailMayMoveUpToTheLastFrameStartingBeforeItsCueEnds) {
  const struct {
    const char* what;
    std::int64_t num, den, frames, interval_ms;
    std::vector<std::int64_t> last;
  } cases[] = {
      {"24 fps, 4 s, 1.5 s apart", 24, 1, 96, 1500, {35, 71, 95}},
      // Frame 30 starts at 1001 ms, after the first cue; the clip's last frame is 99.
      {"29.97 fps, 100 frames, 1 s apart", 30000, 1001, 100, 1000, {29, 59, 89, 99}},
      {"10 fps, 50 ms apart", 10, 1, 2, 50, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const cli::MediaTiming timing = Timing(c.num, c.den, c.frames);
    const std::vector<PreviewCue> cues = cli::PlanCues(Settings(c.interval_ms, 10, 10), timing);
    ASSERT_EQ(cues.size(), c.last.size()) << c.what;
    for (std::size_t k = 0; k < cues.size(); ++k)
      EXPECT_EQ(cli::LastFrameOf(cues[k], timing), c.last[k]) << c.what << ", cue " << k;
  }
}

TEST(PreviewPlan, FastCuesShowTheirNearestKeyframesAndKeepTheirTimes) {
  const cli::MediaTiming timing = Timing(30000, 1001, 100);
  std::vector<PreviewCue> cues = cli::PlanCues(Settings(1000, 10, 10), timing);
  const std::vector<PreviewCue> planned = cues;
  cli::MoveToKeyframes({}, &cues);  // no index: the frames stay
  for (std::size_t k = 0; k < cues.size(); ++k) EXPECT_EQ(cues[k].frame, planned[k].frame);
  // Frames 0, 29, 59 and 89 among keyframes 0, 40 and 70.
  cli::MoveToKeyframes({0, 40, 70}, &cues);
  const std::int64_t shown[] = {0, 40, 70, 70};
  ASSERT_EQ(cues.size(), 4u);
  for (std::size_t k = 0; k < cues.size(); ++k) {
    EXPECT_EQ(cues[k].frame, shown[k]) << "cue " << k;
    EXPECT_EQ(cues[k].start_ms, planned[k].start_ms) << "cue " << k;
    EXPECT_EQ(cues[k].end_ms, planned[k].end_ms) << "cue " << k;
  }
}

TEST(PreviewPlan, CuesPastOneSpriteSpillIntoTheNextRowByRow) {
  // 5 x 4 tiles of 40 x 30: 23 cues make a full sprite of 20 and one of 3.
  const cli::PreviewSettings settings = Settings(1000, 5, 4);
  const std::vector<PreviewCue> cues = cli::PlanCues(settings, Timing(1, 1, 23));
  ASSERT_EQ(cues.size(), 23u);
  EXPECT_EQ(cli::SpriteCount(settings, cues.size()), 2);
  const struct {
    std::size_t cue;
    int sprite, x, y;
  } places[] = {{0, 0, 0, 0},     {4, 0, 160, 0}, {5, 0, 0, 30},
                {19, 0, 160, 90}, {20, 1, 0, 0},  {22, 1, 80, 0}};
  for (const auto& p : places) {
    EXPECT_EQ(cues[p.cue].sprite, p.sprite) << "cue " << p.cue;
    EXPECT_EQ(cues[p.cue].x, p.x) << "cue " << p.cue;
    EXPECT_EQ(cues[p.cue].y, p.y) << "cue " << p.cue;
  }
  const cli::SpriteLayout full = cli::LayoutSprite(settings, cues.size(), 0);
  const cli::SpriteLayout last = cli::LayoutSprite(settings, cues.size(), 1);
  EXPECT_EQ(full.columns_used, 5);
  EXPECT_EQ(full.rows_used, 4);
  EXPECT_EQ(last.columns_used, 3);
  EXPECT_EQ(last.rows_used, 1);
  EXPECT_EQ(cli::SpriteName("out/prev.vtt", 0, cli::OutputKind::kJpeg), "out/prev-001.jpg");
  EXPECT_EQ(cli::SpriteName("out/prev.vtt", 11, cli::OutputKind::kWebp), "out/prev-012.webp");
  EXPECT_EQ(cli::SpriteName("a.b/prev", 0, cli::OutputKind::kPng), "a.b/prev-001.png");
}

// For every tile layout up to the effect's 10 x 10 and every number of thumbnails a sprite can
// hold, the effect's own Normal-mode plan of the sprite's layer puts layer frame j in cell j of
// the grid the layer is made for, and the thumbnail that frame shows sits where its cue says.
TEST(PreviewPlan, TheEffectsPlanOfEverySpriteLayerShowsFrameJInCellJ) {
  int layers = 0;
  for (int columns = 1; columns <= 10; ++columns) {
    for (int rows = 1; rows <= 10; ++rows) {
      const cli::PreviewSettings settings = Settings(1000, columns, rows);
      const int per_sprite = columns * rows;
      for (int count = 1; count <= per_sprite; ++count) {
        // A second sprite of `count` cues after a full first one.
        const std::size_t cues = static_cast<std::size_t>(per_sprite + count);
        const cli::SpriteLayout layout = cli::LayoutSprite(settings, cues, 1);
        const auto frames = static_cast<std::int64_t>(layout.cue_of_frame.size());
        ASSERT_EQ(velm::GridSide(static_cast<std::int32_t>(frames)), layout.grid);
        const cli::EffectControls controls{static_cast<A_long>(frames), velm::MODE_NORMAL, 0,
                                           velm::kFixedHundred, 1};
        const cli::PlannedFrames planned = cli::PlanFrames(controls, Timing(1, 1, frames), 0);
        const std::string where = std::to_string(columns) + "x" + std::to_string(rows) + ", " +
                                  std::to_string(count) + " thumbnails";
        ASSERT_EQ(planned.cells.size(), static_cast<std::size_t>(frames)) << where;
        int shown = 0;
        for (std::int64_t j = 0; j < frames; ++j) {
          ASSERT_EQ(planned.cells[static_cast<std::size_t>(j)], j) << where << ", cell " << j;
          const std::int64_t cue = layout.cue_of_frame[static_cast<std::size_t>(j)];
          if (cue < 0) continue;
          ++shown;
          const std::int64_t place = cue - per_sprite;
          EXPECT_EQ(j % layout.grid, place % columns) << where << ", cell " << j;
          EXPECT_EQ(j / layout.grid, place / columns) << where << ", cell " << j;
        }
        EXPECT_EQ(shown, count) << where;
        EXPECT_EQ(layout.rows_used, (count + columns - 1) / columns) << where;
        EXPECT_EQ(layout.columns_used, count < columns ? count : columns) << where;
        ++layers;
      }
    }
  }
  EXPECT_EQ(layers, 3025);  // the sum of columns * rows over 1..10 x 1..10
}

TEST(PreviewPlan, ThumbnailHeightFollowsThePictureAsAPlayerShowsIt) {
  const struct {
    const char* what;
    int width, height;
    AVRational aspect;
    cli::Rotation rotation;
    int fitted_height;
  } cases[] = {
      {"1080p", 1920, 1080, {1, 1}, cli::Rotation::k0, 180},
      // Upright 1080 x 1920: 320 * 1920 / 1080 = 568.9.
      {"1080p turned a quarter", 1920, 1080, {1, 1}, cli::Rotation::k90, 569},
      // 720 x 576 at 16:15 is 768 x 576 in square pixels.
      {"PAL 4:3", 720, 576, {16, 15}, cli::Rotation::k0, 240},
  };
  for (const auto& c : cases) {
    const cli::PictureLayout layout =
        cli::FittedToWidth(cli::LayoutFor(c.width, c.height, c.aspect, c.rotation), 320);
    EXPECT_EQ(layout.LayerSize().x, 320) << c.what;
    EXPECT_EQ(layout.LayerSize().y, c.fitted_height) << c.what;
  }
}

TEST(Enlarge, EveryPixelFillsItsBlockAndTheBlockMeansAreThePixels) {
  headless::OwnedWorld small(headless::WorldShape{3, 2, headless::Depth::k8});
  for (A_long y = 0; y < 2; ++y) {
    for (A_long x = 0; x < 3; ++x) {
      *small.At<PF_Pixel>(x, y) =
          PF_Pixel{255, static_cast<A_u_char>(10 * x), static_cast<A_u_char>(100 + y), 7};
    }
  }
  const auto large = cli::Enlarge(small, 4);
  ASSERT_EQ(large->shape().width, 12);
  ASSERT_EQ(large->shape().height, 8);
  // Corners of blocks, the last column and the last row.
  const int points[][2] = {{0, 0}, {3, 3}, {4, 0}, {11, 7}, {8, 4}, {7, 5}};
  for (const auto& p : points) {
    const PF_Pixel got = *large->At<PF_Pixel>(p[0], p[1]);
    const PF_Pixel want = *small.At<PF_Pixel>(p[0] / 4, p[1] / 4);
    EXPECT_EQ(got.red, want.red) << p[0] << "," << p[1];
    EXPECT_EQ(got.green, want.green) << p[0] << "," << p[1];
  }
  const headless::BlockMeans* means = large->block_means();
  ASSERT_NE(means, nullptr);
  ASSERT_EQ(means->columns(), 3);
  EXPECT_EQ(means->pixels8()[5].red, 20);
  EXPECT_EQ(means->pixels8()[5].green, 101);
}

TEST(WebVtt, TimesAndCuesAreWrittenInTheOneNotationPlayersTake) {
  EXPECT_EQ(cli::VttTime(0), "00:00:00.000");
  EXPECT_EQ(cli::VttTime(3723004), "01:02:03.004");
  EXPECT_EQ(cli::VttTime(59999), "00:00:59.999");
  EXPECT_EQ(cli::VttTime(360000000), "100:00:00.000");
  EXPECT_EQ(cli::RelativeUrl("prev-001.jpg"), "prev-001.jpg");
  EXPECT_EQ(cli::RelativeUrl("my clip #2~x.jpg"), "my%20clip%20%232~x.jpg");
  EXPECT_EQ(cli::RelativeUrl("\xC3\xA9t\xC3\xA9-001.jpg"), "%C3%A9t%C3%A9-001.jpg");
  const std::vector<cli::VttCue> cues = {{0, 10000, "p-001.jpg", 0, 0, 320, 180},
                                         {10000, 12345, "p-001.jpg", 320, 0, 320, 180}};
  EXPECT_EQ(cli::WebVttText(cues),
            "WEBVTT\n"
            "\n"
            "00:00:00.000 --> 00:00:10.000\n"
            "p-001.jpg#xywh=0,0,320,180\n"
            "\n"
            "00:00:10.000 --> 00:00:12.345\n"
            "p-001.jpg#xywh=320,0,320,180\n");
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) |
         static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

TEST(Bif, TheHeaderIndexAndImagesAreLaidOutAsTheFormatSays) {
  const std::vector<std::vector<std::uint8_t>> images = {{1, 2, 3}, {4}, {5, 6}};
  const std::vector<std::uint8_t> bif = cli::BifBytes(2500, {0, 1, 2}, images);
  const std::vector<std::uint8_t> magic = {0x89, 0x42, 0x49, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(std::vector<std::uint8_t>(bif.begin(), bif.begin() + 8), magic);
  EXPECT_EQ(Le32(bif, 8), 0u);      // version
  EXPECT_EQ(Le32(bif, 12), 3u);     // images
  EXPECT_EQ(Le32(bif, 16), 2500u);  // milliseconds a time unit
  for (std::size_t at = 20; at < 64; ++at) EXPECT_EQ(bif[at], 0) << at;
  // The index at 64: four pairs, so the images start at 96.
  const std::uint32_t index[][2] = {{0, 96}, {1, 99}, {2, 100}, {0xFFFFFFFFu, 102}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Le32(bif, 64 + 8 * i), index[i][0]) << i;
    EXPECT_EQ(Le32(bif, 68 + 8 * i), index[i][1]) << i;
  }
  ASSERT_EQ(bif.size(), 102u);
  EXPECT_EQ(std::vector<std::uint8_t>(bif.begin() + 99, bif.begin() + 100), images[1]);
}

cli::Status ParsePreview(std::vector<std::string> args, cli::Options* options) {
  args.insert(args.begin(), {"-o", "prev.vtt"});
  return cli::ParseOptions(args, options);
}

TEST(PreviewOptions, TakeIntervalsTilesAndFormats) {
  cli::Options o;
  ASSERT_TRUE(ParsePreview({}, &o).ok());
  EXPECT_EQ(o.output_kind, cli::OutputKind::kVtt);
  EXPECT_EQ(o.interval_ms, 0);  // not given: a thumbnail every 10 s, a sheet its own spacing
  EXPECT_EQ(cli::PreviewIntervalMs(o), 10000);
  EXPECT_EQ(o.thumb_width, 320);
  EXPECT_EQ(o.tile_columns, 10);
  EXPECT_EQ(o.tile_rows, 10);
  EXPECT_EQ(o.sprite_kind, cli::OutputKind::kJpeg);
  cli::Options p;
  ASSERT_TRUE(
      ParsePreview({"--interval", "1:30.25", "--tile", "5X4", "--format", "webp"}, &p).ok());
  EXPECT_EQ(p.interval_ms, 90250);
  EXPECT_EQ(p.tile_columns, 5);
  EXPECT_EQ(p.tile_rows, 4);
  EXPECT_EQ(p.sprite_kind, cli::OutputKind::kWebp);
  cli::Options b;
  ASSERT_TRUE(cli::ParseOptions({"-o", "x.BIF"}, &b).ok());
  EXPECT_EQ(b.output_kind, cli::OutputKind::kBif);
  // A preview's --interval spaces its thumbnails, which the frame choices then pick among; it
  // follows no shots.
  for (const char* output : {"prev.vtt", "prev.BIF"}) {
    cli::Options f;
    EXPECT_TRUE(
        cli::ParseOptions(
            {"-o", output, "--interval", "2", "--skip-blank", "--skip-blurry", "--fast"}, &f)
            .ok())
        << output;
    EXPECT_EQ(cli::ParseOptions({"-o", output, "--scenes"}, &f).message(),
              "--scenes chooses a contact sheet's cells; a seek preview has a thumbnail every "
              "--interval, so leave out --scenes")
        << output;
  }

  const struct {
    std::vector<std::string> args;
    const char* message;
  } wrong[] = {
      {{"--interval", "0"}, "--interval: 0 is shorter than a millisecond"},
      {{"--interval", "12f"},
       "--interval: 12f is a frame number; give seconds (10, 0.5) or a clock time (1:00)"},
      {{"--tile", "11x2"}, "--tile: 11x2 has a side out of range (1 to 10)"},
      {{"--tile", "0x2"}, "--tile: 0x2 has a side out of range (1 to 10)"},
      {{"--tile", "5"}, "--tile: \"5\" is not COLSxROWS (like 10x10 or 5x4)"},
      {{"--tile", "5x"}, "--tile: \"5x\" is not COLSxROWS (like 10x10 or 5x4)"},
      {{"--range", "0-1"}, "a seek preview covers the whole clip; leave out --range"},
  };
  for (const auto& w : wrong) {
    cli::Options options;
    EXPECT_EQ(ParsePreview(w.args, &options).message(), w.message) << w.args[0];
  }
}

}  // namespace
