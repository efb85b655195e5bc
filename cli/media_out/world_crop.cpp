/*
 * Copies a rectangle of a world row by row into a new world of the same depth, which owns its
 * pixels.
 */
#include "cli/media_out/world_crop.h"

#include <cstring>

namespace cli {

std::unique_ptr<headless::OwnedWorld> CropWorld(const headless::OwnedWorld& world, A_long x,
                                                A_long y, A_long width, A_long height) {
  const headless::Depth depth = world.shape().depth;
  auto out = std::make_unique<headless::OwnedWorld>(headless::WorldShape{width, height, depth});
  const std::size_t pixel = headless::BytesPerPixel(depth);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel;
  for (A_long row = 0; row < height; ++row) {
    // Pixels are copied as raw bytes: at 4 bytes a pixel, x = 10 starts 40 bytes into the source
    // row.
    std::memcpy(out->At<unsigned char>(0, row),
                world.At<unsigned char>(0, y + row) + static_cast<std::size_t>(x) * pixel,
                row_bytes);
  }
  return out;
}

}  // namespace cli
