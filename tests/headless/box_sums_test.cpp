// The area sampler with box sums against the same sampler without them, on random images and
// random boxes: identical in 8 and 16 bits, within 1e-6 relative in float, and the per-pixel
// lookup identical to the sampler with sums; the sums themselves against brute-force sums; and
// block means, and the lookup that serves them, identical to the sampler in every depth.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless/area_sampler.h"
#include "headless/block_means.h"
#include "headless/box_lookup.h"
#include "headless/world.h"

namespace {

using headless::BlockMeans;
using headless::BoxSums;
using headless::Depth;
using headless::OwnedWorld;
using headless::WorldShape;

template <typename Pixel>
void PaintRandom(OwnedWorld& world, std::mt19937& random) {
  using Value = decltype(Pixel::alpha);
  std::uniform_int_distribution<int> code(0, 255);
  std::uniform_int_distribution<int> wide(0, 65535);       // beyond the host's range too
  std::uniform_real_distribution<float> real(0.0f, 2.0f);  // over-bright values too
  for (A_long y = 0; y < world.shape().height; ++y) {
    for (A_long x = 0; x < world.shape().width; ++x) {
      Value v[4];
      for (Value& c : v) {
        if constexpr (std::is_same_v<Value, A_u_char>)
          c = static_cast<Value>(code(random));
        else if constexpr (std::is_same_v<Value, A_u_short>)
          c = static_cast<Value>(wide(random));
        else
          c = real(random);
      }
      *world.At<Pixel>(x, y) = Pixel{v[0], v[1], v[2], v[3]};
    }
  }
}

struct Box {
  PF_Fixed x, y, rx, ry;
};

// Boxes of every kind: the render's aligned blocks (on the lattice of the stride), unaligned and
// partial ones, boxes over the edges, and boxes larger than the world.
std::vector<Box> RandomBoxes(std::mt19937& random, A_long width, A_long height, A_long stride) {
  std::vector<Box> boxes;
  std::uniform_int_distribution<A_long> block_x(0, width / stride), block_y(0, height / stride);
  std::uniform_int_distribution<PF_Fixed> anywhere_x(-3 * 65536, (width + 3) * 65536),
      anywhere_y(-3 * 65536, (height + 3) * 65536);
  std::uniform_int_distribution<PF_Fixed> radius(0, 12 << 16);
  std::uniform_int_distribution<A_long> pixel_x(-3, width + 3), pixel_y(-3, height + 3);
  for (int i = 0; i < 300; ++i) {
    const PF_Fixed r = (stride - 1) * 0x8000;
    boxes.push_back(
        Box{block_x(random) * stride * 65536 + r, block_y(random) * stride * 65536 + r, r, r});
    boxes.push_back(Box{anywhere_x(random), anywhere_y(random), radius(random), radius(random)});
    const PF_Fixed whole = radius(random) / 65536 * 65536;
    boxes.push_back(Box{pixel_x(random) * 65536, pixel_y(random) * 65536, whole, whole});
  }
  boxes.push_back(
      Box{width << 15, height << 15, width << 16, height << 16});  // the whole world and more
  return boxes;
}

template <typename Pixel>
void CheckAgainstDirect(const WorldShape& shape, A_long stride, unsigned seed) {
  std::mt19937 random(seed);
  OwnedWorld world(shape);
  PaintRandom<Pixel>(world, random);
  const std::shared_ptr<const BoxSums> sums = BoxSums::Of(*world.world(), shape.depth, stride);
  ASSERT_NE(sums, nullptr);
  // The sampling suites' per-pixel lookup, which serves the whole-pixel boxes on the lattice.
  headless::BoxLookup lookup;
  lookup.Prepare(*world.world(), shape.depth, sums.get());
  int served = 0;
  double worst = 0;
  for (const Box& b : RandomBoxes(random, shape.width, shape.height, stride)) {
    Pixel direct{}, looked_up{};
    headless::AreaSample(*world.world(), b.x, b.y, b.rx, b.ry, &direct);
    headless::AreaSample(*world.world(), sums.get(), b.x, b.y, b.rx, b.ry, &looked_up);
    lookup.Expect<Pixel>(b.rx, b.ry);
    if (Pixel quick{}; lookup.Sample(b.x, b.y, b.rx, b.ry, &quick)) {
      ++served;
      ASSERT_EQ(std::memcmp(&quick, &looked_up, sizeof quick), 0)
          << "the lookup and the sampler differ, stride " << stride;
    }
    const std::string label = "stride " + std::to_string(stride) + ", box at " +
                              std::to_string(b.x / 65536.0) + ", " + std::to_string(b.y / 65536.0) +
                              " radii " + std::to_string(b.rx / 65536.0) + ", " +
                              std::to_string(b.ry / 65536.0);
    const auto channels = [](const Pixel& p) {
      return std::vector<double>{static_cast<double>(p.alpha), static_cast<double>(p.red),
                                 static_cast<double>(p.green), static_cast<double>(p.blue)};
    };
    const std::vector<double> d = channels(direct), l = channels(looked_up);
    for (int c = 0; c < 4; ++c) {
      if constexpr (std::is_integral_v<decltype(Pixel::alpha)>) {
        ASSERT_EQ(l[c], d[c]) << label << ", channel " << c;
      } else {
        const double relative = std::fabs(l[c] - d[c]) / std::fabs(d[c]);
        worst = std::max(worst, relative);
        ASSERT_LE(relative, 1e-6) << label << ", channel " << c;
      }
    }
  }
  // Blocks of 9 pixels or more inside the world are the lookup's to serve.
  if (stride >= 3 && shape.width >= stride && shape.height >= stride) {
    EXPECT_GT(served, 0);
  }
  if constexpr (!std::is_integral_v<decltype(Pixel::alpha)>) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    ::testing::Test::RecordProperty("worst_relative_" + std::to_string(seed), text);
  }
}

