/*
 * Builds worlds that carry their block means from the start. Enlarge allocates the larger world,
 * lets Repeat fill it for the pixel type of its depth, then attaches the means.
 * TransparentWithMeans takes a fresh world as it is and goes straight to the means.
 */
#include "cli/effect/enlarge.h"

#include <cstring>

#include "headless/block_means.h"

namespace cli {
namespace {

// At factor 1 a block is a single pixel, so no means are attached.
void AttachMeans(headless::OwnedWorld& world, int factor) {
  if (factor > 1)
    world.set_block_means(headless::BlockMeans::Of(*world.world(), world.shape().depth, factor));
}

// The first of each block's rows is written pixel by pixel; the others copy it.
template <typename Pixel>
void Repeat(const headless::OwnedWorld& small, int factor, headless::OwnedWorld& large) {
  const A_long width = small.shape().width, height = small.shape().height;
  // Counts the pixels of one enlarged row, without any padding after them; the cast comes first so
  // that the product is computed in size_t.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * factor * sizeof(Pixel);
  for (A_long y = 0; y < height; ++y) {
    const Pixel* in = small.At<Pixel>(0, y);
    Pixel* first = large.At<Pixel>(0, y * factor);
    Pixel* out = first;
    // At factor 3 a row of pixels a, b becomes aaabbb, which is then copied to the two rows below.
    for (A_long x = 0; x < width; ++x, ++in) {
      for (int k = 0; k < factor; ++k) *out++ = *in;
    }
    for (int k = 1; k < factor; ++k)
      std::memcpy(large.At<Pixel>(0, y * factor + k), first, row_bytes);
  }
}

}  // namespace

std::unique_ptr<headless::OwnedWorld> Enlarge(const headless::OwnedWorld& small, int factor) {
  const headless::WorldShape& shape = small.shape();
  auto large = std::make_unique<headless::OwnedWorld>(
      headless::WorldShape{shape.width * factor, shape.height * factor, shape.depth});
  switch (shape.depth) {
    case headless::Depth::k8: Repeat<PF_Pixel>(small, factor, *large); break;
    case headless::Depth::k16: Repeat<PF_Pixel16>(small, factor, *large); break;
    case headless::Depth::kFloat: Repeat<PF_PixelFloat>(small, factor, *large); break;
  }
  // Must follow the pixel writing, since the means are computed from what the world holds at this
  // moment.
  AttachMeans(*large, factor);
  return large;
}

std::unique_ptr<headless::OwnedWorld> TransparentWithMeans(A_long width, A_long height,
                                                           headless::Depth depth, int factor) {
  auto world = std::make_unique<headless::OwnedWorld>(headless::WorldShape{width, height, depth});
  AttachMeans(*world, factor);
  return world;
}

}  // namespace cli
