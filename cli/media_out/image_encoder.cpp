// JPEG, WebP and OpenEXR stills through FFmpeg's image encoders: each sheet is one frame, and
// the encoder's one packet is the whole file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cli/base/io_failure.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_out/exr_chromaticities.h"
#include "cli/media_out/file_bytes.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/sheet_rows.h"
#include "cli/media_out/sheet_size_limits.h"
#include "cli/media_out/srgb_icc.h"
#include "cli/media_out/webp_icc.h"

namespace cli {
namespace {

// What the shared helpers need to know of one output format. A qscale left at 0 means the
// encoder's quality is set in the configure callback or not at all.
struct EncoderSetup {
  const char* codec;  // FFmpeg's encoder name
  const char* what;   // for messages
  AVPixelFormat format;
  int qscale = 0;  // a fixed quantiser when above 0
};

// doing is a verb phrase that reads on into "the" and what: "open the encoder of" with "JPEG
// image" gives "cannot open the encoder of the JPEG image: ...".
Status Fail(const char* what, const std::string& doing, int code) {
  return Status::Error(std::string("cannot ") + doing + " the " + what + ": " + AvErrorText(code));
}

// Sets the fields the formats share, lets configure add its own, then opens the encoder. configure
// has to run before avcodec_open2, which reads the options as it initialises; a negative result
// from it skips the opening and is reported in the same way.
Status OpenEncoder(const EncoderSetup& setup, A_long width, A_long height,
                   const std::function<int(AVCodecContext*)>& configure, CodecContextPtr* encoder) {
  const AVCodec* codec = avcodec_find_encoder_by_name(setup.codec);
  if (codec == nullptr) {
    return Status::Error(std::string("this FFmpeg has no ") + setup.codec + " encoder for the " +
                         setup.what);
  }
  encoder->reset(avcodec_alloc_context3(codec));
  AVCodecContext* enc = encoder->get();
  if (enc == nullptr)
    return Status::Retryable(std::string("out of memory for the ") + setup.what + " encoder");
  enc->width = width;
  enc->height = height;
  enc->pix_fmt = setup.format;
  // avcodec_open2 refuses a video encoder without a time base; the rate itself means nothing for a
  // single still.
  enc->time_base = AVRational{1, 25};
  enc->thread_count = 1;  // one picture: nothing to spread over threads
  if (setup.qscale > 0) {
    // Fixes the quantiser: the flag asks for constant quality, global_quality carries it in
    // FFmpeg's lambda units, and equal qmin and qmax leave rate control no room to move.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = setup.qscale * FF_QP2LAMBDA;
    enc->qmin = enc->qmax = setup.qscale;
  }
  int r = configure(enc);
  if (r >= 0) r = avcodec_open2(enc, codec, nullptr);
  if (r < 0) return Fail(setup.what, "open the encoder of", r);
  return Status::Ok();
}

// Sends the one frame and takes every packet out: their bytes are the file.
Status EncodeToBytes(const EncoderSetup& setup, AVCodecContext* enc, AVFrame* frame,
                     std::vector<std::uint8_t>* bytes) {
  // The frame carries the same quality as the context, in the same lambda units, so the two agree
  // whichever the encoder reads.
  if (setup.qscale > 0) frame->quality = setup.qscale * FF_QP2LAMBDA;
  int r = avcodec_send_frame(enc, frame);
  // The null frame marks the end of the input. Without it the loop below would meet
  // AVERROR(EAGAIN) rather than AVERROR_EOF and count that as a failure.
  if (r >= 0) r = avcodec_send_frame(enc, nullptr);
  if (r < 0) return Fail(setup.what, "encode", r);
  PacketPtr packet(av_packet_alloc());
  if (packet == nullptr)
    return Status::Retryable(std::string("out of memory for the ") + setup.what);
  bytes->clear();
  for (;;) {
    r = avcodec_receive_packet(enc, packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return Fail(setup.what, "encode", r);
    // Copied out before the unref, which lets go of the packet's data.
    bytes->insert(bytes->end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet.get());
  }
  return Status::Ok();
}

// The encoded file, edited first when an edit is given, written to path.
using FileEdit = std::function<bool(std::vector<std::uint8_t>*)>;

// The file is opened after encoding and editing have both succeeded, so a failure in either leaves
// whatever is at path untouched.
Status EncodeToFile(const EncoderSetup& setup, AVCodecContext* enc, AVFrame* frame,
                    const std::string& path, const FileEdit& edit = nullptr) {
  std::vector<std::uint8_t> bytes;
  Status status = EncodeToBytes(setup, enc, frame, &bytes);
  // An empty std::function throws when called, hence the test of edit before the call.
  if (status.ok() && edit && !edit(&bytes))
    status = Status::Error(std::string("cannot tag the ") + setup.what);
  if (status.ok()) status = WriteBytes(bytes, path);
  return status;
}

// Gives the frame its format and size first, since av_frame_get_buffer works out the planes from
// them.
Status AllocFrame(const char* what, AVPixelFormat format, A_long width, A_long height,
                  FramePtr* frame) {
  frame->reset(av_frame_alloc());
  if (*frame == nullptr) return Status::Retryable(std::string("out of memory for the ") + what);
  (*frame)->format = format;
  (*frame)->width = width;
  (*frame)->height = height;
  // Alignment 0 lets FFmpeg choose, so a row may be padded: code that fills the frame has to step
  // by linesize, not by width times the pixel size.
  const int r = av_frame_get_buffer(frame->get(), 0);
  if (r < 0) return Fail(what, "hold the picture of", r);
  return Status::Ok();
}

// Runs before the size is used: a negative width cast to size_t for a row buffer would ask for a
// huge allocation.
Status CheckSize(const headless::OwnedWorld& sheet) {
  if (sheet.shape().width < 1 || sheet.shape().height < 1)
    return Status::Error("the sheet is empty");
  return Status::Ok();
}

// Each pixel of the sheet, as 8-bit straight RGBA, packed by put(rgba, out) into the frame's first
// plane at bytes_per_pixel a pixel.
template <typename PutPixel>
void PackRows8(const headless::OwnedWorld& sheet, AVFrame* frame, int bytes_per_pixel,
               PutPixel put) {
  const A_long width = sheet.shape().width, height = sheet.shape().height;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * 4);
  for (A_long y = 0; y < height; ++y) {
    RowAsRgba8(sheet, y, rgba.data());
    // Rows start linesize bytes apart: 10 pixels of RGB24 fill 30 bytes, but the next row may
    // begin further on.
    std::uint8_t* out = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    for (A_long x = 0; x < width; ++x)
      put(&rgba[4 * static_cast<std::size_t>(x)],
          out + static_cast<std::ptrdiff_t>(bytes_per_pixel) * x);
  }
}

// quality 1..100 to the JPEG quantiser 31..1.
int JpegQscale(int quality) {
  // Out-of-range qualities are clamped first, so 0 counts as 1. Then 100 gives 1 + 0 = 1, 75 gives
  // 1 + lround(7.58) = 9, and 1 gives 1 + 30 = 31.
  const int q = std::min(std::max(quality, 1), 100);
  return 1 + static_cast<int>(std::lround((100 - q) * 30.0 / 99.0));
}

}  // namespace

// Fills a planar float frame row by row, encodes it in memory and, when chromaticities are given,
// adds them to the finished bytes before they are written.
Status WriteExr(const headless::OwnedWorld& sheet, const std::string& path,
                ExrCompression compression, const Chromaticities* chromaticities) {
  Status status = CheckSize(sheet);
  if (!status.ok()) return status;
  const A_long width = sheet.shape().width, height = sheet.shape().height;
  const EncoderSetup setup{"exr", "EXR image", AV_PIX_FMT_GBRAPF32LE};
  // Indexed by the value of ExrCompression, so the names must stay in the enum's order, and a new
  // enumerator needs an entry here.
  static constexpr const char* kCompression[] = {"none", "rle", "zip1", "zip16"};
  CodecContextPtr encoder;
  status = OpenEncoder(
      setup, width, height,
      [compression](AVCodecContext* enc) {
        // These are options of the EXR encoder itself, reached through priv_data; a name or value
        // it does not know comes back negative and fails OpenEncoder.
        int r = av_opt_set(enc->priv_data, "compression",
                           kCompression[static_cast<int>(compression)], 0);
        if (r >= 0) r = av_opt_set(enc->priv_data, "format", "float", 0);
        return r;
      },
      &encoder);
  FramePtr frame;
  if (status.ok()) status = AllocFrame(setup.what, setup.format, width, height, &frame);
  if (!status.ok()) return status;
  std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
  for (A_long y = 0; y < height; ++y) {
    RowAsRgbaFloat(sheet, y, rgba.data());
    // Planes G, B, R, A; colour premultiplied.
    float* plane[4];
    for (int p = 0; p < 4; ++p) {
      // linesize counts bytes, so the row offset is added to the byte pointer before the cast to
      // float.
      plane[p] = reinterpret_cast<float*>(frame->data[p] +
                                          static_cast<std::ptrdiff_t>(y) * frame->linesize[p]);
    }
    for (A_long x = 0; x < width; ++x) {
      const float* px = &rgba[4 * static_cast<std::size_t>(x)];
      // Straight red 0.8 at alpha 0.5 is stored as 0.4; alpha itself goes in unchanged.
      plane[0][x] = px[1] * px[3];
      plane[1][x] = px[2] * px[3];
      plane[2][x] = px[0] * px[3];
      plane[3][x] = px[3];
    }
  }
  if (chromaticities == nullptr) return EncodeToFile(setup, encoder.get(), frame.get(), path);
  // The lambda runs inside this call, so the caller's chromaticities need not outlive it.
  return EncodeToFile(setup, encoder.get(), frame.get(), path,
                      [chromaticities](std::vector<std::uint8_t>* exr) {
                        return AddChromaticities(*chromaticities, exr);
                      });
}

// Takes the sheet through two frames: PackRows8 flattens it into rgb, swscale converts that to the
// encoder's yuv, and the one encoded packet ends up in bytes. The size limit is checked before
// anything is allocated.
Status EncodeJpeg(const headless::OwnedWorld& sheet, int quality,
                  std::vector<std::uint8_t>* bytes) {
  Status status = CheckSize(sheet);
  if (status.ok())
    status = CheckSheetSize(SheetFormat::kJpeg, sheet.shape().width, sheet.shape().height);
  if (!status.ok()) return status;
  const A_long width = sheet.shape().width, height = sheet.shape().height;
  // Full-range 4:4:4: no chroma halving, so thin coloured lines and text stay sharp.
  const EncoderSetup setup{"mjpeg", "JPEG image", AV_PIX_FMT_YUVJ444P, JpegQscale(quality)};
  CodecContextPtr encoder;
  status = OpenEncoder(
      setup, width, height,
      [](AVCodecContext* enc) {
        // Matches the full-range pixel format, in which luma spans 0 to 255 rather than 16 to 235.
        enc->color_range = AVCOL_RANGE_JPEG;
        return 0;
      },
      &encoder);
  FramePtr rgb, yuv;
  if (status.ok()) status = AllocFrame(setup.what, AV_PIX_FMT_RGB24, width, height, &rgb);
  if (status.ok()) status = AllocFrame(setup.what, setup.format, width, height, &yuv);
  if (!status.ok()) return status;
  // Premultiplied: the transparent parts come out black.
  PackRows8(sheet, rgb.get(), 3, [](const std::uint8_t* px, std::uint8_t* out) {
    // Adding 127 rounds to nearest: 101 at alpha 128 gives 13055 / 255 = 51, where plain division
    // would give 50.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((px[c] * px[3] + 127) / 255);
  });
  // Both sides have the same size, so the pixel format changes and nothing is scaled.
  SwsPtr sws(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, setup.format,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                            nullptr));
  if (sws == nullptr) return Status::Error("cannot convert the sheet for the JPEG encoder");
  sws_scale(sws.get(), rgb->data, rgb->linesize, 0, height, yuv->data, yuv->linesize);
  // The encoder writes a profile the frame carries as an ICC_PROFILE segment: the file says sRGB.
  AVFrameSideData* icc =
      av_frame_new_side_data(yuv.get(), AV_FRAME_DATA_ICC_PROFILE, kSrgbIccProfileSize);
  if (icc == nullptr) return Status::Retryable("out of memory for the JPEG image's profile");
  // The side data belongs to yuv and is freed with it; it must be filled before the frame is sent
  // to the encoder.
  std::memcpy(icc->data, kSrgbIccProfile, kSrgbIccProfileSize);
  return EncodeToBytes(setup, encoder.get(), yuv.get(), bytes);
}