const WorldShape kShapes[] = {
    {97, 61, Depth::k8},
    {97, 61, Depth::k8, 20, true},  // padded rows, stored bottom-up
    {1, 1, Depth::k8},
    {301, 3, Depth::k8},
};

TEST(BoxSums, SamplesAreTheDirectSumsInEveryDepth) {
  unsigned seed = 1;
  for (WorldShape shape : kShapes) {
    for (A_long stride : {1, 3, 4, 10}) {
      shape.depth = Depth::k8;
      CheckAgainstDirect<PF_Pixel>(shape, stride, seed++);
      shape.depth = Depth::k16;
      CheckAgainstDirect<PF_Pixel16>(shape, stride, seed++);
      shape.depth = Depth::kFloat;
      CheckAgainstDirect<PF_PixelFloat>(shape, stride, seed++);
    }
  }
}

// 16-bit boxes of more than 2^32 / 65535 pixels overflow the table's 32-bit sums: they must come
// out as the direct sum all the same.
TEST(BoxSums, SixteenBitBoxesTooLargeForTheSumsAreStillExact) {
  std::mt19937 random(7);
  OwnedWorld world(WorldShape{400, 400, Depth::k16});
  PaintRandom<PF_Pixel16>(world, random);
  const auto sums = BoxSums::Of(*world.world(), Depth::k16);
  for (PF_Fixed r : {180 << 16, 199 << 16, (199 << 16) + 0x8000}) {
    PF_Pixel16 direct{}, looked_up{};
    headless::AreaSample(*world.world(), 200 << 16, 200 << 16, r, r, &direct);
    headless::AreaSample(*world.world(), sums.get(), 200 << 16, 200 << 16, r, r, &looked_up);
    EXPECT_EQ((std::vector<int>{looked_up.alpha, looked_up.red, looked_up.green, looked_up.blue}),
              (std::vector<int>{direct.alpha, direct.red, direct.green, direct.blue}))
        << "radius " << r / 65536.0;
  }
}

