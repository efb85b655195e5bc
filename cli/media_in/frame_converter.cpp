#include "cli/media_in/frame_converter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "cli/base/channel_scale.h"
#include "cli/base/out_of_memory.h"

namespace cli {
namespace {

constexpr int kScaleFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT;
constexpr int kAlign = 64;

int SwsColorspace(const AVFrame& frame) {
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default:
      // Unlabelled video: HD sizes are BT.709, smaller ones BT.601, as players assume.
      return frame.height >= 720 || frame.width >= 1280 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// Calls write_row(y, first pixel, step) for each row of the picture: where the row's first pixel
// lands in the world once it is turned upright, and the fixed step between its pixels there.
template <typename Pixel, typename WriteRow>
void ForEachTurnedRow(const PictureLayout& layout, headless::OwnedWorld& world,
                      WriteRow write_row) {
  const int w = layout.square_width;
  const int h = layout.height;
  for (int y = 0; y < h; ++y) {
    const PixelPos first = Turned(layout.rotation, w, h, 0, y);
    Pixel* out = world.At<Pixel>(first.x, first.y);
    std::ptrdiff_t step = 0;
    if (w > 1) {
      const PixelPos second = Turned(layout.rotation, w, h, 1, y);
      step = world.At<Pixel>(second.x, second.y) - out;
    }
    write_row(y, out, step);
  }
}

// Writes each scaled row into the world along the turned row: row address once per row, a
// fixed pixel step within it. Src is ARGB (8-bit) or RGBA (16-bit) of the scaled picture.
template <typename Pixel, typename Channel, typename Store>
void Place(const std::uint8_t* scaled, int linesize, const PictureLayout& layout,
           headless::OwnedWorld& world, Store store) {
  const int w = layout.square_width;
  ForEachTurnedRow<Pixel>(layout, world, [&](int y, Pixel* out, std::ptrdiff_t step) {
    const Channel* in =
        reinterpret_cast<const Channel*>(scaled + static_cast<std::ptrdiff_t>(y) * linesize);
    for (int x = 0; x < w; ++x, in += 4) store(in, out[static_cast<std::ptrdiff_t>(x) * step]);
  });
}

bool IsRgb(const AVFrame& frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

ColourSettings ForDepth(ColourSettings settings, headless::Depth depth) {
  settings.float_output = depth == headless::Depth::kFloat;
  return settings;
}

}  // namespace

PictureLayout LayoutFor(int width, int height, AVRational sample_aspect, Rotation rotation) {
  PictureLayout layout;
  layout.height = height;
  layout.rotation = rotation;
  layout.square_width = width;
  if (sample_aspect.num > 0 && sample_aspect.den > 0 && sample_aspect.num != sample_aspect.den) {
    const double w = std::round(static_cast<double>(width) * sample_aspect.num / sample_aspect.den);
    layout.square_width = w < 1.0 ? 1 : w > 65536.0 ? 65536 : static_cast<int>(w);
  }
  return layout;
}

PictureLayout FittedToWidth(const PictureLayout& layout, int width) {
  const PixelPos upright = layout.LayerSize();
  const double height = std::round(static_cast<double>(width) * upright.y / upright.x);
  const int fitted = height < 1.0 ? 1 : static_cast<int>(height);
  PictureLayout out = layout;
  const PixelPos turned = TurnedSize(layout.rotation, width, fitted);
  // TurnedSize swaps the sides for a quarter turn, either way round.
  out.square_width = turned.x;
  out.height = turned.y;
  return out;
}

FrameConverter::FrameConverter(const PictureLayout& layout, headless::Depth depth,
                               const ColourSettings& colour,
                               std::shared_ptr<ColourGraphPool> graphs)
    : layout_(layout),
      depth_(depth),
      colour_(ForDepth(colour, depth), std::move(graphs)),
      scaled_format_(depth == headless::Depth::k8 ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGBA64) {}

Status FrameConverter::Convert(const AVFrame& frame, std::unique_ptr<headless::OwnedWorld>* world) {
  FramePtr filtered;
  Status status = colour_.Apply(frame, &filtered);
  if (!status.ok()) return status;
  std::unique_ptr<headless::OwnedWorld> out;
  status = MakeWorld(&out);
  if (status.ok()) status = PlaceInWorld(filtered != nullptr ? *filtered : frame, *out);
  filtered.reset();
  colour_.Release();  // the stage's graph, for the stream's other converters
  if (!status.ok()) return status;
  *world = std::move(out);
  return Status::Ok();
}

Status FrameConverter::PlaceInWorld(const AVFrame& picture, headless::OwnedWorld& world) {
  // The colour stage's output, at the layer's size already: placed as it is.
  const bool stage_output =
      picture.format == AV_PIX_FMT_GBRPF32 || picture.format == AV_PIX_FMT_GBRP16;
  if (stage_output && picture.width == layout_.square_width && picture.height == layout_.height) {
    ScaledRows planes;
    for (int p = 0; p < 3; ++p) {
      planes.data[p] = picture.data[p];
      planes.linesize[p] = picture.linesize[p];
    }
    PlaceRgbPlanes(planes,
                   picture.format == AV_PIX_FMT_GBRPF32 ? PlaneKind::kLinearFloat : PlaneKind::k16,
                   world);
    return Status::Ok();
  }
  if (picture.format == AV_PIX_FMT_GBRPF32) {
    return Status::Error("linear-light pictures with non-square pixels are not supported");
  }
  const AVPixelFormat scaled = ScaledFormatFor(picture);
  Status status = PrepareScaler(picture, scaled);
  if (!status.ok()) return status;
  if (scaled == AV_PIX_FMT_ARGB && layout_.rotation == Rotation::k0 && !IsRgb(picture)) {
    // The scaler's ARGB is the world's own byte order: it writes the rows in place. Not from
    // RGB pictures: its RGB-to-RGB conversions may write past the end of a row (packed 24-bit
    // RGB does), which in the world's last row is beyond its pixels.
    ScaledRows rows;
    rows.data[0] = world.At<std::uint8_t>(0, 0);
    rows.linesize[0] = static_cast<int>(world.world()->rowbytes);
    rows.bytes =
        static_cast<std::size_t>(rows.linesize[0]) * static_cast<std::size_t>(layout_.height);
    return Scale(picture, scaled, rows);
  }
  status = PrepareScaledCopy(scaled);
  if (status.ok()) status = Scale(picture, scaled, copy_);
  if (!status.ok()) return status;
  if (scaled == AV_PIX_FMT_GBRP || scaled == AV_PIX_FMT_GBRP16) {
    PlaceRgbPlanes(copy_, scaled == AV_PIX_FMT_GBRP ? PlaneKind::k8 : PlaneKind::k16, world);
  } else {
    PlaceScaledCopy(world);
  }
  return Status::Ok();
}

// Opaque 4:2:0 pictures of more than 8 bits, of the layer's height, are scaled to planar G, B, R
// (8 or 16 bits a sample) and placed into the world after: a quarter of the time the scaler takes
// over packed ARGB or RGBA64, which it makes in C one pixel at a time (at 16 bits looking up the
// pixel format for every sample). Only where the two give the same values: for 8-bit sources,
// 4:2:2, 4:4:4 and pictures scaled in height the packed output takes shortcuts that round
// otherwise.
AVPixelFormat FrameConverter::ScaledFormatFor(const AVFrame& picture) const {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  const bool deep_yuv420 =
      desc != nullptr && desc->nb_components == 3 && desc->comp[0].depth > 8 &&
      desc->log2_chroma_w == 1 && desc->log2_chroma_h == 1 &&
      (desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_RGB)) == 0;
  if (!deep_yuv420 || picture.height != layout_.height) return scaled_format_;
  return depth_ == headless::Depth::k8 ? AV_PIX_FMT_GBRP : AV_PIX_FMT_GBRP16;
}

// The scaler for the frame's size and pixel format (the one before, when they are unchanged),
// told how the frame's colours are coded.
Status FrameConverter::PrepareScaler(const AVFrame& frame, AVPixelFormat scaled) {
  const auto source = static_cast<AVPixelFormat>(frame.format);
  SwsContext* context = nullptr;
  if (scaler_threads_ > 1) {
    context = SlicedScaler(frame, scaled);
  } else {
    if (sliced_for_.threads != 0) sws_.reset();  // not one the cache may take for its own
    sliced_for_ = SlicedFor{};
    context = sws_getCachedContext(sws_.release(), frame.width, frame.height, source,
                                   layout_.square_width, layout_.height, scaled, kScaleFlags,
                                   nullptr, nullptr, nullptr);
    sws_.reset(context);
  }
  if (context == nullptr) {
    const char* name = av_get_pix_fmt_name(source);
    return Status::Error(std::string("cannot convert pictures in pixel format ") +
                         (name != nullptr ? name : "unknown"));
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
    sws_setColorspaceDetails(context, sws_getCoefficients(SwsColorspace(frame)),
                             FullRange(frame) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
  }
  return Status::Ok();
}

// A scaler that runs slices of each picture on scaler_threads_ threads, made only when the
// frame's size, its format or the count changed. Made by hand: the cached scaler is single
// threaded. Null when it cannot be made.
SwsContext* FrameConverter::SlicedScaler(const AVFrame& frame, AVPixelFormat scaled) {
  const SlicedFor wanted{frame.width, frame.height, frame.format, scaled, scaler_threads_};
  if (sws_ != nullptr && sliced_for_ == wanted) return sws_.get();
  sws_.reset(sws_alloc_context());
  sliced_for_ = SlicedFor{};
  SwsContext* context = sws_.get();
  const std::pair<const char*, std::int64_t> settings[] = {
      {"srcw", frame.width},          {"srch", frame.height},      {"src_format", frame.format},
      {"dstw", layout_.square_width}, {"dsth", layout_.height},    {"dst_format", scaled},
      {"sws_flags", kScaleFlags},     {"threads", scaler_threads_}};
  bool made = context != nullptr;
  for (const auto& [name, value] : settings)
    made = made && av_opt_set_int(context, name, value, 0) >= 0;
  made = made && sws_init_context(context, nullptr, nullptr) >= 0;
  if (!made) {
    sws_.reset();
    return nullptr;
  }
  sliced_for_ = wanted;
  return context;
}

Status FrameConverter::MakeWorld(std::unique_ptr<headless::OwnedWorld>* world) const {
  const PixelPos size = layout_.LayerSize();
  return Guarded(WorldText(size.x, size.y, depth_), WorldBytes(size.x, size.y, depth_), [&] {
    *world = std::make_unique<headless::OwnedWorld>(headless::WorldShape{size.x, size.y, depth_});
    return Status::Ok();
  });
}

// Scales the frame into rows of the scaled format.
Status FrameConverter::Scale(const AVFrame& frame, AVPixelFormat scaled, const ScaledRows& rows) {
  if (sliced_for_.threads > 1) return ScaleInSlices(frame, scaled, rows);
  const int done =
      sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, rows.data, rows.linesize);
  if (done != layout_.height) return Status::Error("the picture could not be converted");
  return Status::Ok();
}

// The same on the sliced scaler, whose threads only the frame interface drives. The rows are
// lent to it as a frame whose buffer frees nothing.
Status FrameConverter::ScaleInSlices(const AVFrame& frame, AVPixelFormat scaled,
                                     const ScaledRows& rows) {
  const Status failed = Status::Error("the picture could not be converted");
  FramePtr out(av_frame_alloc());
  if (out == nullptr) return failed;
  out->format = scaled;
  out->width = layout_.square_width;
  out->height = layout_.height;
  for (int p = 0; p < 4; ++p) {
    out->data[p] = rows.data[p];
    out->linesize[p] = rows.linesize[p];
  }
  out->buf[0] = av_buffer_create(
      rows.data[0], rows.bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
  if (out->buf[0] == nullptr) return failed;
  return sws_scale_frame(sws_.get(), out.get(), &frame) < 0 ? failed : Status::Ok();
}

std::size_t FrameConverter::CopyBytes(const PictureLayout& layout, headless::Depth depth) {
  const auto rows = [&](std::size_t row_bytes) {
    return (row_bytes + kAlign - 1) / kAlign * kAlign * static_cast<std::size_t>(layout.height);
  };
  const std::size_t w = static_cast<std::size_t>(layout.square_width);
  const bool eight = depth == headless::Depth::k8;
  // Packed ARGB or RGBA64, or three planes of 8- or 16-bit samples.
  return std::max(rows(w * (eight ? 4 : 8)), 3 * rows(w * (eight ? 1 : 2)));
}

// The buffer the scaler writes into when the world's pixels are not its own, in scaled's
// layout (packed rows, or three planes one after the other); made once for the largest layout.
Status FrameConverter::PrepareScaledCopy(AVPixelFormat scaled) {
  const bool planar = scaled == AV_PIX_FMT_GBRP || scaled == AV_PIX_FMT_GBRP16;
  const int sample = scaled == AV_PIX_FMT_GBRP16 ? 2 : 1;
  const int row = planar ? layout_.square_width * sample
                         : av_image_get_linesize(scaled, layout_.square_width, 0);
  if (row <= 0) return Status::Error("the picture is too large to convert");
  const int linesize = (row + kAlign - 1) / kAlign * kAlign;
  const std::size_t plane = static_cast<std::size_t>(linesize) * layout_.height;
  const std::size_t bytes = planar ? 3 * plane : plane;
  if (buffer_bytes_ < bytes) {
    buffer_.reset(static_cast<std::uint8_t*>(av_malloc(bytes)));
    buffer_bytes_ = buffer_ != nullptr ? bytes : 0;
    if (buffer_ == nullptr) {
      return OutOfMemory("the scaled copy of " +
                             WorldText(layout_.square_width, layout_.height, depth_, "picture"),
                         bytes);
    }
  }
  copy_ = ScaledRows{};
  copy_.bytes = buffer_bytes_;
  for (int p = 0; p < (planar ? 3 : 1); ++p) {
    copy_.data[p] = buffer_.get() + p * plane;
    copy_.linesize[p] = linesize;
  }
  return Status::Ok();
}

// The scaled copy into the world, turned upright, in the world's channel order and scale.
void FrameConverter::PlaceScaledCopy(headless::OwnedWorld& world) const {
  switch (depth_) {
    case headless::Depth::k8:
      Place<PF_Pixel, std::uint8_t>(copy_.data[0], copy_.linesize[0], layout_, world,
                                    [](const std::uint8_t* in, PF_Pixel& p) {
                                      p.alpha = in[0];
                                      p.red = in[1];
                                      p.green = in[2];
                                      p.blue = in[3];
                                    });
      break;
    case headless::Depth::k16:
      Place<PF_Pixel16, std::uint16_t>(copy_.data[0], copy_.linesize[0], layout_, world,
                                       [](const std::uint16_t* in, PF_Pixel16& p) {
                                         p.red = HostFrom65535(in[0]);
                                         p.green = HostFrom65535(in[1]);
                                         p.blue = HostFrom65535(in[2]);
                                         p.alpha = HostFrom65535(in[3]);
                                       });
      break;
    case headless::Depth::kFloat:
      Place<PF_PixelFloat, std::uint16_t>(copy_.data[0], copy_.linesize[0], layout_, world,
                                          [](const std::uint16_t* in, PF_PixelFloat& p) {
                                            constexpr float kScale = 1.0f / 65535.0f;
                                            p.red = in[0] * kScale;
                                            p.green = in[1] * kScale;
                                            p.blue = in[2] * kScale;
                                            p.alpha = in[3] * kScale;
                                          });
      break;
  }
}

// Planar G, B, R into the world, turned upright; opaque: the scaler's planes (8- or 16-bit), or
// the colour stage's (16-bit, or float in linear light, unclipped so that HDR kept stays above
// 1.0), which are the layer's size already.
template <typename Pixel, typename Channel, typename Planes, typename Store>
void PlacePlanes(const Planes& planes, const PictureLayout& layout, headless::OwnedWorld& world,
                 Store store) {
  const int w = layout.square_width;
  ForEachTurnedRow<Pixel>(layout, world, [&](int y, Pixel* out, std::ptrdiff_t step) {
    auto row = [&](int plane) {
      return reinterpret_cast<const Channel*>(planes.data[plane] + static_cast<std::ptrdiff_t>(y) *
                                                                       planes.linesize[plane]);
    };
    const Channel* g = row(0);
    const Channel* b = row(1);
    const Channel* r = row(2);
    if (step == 1) {  // upright: a plain loop the compiler can vectorise
      for (int x = 0; x < w; ++x) store(r[x], g[x], b[x], out[x]);
    } else {
      for (int x = 0; x < w; ++x)
        store(r[x], g[x], b[x], out[static_cast<std::ptrdiff_t>(x) * step]);
    }
  });
}

void FrameConverter::PlaceRgbPlanes(const ScaledRows& planes, PlaneKind kind,
                                    headless::OwnedWorld& world) const {
  if (kind == PlaneKind::k8) {  // the scaler's, for an 8-bit world
    PlacePlanes<PF_Pixel, std::uint8_t>(planes, layout_, world,
                                        [](A_u_char r, A_u_char g, A_u_char b, PF_Pixel& p) {
                                          p.alpha = 255;
                                          p.red = r;
                                          p.green = g;
                                          p.blue = b;
                                        });
    return;
  }
  if (kind == PlaneKind::kLinearFloat) {
    PlacePlanes<PF_PixelFloat, float>(planes, layout_, world,
                                      [](float r, float g, float b, PF_PixelFloat& p) {
                                        p.alpha = 1.0f;
                                        p.red = r;
                                        p.green = g;
                                        p.blue = b;
                                      });
    return;
  }
  switch (depth_) {
    case headless::Depth::k8:
      PlacePlanes<PF_Pixel, std::uint16_t>(
          planes, layout_, world,
          [](std::uint32_t r, std::uint32_t g, std::uint32_t b, PF_Pixel& p) {
            p.alpha = 255;
            p.red = static_cast<A_u_char>((r * 255 + 32767) / 65535);
            p.green = static_cast<A_u_char>((g * 255 + 32767) / 65535);
            p.blue = static_cast<A_u_char>((b * 255 + 32767) / 65535);
          });
      break;
    case headless::Depth::k16:
      PlacePlanes<PF_Pixel16, std::uint16_t>(
          planes, layout_, world,
          [](std::uint16_t r, std::uint16_t g, std::uint16_t b, PF_Pixel16& p) {
            p.alpha = static_cast<A_u_short>(kMax16);
            p.red = HostFrom65535(r);
            p.green = HostFrom65535(g);
            p.blue = HostFrom65535(b);
          });
      break;
    case headless::Depth::kFloat:
      PlacePlanes<PF_PixelFloat, std::uint16_t>(
          planes, layout_, world,
          [](std::uint32_t r, std::uint32_t g, std::uint32_t b, PF_PixelFloat& p) {
            constexpr float kScale = 1.0f / 65535.0f;
            p.alpha = 1.0f;
            p.red = static_cast<float>(r) * kScale;
            p.green = static_cast<float>(g) * kScale;
            p.blue = static_cast<float>(b) * kScale;
          });
      break;
  }
}

}  // namespace cli