// Encodes wholly in memory first, so a sheet that is empty, too large or fails to encode never
// opens path.
Status WriteJpeg(const headless::OwnedWorld& sheet, int quality, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  Status status = EncodeJpeg(sheet, quality, &bytes);
  if (status.ok()) status = WriteBytes(bytes, path);
  return status;
}

// Packs straight BGRA, encodes it, and has the sRGB profile put into the finished bytes on their
// way to the file.
Status WriteWebp(const headless::OwnedWorld& sheet, int quality, const std::string& path) {
  Status status = CheckSize(sheet);
  if (status.ok())
    status = CheckSheetSize(SheetFormat::kWebp, sheet.shape().width, sheet.shape().height);
  if (!status.ok()) return status;
  const A_long width = sheet.shape().width, height = sheet.shape().height;
  const EncoderSetup setup{"libwebp", "WebP image", AV_PIX_FMT_BGRA};
  CodecContextPtr encoder;
  status = OpenEncoder(
      setup, width, height,
      [quality](AVCodecContext* enc) {
        // Unlike JPEG, quality goes to the encoder on its own 1 to 100 scale, clamped so that 0
        // becomes 1 and 150 becomes 100.
        return av_opt_set_double(enc->priv_data, "quality", std::min(std::max(quality, 1), 100), 0);
      },
      &encoder);
  FramePtr frame;
  if (status.ok()) status = AllocFrame(setup.what, setup.format, width, height, &frame);
  if (!status.ok()) return status;
  // Swaps red and blue for BGRA and keeps the colour straight: alpha is stored beside it, so
  // nothing is multiplied in.
  PackRows8(sheet, frame.get(), 4, [](const std::uint8_t* px, std::uint8_t* out) {
    out[0] = px[2];
    out[1] = px[1];
    out[2] = px[0];
    out[3] = px[3];
  });
  // FFmpeg's WebP encoder writes no profile: the file is given one that says sRGB.
  return EncodeToFile(setup, encoder.get(), frame.get(), path, [](std::vector<std::uint8_t>* webp) {
    // A false result here makes EncodeToFile report "cannot tag the WebP image" and write nothing.
    return AddIccProfile(kSrgbIccProfile, kSrgbIccProfileSize, webp);
  });
}

}  // namespace cli
