// Decoded pictures to worlds: 8-bit upright pictures not in RGB are scaled straight into the world,
// others through a copy; both ways give the same pixels and stay inside the world's memory.
#include <gtest/gtest.h>

#include "cli/media_in/frame_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// A picture in format with a different value at every byte of every plane (limited-range
// values, so that a YUV picture holds no out-of-range samples).
cli::FramePtr Picture(AVPixelFormat format, int width, int height) {
  cli::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  int row_bytes[4] = {};
  EXPECT_GE(av_image_fill_linesizes(row_bytes, format, width), 0);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    const bool chroma = (plane == 1 || plane == 2) && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    const int h = chroma ? -(-height >> desc->log2_chroma_h) : height;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < row_bytes[plane]; ++x)
        frame->data[plane][y * frame->linesize[plane] + x] =
            static_cast<std::uint8_t>(16 + (x * 7 + y * 13 + plane * 61) % 220);
    }
  }
  return frame;
}

// The scaler may write past the end of a row for some formats (packed 24-bit RGB does), which
// in the world's own rows would reach beyond its pixels.
TEST(FrameConverter, ScalingStraightIntoTheWorldGivesWhatTheCopyGives) {
  for (const AVPixelFormat format :
       {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, AV_PIX_FMT_RGBA,
        AV_PIX_FMT_GBRP, AV_PIX_FMT_PAL8, AV_PIX_FMT_GRAY8}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    for (const auto& [width, height] : {std::pair{64, 48}, {63, 47}, {66, 35}, {1, 1}}) {
      const cli::FramePtr picture = Picture(format, width, height);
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
          differing +=
              a.alpha != b.alpha || a.red != b.red || a.green != b.green || a.blue != b.blue;
        }
      }
      EXPECT_EQ(differing, 0) << width << "x" << height;
    }
  }
}

}  // namespace
