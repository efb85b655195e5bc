/*
 * Paints synthetic frames on demand and keeps them for later calls. FrameAt turns a time into a
 * frame index, and Frame paints that index once from CodedPixel's 8-bit channels, widened to the
 * layer's depth. Callers share the frame map, so Frame holds the mutex from the lookup until the
 * painted world is stored.
 */
#include "tests/support/coded_layer.h"

#include <cstdint>

namespace velm_test {
namespace {

// In 64 bits, so that frames of any time (indices near the int32 limits) code without overflow.
A_long Mod(std::int64_t v, std::int64_t m) { return static_cast<A_long>(((v % m) + m) % m); }

// The 8-bit code widened without losing it: 16-bit values stay within 0..32768, float values
// are multiples of 1/1024, so that every sum of them is exact in double.
PF_Pixel16 Widen16(const PF_Pixel& p, A_long x) {
  // For v = 200 at x = 3 this is 25600 + 239 mod 128 = 25711; dividing by 128 gives v back. The
  // largest result is 32767.
  const auto w = [x](A_u_char v) { return static_cast<A_u_short>(v * 128 + Mod(x * 13 + v, 128)); };
  return PF_Pixel16{w(p.alpha), w(p.red), w(p.green), w(p.blue)};
}
PF_PixelFloat WidenFloat(const PF_Pixel& p, A_long y) {
  const auto w = [y](A_u_char v) { return static_cast<float>(v * 4 + Mod(y + v, 4)) / 1024.0f; };
  return PF_PixelFloat{w(p.alpha), w(p.red), w(p.green), w(p.blue)};
}

}  // namespace

PF_Pixel CodedPixel(A_long frame, A_long x, A_long y) {
  const std::int64_t f = frame;
  // Red steps by 37, an odd number, so it repeats only after 256 frames; frame 10 gives 381 mod
  // 256 = 125.
  return PF_Pixel{static_cast<A_u_char>(255 - Mod(f * 3, 64)),
                  static_cast<A_u_char>(Mod(f * 37 + 11, 256)),
                  static_cast<A_u_char>(Mod(x * 5 + y * 3, 256)),
                  static_cast<A_u_char>(Mod(std::int64_t{x} * y + f * 7, 256))};
}

CodedLayer::CodedLayer(A_long width, A_long height, headless::Depth depth, A_long time_step,
                       A_long row_padding)
    : width_(width),
      height_(height),
      row_padding_(row_padding),
      depth_(depth),
      time_step_(time_step) {}

A_long CodedLayer::FrameIndex(A_long time, A_long time_step) {
  // Division rounds towards zero: -5 / 4 is -1 with a remainder, so one more is taken off to give
  // -2, while -4 / 4 stays -1.
  const A_long q = time / time_step;
  return (time % time_step != 0 && time < 0) ? q - 1 : q;
}

std::shared_ptr<const headless::OwnedWorld> CodedLayer::FrameAt(A_long time) {
  return Frame(FrameIndex(time, time_step_));
}

std::shared_ptr<const headless::OwnedWorld> CodedLayer::Frame(A_long index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new index starts as a null entry, which is what tells a frame still to be painted from a
  // finished one.
  auto& frame = frames_[index];
  if (frame != nullptr) return frame;
  auto world = std::make_shared<headless::OwnedWorld>(
      headless::WorldShape{width_, height_, depth_, row_padding_});
  for (A_long y = 0; y < height_; ++y) {
    for (A_long x = 0; x < width_; ++x) {
      const PF_Pixel p = CodedPixel(index, x, y);
      switch (depth_) {
        case headless::Depth::k8: *world->At<PF_Pixel>(x, y) = p; break;
        case headless::Depth::k16: *world->At<PF_Pixel16>(x, y) = Widen16(p, x); break;
        case headless::Depth::kFloat: *world->At<PF_PixelFloat>(x, y) = WidenFloat(p, y); break;
      }
    }
  }
  frame = world;
  return frame;
}

}  // namespace velm_test
