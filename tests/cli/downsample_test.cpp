// A layer at reduced resolution: block averages weighted by alpha, partial blocks at the edges.
#include <gtest/gtest.h>

#include "cli/base/channel_scale.h"
#include "cli/effect/downsample.h"

namespace {

// Checks the size of a reduced layer and then its pixels, with sides the factor does not always
// divide. Sizes round up, as 65 / 2 gives 33. The pixel tests fill small worlds by hand, reduce
// them by 2 and compare the block averages with values worked out beforehand.
TEST(ReducedSide, RoundsUpSoAPartialBlockStillMakesAPixel) {
  const struct {
    A_long side;
    int factor;
    A_long reduced;
  } cases[] = {{64, 1, 64}, {64, 2, 32}, {65, 2, 33}, {1080, 3, 360}, {1081, 4, 271}, {1, 16, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(cli::ReducedSide(c.side, c.factor), c.reduced) << c.side << "/" << c.factor;
}

TEST(Reduce, AveragesBlocksWeightedByAlpha) {
  // 3 x 3 at half resolution: blocks [0,2)x[0,2), [2,3)x[0,2), [0,2)x[2,3), [2,3)x[2,3).
  headless::OwnedWorld full(headless::WorldShape{3, 3, headless::Depth::k8});
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 3; ++x) *full.At<PF_Pixel>(x, y) = PF_Pixel{255, 0, 0, 0};
  *full.At<PF_Pixel>(0, 0) = PF_Pixel{255, 200, 0, 0};
  *full.At<PF_Pixel>(1, 0) = PF_Pixel{255, 100, 0, 0};
  *full.At<PF_Pixel>(0, 1) = PF_Pixel{0, 0, 255, 0};  // transparent: its green counts for nothing
  *full.At<PF_Pixel>(2, 0) = PF_Pixel{255, 0, 0, 90};
  *full.At<PF_Pixel>(2, 1) = PF_Pixel{255, 0, 0, 30};
  *full.At<PF_Pixel>(2, 2) = PF_Pixel{128, 0, 50, 0};
  const auto reduced = cli::Reduce(full, 2);
  ASSERT_EQ(reduced->shape().width, 2);
  ASSERT_EQ(reduced->shape().height, 2);
  const PF_Pixel a = *reduced->At<PF_Pixel>(0, 0);
  EXPECT_EQ(a.alpha, 191);  // three opaque of four
  EXPECT_EQ(a.red, 100);    // (200 + 100 + 0) / 3
  EXPECT_EQ(a.green, 0);
  const PF_Pixel b = *reduced->At<PF_Pixel>(1, 0);
  // Only the two pixels inside the world count: alpha stays 255 instead of being halved by the
  // missing column, and blue is (90 + 30) / 2 = 60.
  EXPECT_EQ(b.alpha, 255);
  EXPECT_EQ(b.blue, 60);
  const PF_Pixel d = *reduced->At<PF_Pixel>(1, 1);
  // A block of one pixel comes back unchanged: colour is averaged by alpha, not multiplied by it,
  // so green is 50 and not about 25.
  EXPECT_EQ(d.alpha, 128);
  EXPECT_EQ(d.green, 50);
}

TEST(Reduce, KeepsEachDepthsScale) {
  headless::OwnedWorld sixteen(headless::WorldShape{2, 2, headless::Depth::k16});
  headless::OwnedWorld floats(headless::WorldShape{2, 2, headless::Depth::kFloat});
  const A_u_short levels[] = {0, 32768, 32768, 16384};
  for (int i = 0; i < 4; ++i) {
    *sixteen.At<PF_Pixel16>(i % 2, i / 2) = PF_Pixel16{A_u_short(cli::kMax16), levels[i], 0, 0};
    *floats.At<PF_PixelFloat>(i % 2, i / 2) = PF_PixelFloat{1.0f, levels[i] / 32768.0f, 0, 2.0f};
  }
  const auto s = cli::Reduce(sixteen, 2);
  const auto f = cli::Reduce(floats, 2);
  // (0 + 32768 + 32768 + 16384) / 4 = 20480, and 20480 / 32768 is the 0.625 expected of the float
  // world below.
  EXPECT_EQ(s->At<PF_Pixel16>(0, 0)->red, 20480);
  EXPECT_EQ(s->At<PF_Pixel16>(0, 0)->alpha, 32768);
  EXPECT_FLOAT_EQ(f->At<PF_PixelFloat>(0, 0)->red, 0.625f);
  EXPECT_FLOAT_EQ(f->At<PF_PixelFloat>(0, 0)->blue, 2.0f) << "float values beyond 1 are kept";
}

}  // namespace
