#include "tests/support/pictures.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace velm_test {
namespace {

using headless::Depth;
using headless::OwnedWorld;

template <typename Pixel>
std::string Show(const Pixel& p) {
  std::ostringstream os;
  os << "(a " << +p.alpha << ", r " << +p.red << ", g " << +p.green << ", b " << +p.blue << ")";
  return os.str();
}

template <typename Pixel>
bool Same(const Pixel& a, const Pixel& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

template <typename Pixel>
::testing::AssertionResult Compare(const OwnedWorld& actual, const OwnedWorld& expected) {
  int differing = 0;
  std::ostringstream first;
  for (A_long y = 0; y < expected.shape().height; ++y) {
    for (A_long x = 0; x < expected.shape().width; ++x) {
      const Pixel& a = *actual.At<Pixel>(x, y);
      const Pixel& e = *expected.At<Pixel>(x, y);
      if (Same(a, e)) continue;
      if (++differing <= 5) {
        first << "\n  (" << x << ", " << y << "): got " << Show(a) << ", expected " << Show(e);
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ; the first:" << first.str();
}

template <typename Pixel>
void Mean(const OwnedWorld& frame, A_long bx, A_long by, A_long grid, Pixel* out) {
  using Value = decltype(Pixel::alpha);
  constexpr bool kInteger = std::is_integral_v<Value>;
  double sum[4] = {0, 0, 0, 0};
  for (A_long dy = 0; dy < grid; ++dy) {
    for (A_long dx = 0; dx < grid; ++dx) {
      const A_long x = std::clamp(bx + dx, A_long{0}, frame.shape().width - 1);
      const A_long y = std::clamp(by + dy, A_long{0}, frame.shape().height - 1);
      const Pixel& p = *frame.At<Pixel>(x, y);
      sum[0] += p.alpha;
      sum[1] += p.red;
      sum[2] += p.green;
      sum[3] += p.blue;
    }
  }
  const double n = static_cast<double>(grid) * grid;
  Value v[4];
  for (int c = 0; c < 4; ++c) {
    if constexpr (kInteger) {
      // Sums of integers are exact in double; (sum + n / 2) / n rounded down is round-half-up.
      const auto s = static_cast<long long>(sum[c]);
      const auto count = static_cast<long long>(n);
      v[c] = static_cast<Value>((s + count / 2) / count);
    } else {
      v[c] = static_cast<Value>(sum[c] / n);
    }
  }
  *out = Pixel{v[0], v[1], v[2], v[3]};
}

template <typename Pixel>
void DrawExpected(CodedLayer& layer, const velm::FramePlan& plan, A_long width, A_long height,
                  OwnedWorld& sheet) {
  if (plan.grid == 1) {
    auto frame = layer.FrameAt(plan.first_time);
    for (A_long y = 0; y < height; ++y) {
      for (A_long x = 0; x < width; ++x) *sheet.At<Pixel>(x, y) = *frame->At<Pixel>(x, y);
    }
    return;
  }
  for (A_long j = 0; j < plan.count; ++j) {
    auto frame = layer.FrameAt(velm::FrameTime(plan, j));
    const velm::CellRect cell = velm::CellRectFor(plan, j, width, height);
    for (A_long k = cell.y0; k < cell.y1; ++k) {
      for (A_long l = cell.x0; l < cell.x1; ++l) {
        Mean(*frame, (l - cell.x0) * plan.grid, (k - cell.y0) * plan.grid, plan.grid,
             sheet.At<Pixel>(l, k));
      }
    }
  }
}

}  // namespace

::testing::AssertionResult SamePicture(const OwnedWorld& actual, const OwnedWorld& expected) {
  if (actual.shape().width != expected.shape().width ||
      actual.shape().height != expected.shape().height ||
      actual.shape().depth != expected.shape().depth) {
    return ::testing::AssertionFailure() << "the worlds differ in size or depth";
  }
  switch (expected.shape().depth) {
    case Depth::k8: return Compare<PF_Pixel>(actual, expected);
    case Depth::k16: return Compare<PF_Pixel16>(actual, expected);
    case Depth::kFloat: return Compare<PF_PixelFloat>(actual, expected);
  }
  return ::testing::AssertionFailure() << "unknown depth";
}

void BlockMean(const OwnedWorld& frame, A_long bx, A_long by, A_long grid, void* out) {
  switch (frame.shape().depth) {
    case Depth::k8: return Mean(frame, bx, by, grid, static_cast<PF_Pixel*>(out));
    case Depth::k16: return Mean(frame, bx, by, grid, static_cast<PF_Pixel16*>(out));
    case Depth::kFloat: return Mean(frame, bx, by, grid, static_cast<PF_PixelFloat*>(out));
  }
}

std::unique_ptr<OwnedWorld> ExpectedSheet(CodedLayer& layer, const velm::FramePlan& plan,
                                          A_long width, A_long height, Depth depth) {
  auto sheet = std::make_unique<OwnedWorld>(headless::WorldShape{width, height, depth});
  switch (depth) {
    case Depth::k8: DrawExpected<PF_Pixel>(layer, plan, width, height, *sheet); break;
    case Depth::k16: DrawExpected<PF_Pixel16>(layer, plan, width, height, *sheet); break;
    case Depth::kFloat: DrawExpected<PF_PixelFloat>(layer, plan, width, height, *sheet); break;
  }
  return sheet;
}

bool CellIsClear(const OwnedWorld& world, const velm::CellRect& cell) {
  const std::size_t bytes = headless::BytesPerPixel(world.shape().depth);
  for (A_long y = cell.y0; y < cell.y1; ++y) {
    const auto* row = world.At<unsigned char>(0, y) + static_cast<std::size_t>(cell.x0) * bytes;
    const std::size_t n = static_cast<std::size_t>(cell.x1 - cell.x0) * bytes;
    if (std::any_of(row, row + n, [](unsigned char b) { return b != 0; })) return false;
  }
  return true;
}

void ClearCell(OwnedWorld& world, const velm::CellRect& cell) {
  const std::size_t bytes = headless::BytesPerPixel(world.shape().depth);
  for (A_long y = cell.y0; y < cell.y1; ++y) {
    auto* row = world.At<unsigned char>(0, y) + static_cast<std::size_t>(cell.x0) * bytes;
    std::fill_n(row, static_cast<std::size_t>(cell.x1 - cell.x0) * bytes, 0);
  }
}

}  // namespace velm_test
