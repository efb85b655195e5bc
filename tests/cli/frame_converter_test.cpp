// Decoded pictures to worlds: 8-bit upright pictures are scaled straight into the world, others
// through a copy; both ways give the same pixels and stay inside the world's memory.
#include <gtest/gtest.h>

#include "cli/media_in/frame_converter.h"

namespace {

// A 4:2:0 picture with a different value at every sample.
cli::FramePtr Picture(int width, int height) {
  cli::FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : (width + 1) / 2;
    const int h = plane == 0 ? height : (height + 1) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        frame->data[plane][y * frame->linesize[plane] + x] =
            static_cast<std::uint8_t>(16 + (x * 7 + y * 13 + plane * 61) % 220);
    }
  }
  return frame;
}

TEST(FrameConverter, ScalingStraightIntoTheWorldGivesWhatTheCopyGives) {
  for (const auto& [width, height] : {std::pair{64, 48}, {63, 47}, {66, 35}, {1, 1}}) {
    const cli::FramePtr picture = Picture(width, height);
    cli::FrameConverter upright(cli::LayoutFor(width, height, {1, 1}, cli::Rotation::k0),
                                headless::Depth::k8);
    cli::FrameConverter turned(cli::LayoutFor(width, height, {1, 1}, cli::Rotation::k180),
                               headless::Depth::k8);
    std::unique_ptr<headless::OwnedWorld> straight, copied;
    ASSERT_TRUE(upright.Convert(*picture, &straight).ok());
    ASSERT_TRUE(turned.Convert(*picture, &copied).ok());
    EXPECT_TRUE(straight->GuardsIntact()) << width << "x" << height;
    EXPECT_TRUE(copied->GuardsIntact()) << width << "x" << height;
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const PF_Pixel a = *straight->At<PF_Pixel>(x, y);
        const PF_Pixel b = *copied->At<PF_Pixel>(width - 1 - x, height - 1 - y);
        differing += a.alpha != b.alpha || a.red != b.red || a.green != b.green || a.blue != b.blue;
      }
    }
    EXPECT_EQ(differing, 0) << width << "x" << height;
  }
}

}  // namespace
