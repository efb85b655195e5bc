// The host's area sampler against a reference written here from its definition: pixel i covers
// [i - 0.5, i + 0.5), the box is [x - rx - 0.5, x + rx + 0.5) x [y - ry - 0.5, y + ry + 0.5),
// each pixel weighted by its overlap, outside parts counted as the nearest edge pixel.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "headless/area_sampler.h"
#include "headless/world.h"

namespace {

using headless::Depth;
using headless::OwnedWorld;
using headless::WorldShape;

constexpr std::int64_t kOne = 0x10000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Overlap, in 1/65536 of a pixel, of [lo, hi) with every pixel of an axis (unclamped index).
std::vector<std::pair<std::int64_t, std::int64_t>> Overlaps(std::int64_t lo, std::int64_t hi) {
  std::vector<std::pair<std::int64_t, std::int64_t>> overlaps;
  for (std::int64_t i = FloorDiv(lo, kOne) - 1; i <= FloorDiv(hi, kOne) + 1; ++i) {
    const std::int64_t w = std::min(hi, i * kOne + kOne / 2) - std::max(lo, i * kOne - kOne / 2);
    if (w > 0) overlaps.emplace_back(i, w);
  }
  return overlaps;
}

struct Sample {
  PF_Fixed x, y, rx, ry;
};

// The reference: exact integer sums, rounded to nearest with halves up; float in double.
template <typename Pixel>
Pixel Reference(const OwnedWorld& world, const Sample& s) {
  const std::int64_t rx = std::max<PF_Fixed>(s.rx, 0), ry = std::max<PF_Fixed>(s.ry, 0);
  const auto xs = Overlaps(std::int64_t{s.x} - rx - kOne / 2, std::int64_t{s.x} + rx + kOne / 2);
  const auto ys = Overlaps(std::int64_t{s.y} - ry - kOne / 2, std::int64_t{s.y} + ry + kOne / 2);
  const A_long w = world.shape().width, h = world.shape().height;
  long double sum[4] = {0, 0, 0, 0};
  std::int64_t exact[4] = {0, 0, 0, 0};
  std::int64_t total = 0;
  for (const auto& [j, wy] : ys) {
    for (const auto& [i, wx] : xs) {
      const Pixel& p = *world.At<Pixel>(static_cast<A_long>(std::clamp<std::int64_t>(i, 0, w - 1)),
                                        static_cast<A_long>(std::clamp<std::int64_t>(j, 0, h - 1)));
      const double c[4] = {static_cast<double>(p.alpha), static_cast<double>(p.red),
                           static_cast<double>(p.green), static_cast<double>(p.blue)};
      for (int k = 0; k < 4; ++k) {
        sum[k] += static_cast<long double>(wx * wy) * c[k];
        exact[k] += wx * wy * static_cast<std::int64_t>(c[k]);
      }
      total += wx * wy;
    }
  }
  using Value = decltype(Pixel::alpha);
  Value v[4];
  for (int k = 0; k < 4; ++k) {
    if constexpr (std::is_integral_v<Value>) {
      v[k] = static_cast<Value>((2 * exact[k] + total) / (2 * total));
    } else {
      v[k] = static_cast<Value>(sum[k] / static_cast<long double>(total));
    }
  }
  return Pixel{v[0], v[1], v[2], v[3]};
}

template <typename Pixel>
void Paint(OwnedWorld& world) {
  using Value = decltype(Pixel::alpha);
  for (A_long y = 0; y < world.shape().height; ++y) {
    for (A_long x = 0; x < world.shape().width; ++x) {
      const auto code = [&](int salt) -> Value {
        const int v = (x * 53 + y * 97 + salt * 31 + x * y * 7) % 256;
        if constexpr (std::is_same_v<Value, A_u_char>) return static_cast<Value>(v);
        if constexpr (std::is_same_v<Value, A_u_short>) return static_cast<Value>(v * 257);
        if constexpr (std::is_same_v<Value, float>) return static_cast<float>(v) / 256.0f;
      };
      *world.At<Pixel>(x, y) = Pixel{code(0), code(1), code(2), code(3)};
    }
  }
}

std::string Describe(const Sample& s) {
  return "x " + std::to_string(s.x / 65536.0) + ", y " + std::to_string(s.y / 65536.0) + ", rx " +
         std::to_string(s.rx / 65536.0) + ", ry " + std::to_string(s.ry / 65536.0);
}

const Sample kSamples[] = {
    {3 << 16, 2 << 16, 0, 0},                        // a pixel's centre: that pixel
    {(3 << 16) + 0x8000, 2 << 16, 0, 0},             // between two pixels: both, half each
    {(3 << 16) + 0x4000, (2 << 16) + 0xC000, 0, 0},  // four pixels, unequal parts
    {0x8000, 0x8000, 0x8000, 0x8000},                // the 2 x 2 block at the origin
    {3 << 16, 2 << 16, 0x10000, 0x10000},            // the 3 x 3 block around (3, 2)
    {(5 << 16) + 0x8000, (3 << 16) + 0x8000, 0x8000, 0x8000},  // the last 2 x 2 block
    {-0x4CCC, 0x8000, 0x8000, 0x8000},                         // partly left of the world
    {-100 * 65536, 50 << 16, 0, 0},                            // far outside: the bottom-left pixel
    {3 << 16, 2 << 16, 20 << 16, 20 << 16},                    // far beyond every edge
    {3 << 16, 2 << 16, -0x8000, -5},                           // negative radii count as 0
    {0x12345, 0x23456, 0x18000, 0},                            // asymmetric, unaligned
    {4 << 16, 1 << 16, 0x4000, 0x2000},                        // a radius of a fraction of a pixel
    {(6 << 16) + 0x7FFF, (4 << 16) + 0x8001, 0x8000, 0x8000},  // just past the last pixel
};

template <typename Pixel>
void CheckAll(const WorldShape& shape) {
  OwnedWorld world(shape);
  Paint<Pixel>(world);
  for (const Sample& s : kSamples) {
    Pixel got{};
    headless::AreaSample(*world.world(), s.x, s.y, s.rx, s.ry, &got);
    const Pixel want = Reference<Pixel>(world, s);
    const std::string label = Describe(s) + (shape.bottom_up ? ", bottom-up" : "") + ", padding " +
                              std::to_string(shape.row_padding);
    if constexpr (std::is_integral_v<decltype(Pixel::alpha)>) {
      EXPECT_EQ((std::vector<int>{got.alpha, got.red, got.green, got.blue}),
                (std::vector<int>{want.alpha, want.red, want.green, want.blue}))
          << label;
    } else {
      EXPECT_FLOAT_EQ(got.alpha, want.alpha) << label;
      EXPECT_FLOAT_EQ(got.red, want.red) << label;
      EXPECT_FLOAT_EQ(got.green, want.green) << label;
      EXPECT_FLOAT_EQ(got.blue, want.blue) << label;
    }
  }
}

const WorldShape kShapes[] = {
    {7, 5},
    {7, 5, Depth::k8, 12},
    {7, 5, Depth::k8, 4, true},
};

TEST(AreaSample, MatchesTheBoxFilterIn8Bits) {
  for (WorldShape shape : kShapes) CheckAll<PF_Pixel>(shape);
}

TEST(AreaSample, MatchesTheBoxFilterIn16Bits) {
  for (WorldShape shape : kShapes) {
    shape.depth = Depth::k16;
    CheckAll<PF_Pixel16>(shape);
  }
}

TEST(AreaSample, MatchesTheBoxFilterInFloat) {
  for (WorldShape shape : kShapes) {
    shape.depth = Depth::kFloat;
    CheckAll<PF_PixelFloat>(shape);
  }
}

TEST(AreaSample, EveryWholeBlockInsideTheWorldIsItsPlainMean) {
  OwnedWorld world(WorldShape{9, 8});
  Paint<PF_Pixel>(world);
  for (int grid = 1; grid <= 4; ++grid) {
    const PF_Fixed radius = (grid - 1) * 0x8000;
    for (A_long by = 0; by + grid <= 8; ++by) {
      for (A_long bx = 0; bx + grid <= 9; ++bx) {
        const Sample s{(bx << 16) + radius, (by << 16) + radius, radius, radius};
        PF_Pixel got{};
        headless::AreaSample(*world.world(), s.x, s.y, s.rx, s.ry, &got);
        int sum = 0;
        for (A_long y = by; y < by + grid; ++y) {
          for (A_long x = bx; x < bx + grid; ++x) sum += world.At<PF_Pixel>(x, y)->red;
        }
        const int n = grid * grid;
        EXPECT_EQ(got.red, (sum + n / 2) / n) << "grid " << grid << " at " << bx << ", " << by;
      }
    }
  }
}

// Boxes over more pixels than an axis's weights keep inline, partial pixels at both ends.
TEST(AreaSample, ABoxOverManyPixelsMatchesTheBoxFilter) {
  OwnedWorld world(WorldShape{150, 90});
  Paint<PF_Pixel>(world);
  for (const Sample& s : {Sample{75 << 16, 40 << 16, (70 << 16) + 0x4000, 0x8000},
                          Sample{0x8000, (45 << 16) + 0x2000, 0x4000, (44 << 16) + 0x1000},
                          Sample{-(3 << 16), 10 << 16, 100 << 16, 100 << 16}}) {
    PF_Pixel got{};
    headless::AreaSample(*world.world(), s.x, s.y, s.rx, s.ry, &got);
    const PF_Pixel want = Reference<PF_Pixel>(world, s);
    EXPECT_EQ((std::vector<int>{got.alpha, got.red, got.green, got.blue}),
              (std::vector<int>{want.alpha, want.red, want.green, want.blue}))
        << Describe(s);
  }
}

// Edge samples on many short-lived threads while other threads allocate and write. Each thread's
// working memory must end with the thread and leave the heap sound: kept in a thread_local, it
// was torn down after its storage at thread exit on mingw-w64, and freed what the other threads
// had written there.
TEST(AreaSample, ThreadsThatSampleAndEndLeaveTheHeapSound) {
  OwnedWorld world(WorldShape{7, 5});
  Paint<PF_Pixel>(world);
  const Sample edge{-0x4CCC, 0x8000, 0x8000, 0x8000};  // partly left of the world
  const PF_Pixel want = Reference<PF_Pixel>(world, edge);
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  const auto churn = [&done] {
    while (!done) {
      std::vector<std::vector<char>> blocks;
      for (std::size_t size = 8; size <= 512; size += 8) blocks.emplace_back(size, 'A');
    }
  };
  std::thread churners[2] = {std::thread(churn), std::thread(churn)};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        PF_Pixel got{};
        headless::AreaSample(*world.world(), edge.x, edge.y, edge.rx, edge.ry, &got);
        if (got.alpha != want.alpha || got.red != want.red || got.green != want.green ||
            got.blue != want.blue) {
          ++wrong;
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  done = true;
  for (std::thread& t : churners) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(AreaSample, HalvesRoundUp) {
  OwnedWorld world(WorldShape{2, 1});
  *world.At<PF_Pixel>(0, 0) = PF_Pixel{10, 0, 254, 255};
  *world.At<PF_Pixel>(1, 0) = PF_Pixel{11, 1, 255, 255};
  PF_Pixel got{};
  headless::AreaSample(*world.world(), 0x8000, 0, 0, 0, &got);
  EXPECT_EQ((std::vector<int>{got.alpha, got.red, got.green, got.blue}),
            (std::vector<int>{11, 1, 255, 255}));
}

}  // namespace