TEST(BoxSums, EachLatticeEntryIsTheSumAboveAndLeftOfIt) {
  std::mt19937 random(3);
  OwnedWorld world(WorldShape{23, 17, Depth::k8});
  PaintRandom<PF_Pixel>(world, random);
  const auto sums = BoxSums::Of(*world.world(), Depth::k8, 5);
  for (A_long y : {0, 5, 10, 15, 17}) {
    for (A_long x : {0, 5, 10, 15, 20, 23}) {
      std::uint32_t want[4] = {0, 0, 0, 0};
      for (A_long j = 0; j < y; ++j) {
        for (A_long i = 0; i < x; ++i) {
          const PF_Pixel& p = *world.At<PF_Pixel>(i, j);
          want[0] += p.alpha, want[1] += p.red, want[2] += p.green, want[3] += p.blue;
        }
      }
      ASSERT_GE(sums->Column(x), 0);
      ASSERT_GE(sums->Row(y), 0);
      const std::uint32_t* got = sums->Integers(sums->Column(x), sums->Row(y));
      EXPECT_EQ((std::vector<std::uint32_t>(got, got + 4)),
                (std::vector<std::uint32_t>(want, want + 4)))
          << "at " << x << ", " << y;
    }
  }
  EXPECT_EQ(sums->Column(7), -1) << "off the lattice";
  EXPECT_EQ(sums->Row(16), -1);
}

// Sums belong to the pixels they were made from: a world showing other pixels is sampled directly.
TEST(BoxSums, SumsOfOtherPixelsAreIgnored) {
  OwnedWorld a(WorldShape{8, 8, Depth::k8}), b(WorldShape{8, 8, Depth::k8});
  a.FillBytes(200);
  b.FillBytes(10);
  const auto sums_of_a = BoxSums::Of(*a.world(), Depth::k8);
  PF_Pixel got{};
  headless::AreaSample(*b.world(), sums_of_a.get(), 4 << 16, 4 << 16, 2 << 16, 2 << 16, &got);
  EXPECT_EQ(got.red, 10);
}

template <typename Pixel>
std::vector<double> ChannelsOf(const Pixel& p) {
  return {static_cast<double>(p.alpha), static_cast<double>(p.red), static_cast<double>(p.green),
          static_cast<double>(p.blue)};
}

// Every block's mean is the sampler's own sample of that block, bit for bit in every depth; the
// lookup serves exactly the samples whose box is a whole block inside the world, with that mean,
// and leaves every other sample to the sampler.
template <typename Pixel>
void CheckMeans(const WorldShape& shape, A_long side, unsigned seed) {
  std::mt19937 random(seed);
  OwnedWorld world(shape);
  PaintRandom<Pixel>(world, random);
  const auto means = BlockMeans::Of(*world.world(), shape.depth, side);
  const std::string label = "side " + std::to_string(side) + ", " + std::to_string(shape.width) +
                            " x " + std::to_string(shape.height);
  ASSERT_NE(means, nullptr) << label;
  ASSERT_EQ(means->columns(), shape.width / side) << label;
  ASSERT_EQ(means->rows(), shape.height / side) << label;
  const Pixel* stored = shape.depth == Depth::k8 ? reinterpret_cast<const Pixel*>(means->pixels8())
                        : shape.depth == Depth::k16
                            ? reinterpret_cast<const Pixel*>(means->pixels16())
                            : reinterpret_cast<const Pixel*>(means->pixels_float());
  const PF_Fixed r = (side - 1) * 0x8000;
  for (A_long row = 0; row < means->rows(); ++row) {
    for (A_long column = 0; column < means->columns(); ++column) {
      Pixel direct{};
      headless::AreaSample(*world.world(), column * side * 65536 + r, row * side * 65536 + r, r, r,
                           &direct);
      ASSERT_EQ(ChannelsOf(stored[row * means->columns() + column]), ChannelsOf(direct))
          << label << ", block " << column << ", " << row;
    }
  }

  headless::BoxLookup lookup;
  lookup.Prepare(*world.world(), shape.depth, nullptr, means.get());
  int served = 0;
  for (const Box& b : RandomBoxes(random, shape.width, shape.height, side)) {
    lookup.Expect<Pixel>(b.rx, b.ry);
    PF_SampPB params{};
    params.src = world.world();
    params.x_radius = b.rx;
    params.y_radius = b.ry;
    const std::int64_t x_lo = std::int64_t{b.x} - b.rx, y_lo = std::int64_t{b.y} - b.ry;
    const std::int64_t step = std::int64_t{side} * 65536;
    const bool block = b.rx == r && b.ry == r && x_lo >= 0 && y_lo >= 0 && x_lo % step == 0 &&
                       y_lo % step == 0 && x_lo / step < means->columns() &&
                       y_lo / step < means->rows();
    Pixel quick{}, general{}, direct{};
    const bool quick_served = lookup.SampleBlock(params, b.x, b.y, &quick);
    const bool general_served = lookup.Sample(b.x, b.y, b.rx, b.ry, &general);
    headless::AreaSample(*world.world(), b.x, b.y, b.rx, b.ry, &direct);
    EXPECT_EQ(quick_served, block) << label << ", box at " << b.x << ", " << b.y;
    EXPECT_EQ(general_served, block) << label << ", box at " << b.x << ", " << b.y;
    if (quick_served) {
      EXPECT_EQ(ChannelsOf(quick), ChannelsOf(direct)) << label;
    }
    if (general_served) {
      EXPECT_EQ(ChannelsOf(general), ChannelsOf(direct)) << label;
    }
    served += block ? 1 : 0;
  }
  EXPECT_GT(served, 0) << label;
}

