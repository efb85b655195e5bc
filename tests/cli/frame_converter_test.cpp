// Decoded pictures to worlds: 8-bit upright pictures not in RGB are scaled straight into the world,
// others through a copy; both ways give the same pixels and stay inside the world's memory, and
// so does a scaler that runs slices of each picture on several threads.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cli/base/channel_scale.h"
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
        AV_PIX_FMT_GBRP, AV_PIX_FMT_PAL8, AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV420P10LE}) {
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

namespace {

// What the scaler gives picture in packed ARGB (8-bit) or RGBA64 at width x its height, worked
// out here with the scaler alone: BT.709 coefficients in the picture's range, bicubic with full
// chroma. Four samples a pixel, alpha first for ARGB, last for RGBA64.
std::vector<std::uint16_t> PackedSamples(const AVFrame& picture, int width, bool sixteen) {
  const AVPixelFormat format = sixteen ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_ARGB;
  SwsContext* sws = sws_getContext(
      picture.width, picture.height, static_cast<AVPixelFormat>(picture.format), width,
      picture.height, format, SWS_BICUBIC | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  EXPECT_NE(sws, nullptr);
  // The J formats are full range whatever the frame says.
  const bool full =
      picture.color_range == AVCOL_RANGE_JPEG || picture.format == AV_PIX_FMT_YUVJ420P;
  sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), full ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  const int bytes = sixteen ? 8 : 4;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * picture.height * bytes + 64);
  std::uint8_t* planes[4] = {rows.data()};
  int linesizes[4] = {width * bytes};
  EXPECT_EQ(sws_scale(sws, picture.data, picture.linesize, 0, picture.height, planes, linesizes),
            picture.height);
  sws_freeContext(sws);
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * picture.height * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = sixteen ? static_cast<std::uint16_t>(rows[2 * i] | rows[2 * i + 1] << 8) : rows[i];
  }
  return samples;
}

// Worlds of opaque YUV pictures hold what the packed scale gives, sample for sample, whichever
// way the converter gets there: 8-bit ARGB as it is; 16-bit rounded to 0..32768; float times
// 1 / 65535. Heights kept and widths changed (non-square pixels), on one thread and three.
TEST(FrameConverter, WorldsHoldThePackedScalersSamples) {
  struct Case {
    AVPixelFormat format;
    int width;  // the world's, the picture being 322 wide
    int height;
  };
  // Even heights as well as odd ones: from 8-bit 4:2:0 at an even height the scaler's packed
  // output takes a shortcut that rounds otherwise than its planar output.
  const Case cases[] = {{AV_PIX_FMT_YUV420P, 322, 181},     {AV_PIX_FMT_YUV420P, 322, 240},
                        {AV_PIX_FMT_YUV420P10LE, 322, 180}, {AV_PIX_FMT_YUV420P10LE, 429, 181},
                        {AV_PIX_FMT_P010LE, 322, 240},      {AV_PIX_FMT_NV12, 241, 180},
                        {AV_PIX_FMT_YUV440P, 322, 180},     {AV_PIX_FMT_YUV422P10LE, 322, 181},
                        {AV_PIX_FMT_YUV444P10LE, 322, 180}, {AV_PIX_FMT_YUV444P12LE, 400, 181},
                        {AV_PIX_FMT_YUVJ420P, 322, 240},    {AV_PIX_FMT_GRAY10LE, 322, 181},
                        {AV_PIX_FMT_YUV420P12LE, 322, 180}, {AV_PIX_FMT_YUV420P10LE, 322, 1080}};
  constexpr int kWidth = 322;
  for (const Case& c : cases) {
    const int height = c.height;
    for (const AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG}) {
      SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.format) << " to " << c.width << "x"
                                      << height << ", range " << range);
      const cli::FramePtr picture = Samples(c.format, kWidth, height, AVCOL_SPC_BT709, range);
      const std::vector<std::uint16_t> argb = PackedSamples(*picture, c.width, false);
      const std::vector<std::uint16_t> rgba64 = PackedSamples(*picture, c.width, true);
      cli::PictureLayout layout = cli::LayoutFor(kWidth, height, {1, 1}, cli::Rotation::k0);
      layout.square_width = c.width;
      for (const int threads : {1, 3}) {
        cli::FrameConverter eight(layout, headless::Depth::k8);
        cli::FrameConverter sixteen(layout, headless::Depth::k16);
        cli::FrameConverter floats(layout, headless::Depth::kFloat);
        for (cli::FrameConverter* converter : {&eight, &sixteen, &floats})
          converter->set_scaler_threads(threads);
        const auto e = Converted(eight, *picture);
        const auto a = Converted(sixteen, *picture);
        const auto b = Converted(floats, *picture);
        ASSERT_TRUE(e != nullptr && a != nullptr && b != nullptr);
        int differing = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < c.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4;
            const std::uint16_t* q = &argb[at];
            const PF_Pixel p8 = *e->At<PF_Pixel>(x, y);
            differing += p8.alpha != q[0] || p8.red != q[1] || p8.green != q[2] || p8.blue != q[3];
            const std::uint16_t* s = &rgba64[at];
            const PF_Pixel16 p = *a->At<PF_Pixel16>(x, y);
            const auto host = [](std::uint32_t v) { return (v * 32768 + 32767) / 65535; };
            differing += p.red != host(s[0]) || p.green != host(s[1]) || p.blue != host(s[2]) ||
                         p.alpha != 32768;
            const PF_PixelFloat f = *b->At<PF_PixelFloat>(x, y);
            constexpr float kUnit = 1.0f / 65535.0f;
            differing += f.red != s[0] * kUnit || f.green != s[1] * kUnit ||
                         f.blue != s[2] * kUnit || f.alpha != 1.0f;
          }
        }
        EXPECT_EQ(differing, 0) << threads << " threads";
      }
    }
  }
}

}  // namespace

namespace {

// Every full-range 16-bit value goes to the nearest of the host's 0..32768 (there are no ties:
// v * 32768 / 65535 is never a half).
TEST(FrameConverter, SixteenBitSamplesGoToTheNearestHostValue) {
  int wrong = 0;
  for (std::uint32_t v = 0; v <= 65535; ++v) {
    const std::uint32_t host = cli::HostFrom65535(static_cast<std::uint16_t>(v));
    // host / 32768 nearest to v / 65535: 2 * |host * 65535 - v * 32768| below 65535.
    const std::int64_t error = static_cast<std::int64_t>(host) * 65535 - std::int64_t{v} * 32768;
    wrong += 2 * error >= 65535 || 2 * error <= -65535;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(cli::HostFrom65535(0), 0);
  EXPECT_EQ(cli::HostFrom65535(65535), 32768);
  EXPECT_EQ(cli::HostFrom65535(2), 1);  // 2 * 32768 / 65535 = 1.00002
  EXPECT_EQ(cli::HostFrom65535(1), 1);  // 0.50001: the nearer is 1
}

}  // namespace
