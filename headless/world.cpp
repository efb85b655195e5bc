/*
 * Builds an image world inside one memory block laid out as guard band, rows, guard band, and
 * points a PF_EffectWorld at the rows. The constructor fixes the layout, and the fill, guard check
 * and pixel copy all work from it. Depth sets the pixel size, and so the row length.
 */
#include "headless/world.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace headless {
namespace {

constexpr std::size_t kGuardBytes = 64;
constexpr unsigned char kGuardByte = 0xA5;

}  // namespace

std::size_t BytesPerPixel(Depth depth) {
  switch (depth) {
    case Depth::k8: return sizeof(PF_Pixel);
    case Depth::k16: return sizeof(PF_Pixel16);
    case Depth::kFloat: return sizeof(PF_PixelFloat);
  }
  // Reached only by a value outside the enumerators; FormatOf ends the same way with its invalid
  // format.
  return 0;
}

PF_PixelFormat FormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8: return PF_PixelFormat_ARGB32;
    case Depth::k16: return PF_PixelFormat_ARGB64;
    case Depth::kFloat: return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_INVALID;
}

OwnedWorld::OwnedWorld(const WorldShape& shape) : shape_(shape) {
  if (shape.width < 0 || shape.height < 0 || shape.row_padding < 0) {
    throw std::invalid_argument("a world's width, height and row padding are not negative");
  }
  const std::size_t row = static_cast<std::size_t>(shape.width) * BytesPerPixel(shape.depth) +
                          static_cast<std::size_t>(shape.row_padding);
  const std::size_t pixels = row * static_cast<std::size_t>(shape.height);
  // The row length must fit the signed 32-bit rowbytes, which a bottom-up world also negates.
  if (row > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("rows too long");
  // Pixels zeroed (by the memory's maker), guard bands around them.
  storage_ = PixelMemory(pixels + 2 * kGuardBytes);
  std::fill_n(storage_.data(), kGuardBytes, kGuardByte);
  std::fill_n(storage_.data() + storage_.size() - kGuardBytes, kGuardBytes, kGuardByte);
  unsigned char* first = storage_.data() + kGuardBytes;
  world_.width = shape.width;
  world_.height = shape.height;
  world_.rowbytes = static_cast<A_long>(row);
  world_.data = reinterpret_cast<PF_PixelPtr>(first);
  if (shape.bottom_up) {
    world_.rowbytes = -world_.rowbytes;
    // With no rows, height - 1 would be -1 and put data outside the pixel area, so data stays at
    // first.
    if (shape.height > 0) {
      // Row 0 is stored last. With 4-byte pixels, width 2, padding 4 and height 3, a row is 12
      // bytes: data is first + 24, rowbytes is -12, and row 2 lands on first.
      world_.data = reinterpret_cast<PF_PixelPtr>(first + row * (shape.height - 1));
    }
  }
  world_.extent_hint = ToRect(PF_LRect{0, 0, shape.width, shape.height});
#if !VELM_HOSTAPI_LEGACY32
  world_.pix_aspect_ratio = PF_RationalScale{1, 1};  // square pixels (the 12.x world has none)
#endif
}

void OwnedWorld::FillBytes(unsigned char value) {
  std::fill(storage_.data() + kGuardBytes, storage_.data() + storage_.size() - kGuardBytes, value);
}

// Row padding lies between the bands, so writes into it leave this true.
bool OwnedWorld::GuardsIntact() const {
  const auto is_guard = [](unsigned char b) { return b == kGuardByte; };
  return std::all_of(storage_.begin(), storage_.begin() + kGuardBytes, is_guard) &&
         std::all_of(storage_.end() - kGuardBytes, storage_.end(), is_guard);
}

std::vector<unsigned char> OwnedWorld::PixelBytes() const {
  const std::size_t row = static_cast<std::size_t>(shape_.width) * BytesPerPixel(shape_.depth);
  std::vector<unsigned char> bytes;
  bytes.reserve(row * static_cast<std::size_t>(shape_.height));
  for (A_long y = 0; y < shape_.height; ++y) {
    // At follows the sign of rowbytes, so top-down and bottom-up worlds with equal pixels give
    // equal bytes.
    const auto* start = At<unsigned char>(0, y);
    bytes.insert(bytes.end(), start, start + row);
  }
  return bytes;
}

}  // namespace headless