TEST(BlockMeans, EachMeanIsTheSampleOfItsBlockAndTheLookupServesOnlyBlocks) {
  const WorldShape shapes[] = {
      {97, 61},
      {97, 61, Depth::k8, 20, true},  // padded rows, stored bottom-up
      {10, 10},                       // one block of side 10, no partial ones
      {301, 3},
  };
  unsigned seed = 100;
  for (WorldShape shape : shapes) {
    for (A_long side : {2, 3, 4, 10}) {
      if (side > shape.width || side > shape.height) continue;
      shape.depth = Depth::k8;
      CheckMeans<PF_Pixel>(shape, side, seed++);
      shape.depth = Depth::k16;
      CheckMeans<PF_Pixel16>(shape, side, seed++);
      shape.depth = Depth::kFloat;
      CheckMeans<PF_PixelFloat>(shape, side, seed++);
    }
  }
  // 16-bit blocks too large for 32-bit sums are averaged another way, as exactly.
  CheckMeans<PF_Pixel16>(WorldShape{600, 300, Depth::k16}, 300, seed++);
}

// The lookup answers only for the world, the depth and the checkout it was prepared for; a world
// without whole blocks gets no means.
TEST(BlockMeans, TheLookupServesOnlyThePreparedWorldInItsDepth) {
  OwnedWorld world(WorldShape{8, 8}), other(WorldShape{8, 8});
  world.FillBytes(200);
  other.FillBytes(10);
  const auto means = BlockMeans::Of(*world.world(), Depth::k8, 4);
  headless::BoxLookup lookup;
  PF_SampPB params{};
  params.x_radius = params.y_radius = 3 * 0x8000;
  const PF_Fixed at = 3 * 0x8000;
  PF_Pixel pixel{};
  PF_Pixel16 deep{};

  lookup.Prepare(*world.world(), Depth::k8, nullptr, means.get());
  lookup.Expect<PF_Pixel>(params.x_radius, params.y_radius);
  params.src = world.world();
  EXPECT_TRUE(lookup.SampleBlock(params, at, at, &pixel));
  EXPECT_EQ(pixel.red, 200);
  EXPECT_FALSE(lookup.SampleBlock(params, at, at, &deep)) << "another depth";
  params.src = other.world();
  EXPECT_FALSE(lookup.SampleBlock(params, at, at, &pixel)) << "another world";
  params.src = nullptr;
  EXPECT_FALSE(lookup.SampleBlock(params, at, at, &pixel)) << "no world";
  params.src = world.world();
  lookup.Clear();
  EXPECT_FALSE(lookup.SampleBlock(params, at, at, &pixel)) << "checked in";

  lookup.Prepare(*other.world(), Depth::k8, nullptr, means.get());
  lookup.Expect<PF_Pixel>(params.x_radius, params.y_radius);
  params.src = other.world();
  EXPECT_FALSE(lookup.SampleBlock(params, at, at, &pixel)) << "means of other pixels";

  EXPECT_EQ(BlockMeans::Of(*world.world(), Depth::k8, 9), nullptr) << "no whole block";
  EXPECT_EQ(BlockMeans::Of(*world.world(), Depth::k8, 1), nullptr) << "blocks of one pixel";
}

}  // namespace
