/*
 * Serves another layer's frames with block means attached: each frame is copied row by row, its
 * means are computed from the copy, and its pixels are then cleared if requested.
 */
#include "tests/support/block_means_layer.h"

#include <cstring>

#include "headless/block_means.h"

namespace velm_test {

std::shared_ptr<const headless::OwnedWorld> BlockMeansLayer::FrameAt(A_long time) {
  const auto source = coded_->FrameAt(time);
  const headless::WorldShape& shape = source->shape();
  auto frame = std::make_shared<headless::OwnedWorld>(shape);
  const std::size_t row_bytes =
      static_cast<std::size_t>(shape.width) * headless::BytesPerPixel(shape.depth);
  for (A_long y = 0; y < shape.height; ++y) {
    std::memcpy(frame->At<unsigned char>(0, y), source->At<unsigned char>(0, y), row_bytes);
  }
  frame->set_block_means(headless::BlockMeans::Of(*frame->world(), shape.depth, side_));
  // Must come after the means, which would otherwise be zero.
  if (clear_) frame->FillBytes(0);
  return frame;
}

}  // namespace velm_test
