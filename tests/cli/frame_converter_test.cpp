// Decoded pictures to worlds: 8-bit upright pictures not in RGB are scaled straight into the world,
// others through a copy; both ways give the same pixels and stay inside the world's memory, and
// so does a scaler that runs slices of each picture on several threads.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

namespace {

// A picture in format whose samples vary from pixel to pixel and plane to plane within the
// format's limited range, at its own bit depth, told as coded with colorspace and range.
cli::FramePtr Samples(AVPixelFormat format, int width, int height, AVColorSpace colorspace,
                      AVColorRange range) {
  cli::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->colorspace = colorspace;
  frame->color_range = range;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  std::vector<std::uint16_t> line(static_cast<std::size_t>(width));
  for (int c = 0; c < desc->nb_components; ++c) {
    const bool chroma = (c == 1 || c == 2) && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    const int w = chroma ? -(-width >> desc->log2_chroma_w) : width;
    const int h = chroma ? -(-height >> desc->log2_chroma_h) : height;
    const int low = 16 << (desc->comp[c].depth - 8), span = 219 << (desc->comp[c].depth - 8);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        line[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(low + (x * 37 + y * 101 + c * 61 + x * y % 29) % span);
      av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, w, 2);
    }
  }
  return frame;
}

struct ConverterCase {
  AVPixelFormat format;
  headless::Depth depth;
  cli::Rotation rotation;
  int width, height;
  int fit_width;  // above 0: a thumbnail that wide, scaled in both directions
};

std::unique_ptr<headless::OwnedWorld> Converted(cli::FrameConverter& converter,
                                                const AVFrame& picture) {
  std::unique_ptr<headless::OwnedWorld> world;
  const cli::Status status = converter.Convert(picture, &world);
  EXPECT_TRUE(status.ok()) << status.message();
  if (world != nullptr) {
    EXPECT_TRUE(world->GuardsIntact());
  }
  return world;
}

// Scaling a picture in slices on several threads changes no byte of the world, whatever the
// source's bit depth and chroma layout, the world's depth, the way into the world (straight or
// through the copy) and the colours the frame is told it is in.
TEST(FrameConverter, ScalingInSlicesGivesTheSameBytesAsOneThread) {
  using D = headless::Depth;
  using R = cli::Rotation;
  const ConverterCase cases[] = {
      {AV_PIX_FMT_YUV420P, D::k8, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV420P, D::k16, R::k0, 641, 361, 0},
      {AV_PIX_FMT_YUV420P10LE, D::k8, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV420P10LE, D::k16, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV420P10LE, D::k8, R::k90, 642, 358, 0},
      {AV_PIX_FMT_YUV420P10LE, D::k16, R::k0, 1920, 1080, 320},
      {AV_PIX_FMT_P010LE, D::k8, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV422P10LE, D::k8, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV422P10LE, D::k16, R::k180, 639, 360, 0},
      {AV_PIX_FMT_YUV444P10LE, D::k8, R::k0, 640, 360, 0},
      {AV_PIX_FMT_YUV444P10LE, D::k16, R::k0, 640, 359, 0},
      {AV_PIX_FMT_YUV444P10LE, D::kFloat, R::k270, 320, 200, 0},
      {AV_PIX_FMT_YUVA420P, D::k8, R::k0, 320, 200, 0},
      {AV_PIX_FMT_GBRP10LE, D::k16, R::k0, 320, 200, 0},
      {AV_PIX_FMT_RGB24, D::k8, R::k0, 320, 200, 160},
  };
  const std::pair<AVColorSpace, AVColorRange> codings[] = {
      {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
      {AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
      {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG}};
  for (const ConverterCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << av_get_pix_fmt_name(c.format) << " " << c.width << "x" << c.height << " depth "
                 << static_cast<int>(c.depth) << " turned " << static_cast<int>(c.rotation)
                 << " fit " << c.fit_width);
    cli::PictureLayout layout = cli::LayoutFor(c.width, c.height, {1, 1}, c.rotation);
    if (c.fit_width > 0) layout = cli::FittedToWidth(layout, c.fit_width);
    cli::FrameConverter alone(layout, c.depth);
    cli::FrameConverter sliced(layout, c.depth);
    for (const auto& [colorspace, range] : codings) {
      const cli::FramePtr picture = Samples(c.format, c.width, c.height, colorspace, range);
      const auto expected = Converted(alone, *picture);
      ASSERT_NE(expected, nullptr);
      // One converter through several counts, back to one: each scaler made afresh is right.
      for (const int threads : {3, 2, 4, 1, 3}) {
        sliced.set_scaler_threads(threads);
        const auto world = Converted(sliced, *picture);
        ASSERT_NE(world, nullptr);
        EXPECT_TRUE(world->PixelBytes() == expected->PixelBytes())
            << threads << " threads, colour space " << colorspace << ", range " << range;
      }
    }
  }
}

}  // namespace
