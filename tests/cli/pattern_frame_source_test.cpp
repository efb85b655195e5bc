// The built-in clip: its times, its number drawn in every frame, its motion, and each depth.
#include <gtest/gtest.h>

#include "cli/media_in/digit_font.h"
#include "cli/media_in/pattern_frame_source.h"
#include "tests/cli/support/frame_number.h"

namespace {

// Checks the built-in clip and the digit glyphs used to number its frames. Make opens a source at
// one pixel depth, with the default pattern unless a test passes a smaller one, and records a
// failed Create as a test failure. The tests then ask for frames by index and read the shared
// pictures back, as a caption, as pixels of one row or against the same frame at another depth.
std::unique_ptr<cli::PatternFrameSource> Make(headless::Depth depth,
                                              cli::PatternSpec pattern = {}) {
  std::unique_ptr<cli::PatternFrameSource> source;
  EXPECT_TRUE(cli::PatternFrameSource::Create(pattern, depth, &source).ok());
  return source;
}

TEST(DigitFont, EveryDigitHasItsOwnGlyphAndNothingElseIsInked) {
  for (char a = '0'; a <= '9'; ++a) {
    // Starting b after a compares each of the 45 pairs once and never a digit with itself.
    for (char b = static_cast<char>(a + 1); b <= '9'; ++b) {
      bool differ = false;
      for (int r = 0; r < cli::kGlyphRows; ++r)
        for (int c = 0; c < cli::kGlyphColumns; ++c)
          differ |= cli::GlyphInk(a, c, r) != cli::GlyphInk(b, c, r);
      EXPECT_TRUE(differ) << a << " and " << b;
    }
  }
  EXPECT_FALSE(cli::GlyphInk('x', 2, 2));
  // Positions just outside the glyph must count as not inked instead of reading past its table.
  EXPECT_FALSE(cli::GlyphInk('8', cli::kGlyphColumns, 0));
  EXPECT_FALSE(cli::GlyphInk('8', 0, -1));
}

TEST(PatternFrameSource, IsFourSecondsOf720pAt24Fps) {
  auto clip = Make(headless::Depth::k8);
  EXPECT_EQ(clip->width(), 1280);
  EXPECT_EQ(clip->height(), 720);
  EXPECT_EQ(clip->timing().time_scale, 24u);
  EXPECT_EQ(clip->timing().time_step, 1);
  // 4 seconds * 24 steps a second, with one step per frame.
  EXPECT_EQ(clip->timing().total_time, 96);
}

TEST(PatternFrameSource, EveryFrameShowsItsNumber) {
  auto clip = Make(headless::Depth::k8);
  // One and two digits, and 95, the last of the 96 frames.
  for (std::int64_t i : {0, 7, 10, 42, 95}) {
    std::shared_ptr<const headless::OwnedWorld> frame;
    ASSERT_TRUE(clip->Frame(i, &frame).ok());
    const cli_test::Picture p = cli_test::PictureOf(*frame);
    EXPECT_EQ(cli_test::ReadFrameNumber(p, 0, 0, p.width, p.height), i);
  }
  EXPECT_EQ(clip->frames_produced(), 5);
}

TEST(PatternFrameSource, MovesFromFrameToFrame) {
  auto clip = Make(headless::Depth::k8);
  std::shared_ptr<const headless::OwnedWorld> a, b;
  ASSERT_TRUE(clip->Frame(10, &a).ok());
  ASSERT_TRUE(clip->Frame(11, &b).ok());
  // Away from the caption, the colour field and the bar have moved.
  int changed = 0;
  for (A_long x = 0; x < 1280; x += 8)
    changed += a->At<PF_Pixel>(x, 40)->red != b->At<PF_Pixel>(x, 40)->red;
  // 1280 / 8 = 160 points are sampled, so more than half must differ.
  EXPECT_GT(changed, 80);
}

TEST(PatternFrameSource, DepthsAgreeOnEveryPixelWithinRounding) {
  cli::PatternSpec small{96, 54, {24, 1}, 12};
  auto eight = Make(headless::Depth::k8, small);
  auto sixteen = Make(headless::Depth::k16, small);
  auto full = Make(headless::Depth::kFloat, small);
  std::shared_ptr<const headless::OwnedWorld> a, b, c;
  ASSERT_TRUE(eight->Frame(5, &a).ok());
  ASSERT_TRUE(sixteen->Frame(5, &b).ok());
  ASSERT_TRUE(full->Frame(5, &c).ok());
  for (A_long y = 0; y < 54; ++y) {
    for (A_long x = 0; x < 96; ++x) {
      const PF_PixelFloat f = *c->At<PF_PixelFloat>(x, y);
      ASSERT_EQ(f.alpha, 1.0f);
      // Half a step of the 8-bit scale, the most that rounding to the nearest value can be off.
      ASSERT_NEAR(a->At<PF_Pixel>(x, y)->green / 255.0, f.green, 0.5 / 255) << x << "," << y;
      // Full scale at 16 bits is 32768 here, not 65535, as the alpha check below confirms.
      ASSERT_NEAR(b->At<PF_Pixel16>(x, y)->green / 32768.0, f.green, 0.5 / 32768) << x << "," << y;
      ASSERT_EQ(b->At<PF_Pixel16>(x, y)->alpha, 32768);
    }
  }
}

}  // namespace
