/*
 * Encodes a run of equally sized sheets into one video file through FFmpeg. Open picks the
 * container and encoder from the output's name, then prepares the encoder, the frames and the file
 * header in that order, each step relying on the one before. Write packs a sheet as RGBA or BGRA,
 * converts it when the encoder wants YUV, sends it and passes on the packets that are ready.
 * Finish must follow the last Write, because the encoder may still hold frames and the container
 * needs its trailer.
 */
#include "cli/media_out/video_writer.h"

#include <cstring>
#include <vector>

#include "cli/base/io_failure.h"
#include "cli/base/out_of_memory.h"
#include "cli/media_out/sheet_rows.h"
#include "cli/media_out/sheet_size_limits.h"

namespace cli {
namespace {

constexpr int kEncoderThreads = 8;

bool NameHas(const AVOutputFormat* format, const char* what) {
  return std::strstr(format->name, what) != nullptr;
}

}  // namespace

// The file is closed before the context that points to it is freed. avio_closep also clears pb, so
// after a successful Finish, or when Open failed before the file was opened, only the context is
// left to free.
void AvFormatOutputCloser::operator()(AVFormatContext* context) const {
  if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE))
    avio_closep(&context->pb);
  avformat_free_context(context);
}

namespace {

// The container named_as asks for and the encoder that goes with it: FFV1 for the lossless
// containers, H.264 for MP4 and QuickTime.
Status ChooseEncoder(const std::string& named_as, VideoEncoderChoice* choice) {
  // The guess rests on the extension of named_as, not on the path written to, which can be a
  // temporary name without a useful extension.
  const AVOutputFormat* format = av_guess_format(nullptr, named_as.c_str(), nullptr);
  if (format == nullptr)
    return Status::Error("cannot tell a video format from the name " + named_as);
  const bool lossless =
      NameHas(format, "matroska") || NameHas(format, "nut") || NameHas(format, "avi");
  const bool h264 = NameHas(format, "mp4") || NameHas(format, "mov");
  if (!lossless && !h264) {
    return Status::Error("cannot write a video as " + named_as +
                         "; name it .mkv (FFV1, lossless with alpha) or .mp4 or .mov (H.264)");
  }
  const AVCodec* codec =
      lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
  // The crf and preset options set in ConfigureEncoder belong to libx264, so it is looked up by
  // name first; another H.264 encoder is taken only when that one is absent.
  if (codec == nullptr && h264) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (codec == nullptr) {
    return Status::Error(std::string("this FFmpeg has no ") + (lossless ? "FFV1" : "H.264") +
                         " encoder");
  }
  *choice = VideoEncoderChoice{format, codec, lossless};
  return Status::Ok();
}

// The encoder's size, rate, pixel format and quality settings.
void ConfigureEncoder(AVCodecContext* enc, bool lossless, A_long width, A_long height,
                      FrameRate rate, AVPixelFormat packed_format) {
  enc->width = width;
  enc->height = height;
  // One tick is one frame, the inverse of the rate, so a pts is simply a frame number: at
  // 30000/1001 frames a second, pts 30 falls at 30 * 1001 / 30000 = 1.001 s.
  enc->time_base = AVRational{static_cast<int>(rate.den), static_cast<int>(rate.num)};
  enc->framerate = AVRational{static_cast<int>(rate.num), static_cast<int>(rate.den)};
  enc->sample_aspect_ratio = AVRational{1, 1};
  if (lossless) {
    enc->pix_fmt = packed_format;
    // Version 3 of FFV1 is the one with slice checksums; slicecrc turns them on, so that a decoder
    // can notice damage slice by slice.
    enc->level = 3;
    av_opt_set_int(enc->priv_data, "slicecrc", 1, 0);
    // Slices are what FFV1 encodes in parallel: a grid of 4x4, or fewer where the sheet is
    // narrower or shorter than that (FFV1 refuses a slice without a pixel).
    enc->slices = width >= 4 && height >= 4 ? 16 : width >= 2 && height >= 2 ? 4 : 1;
  } else {
    // 4:2:0 needs even sizes; an odd sheet keeps full chroma instead.
    enc->pix_fmt = (width % 2 == 0 && height % 2 == 0) ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    // These fields only label the picture. The matrix and range must agree with the conversion set
    // up in MakeFrames, or players would show shifted colours.
    enc->colorspace = AVCOL_SPC_BT709;
    enc->color_primaries = AVCOL_PRI_BT709;
    enc->color_trc = AVCOL_TRC_BT709;
    enc->color_range = AVCOL_RANGE_MPEG;
    av_opt_set(enc->priv_data, "crf", "16", 0);
    av_opt_set(enc->priv_data, "preset", "medium", 0);
  }
}

// Eight bytes a pixel is the largest packed frame, four channels of 16 bits, so the size reported
// is high for 8-bit and YUV frames. A 1920x1080 sheet gives 16,588,800 bytes.
Status NoFrameMemory(A_long width, A_long height) {
  const std::size_t sheet_bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 8;
  return OutOfMemory("a " + std::to_string(width) + "x" + std::to_string(height) + " video frame",
                     sheet_bytes);
}

}  // namespace

// Touches no file, but also fails when the name gives no usable container or encoder. A 16400x1000
// sheet is refused as .mp4 and accepted as .mkv, since the size table has no entry for FFV1.
Status VideoSheetFits(const std::string& named_as, A_long width, A_long height) {
  VideoEncoderChoice choice;
  const Status status = ChooseEncoder(named_as, &choice);
  if (!status.ok()) return status;
  return CheckSheetSize(choice.lossless ? SheetFormat::kFfv1 : SheetFormat::kH264, width, height);
}

// An estimate for planning, the same for both encoders. A 1920x1080 sheet at 8 bits counts as
// 2,073,600 * 180 = 373,248,000 bytes, and twice that at the other depths.
std::size_t VideoWriterBytes(A_long width, A_long height, headless::Depth depth) {
  // Measured: 157 bytes a pixel for FFV1 at 8 bits (its packet buffer), x264 about as much.
  const std::size_t per_pixel = depth == headless::Depth::k8 ? 180 : 360;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * per_pixel;
}

// The caller's pointer is set only after every step has succeeded; on an earlier return, w
// releases whatever was already made.
Status VideoWriter::Open(const std::string& path, const std::string& named_as, A_long width,
                         A_long height, FrameRate rate, headless::Depth depth,
                         std::unique_ptr<VideoWriter>* writer) {
  VideoEncoderChoice choice;
  Status status = ChooseEncoder(named_as, &choice);
  if (status.ok()) status = VideoSheetFits(named_as, width, height);
  if (!status.ok()) return status;
  std::unique_ptr<VideoWriter> w(new VideoWriter());
  w->path_ = path;
  w->codec_name_ = choice.codec->name;
  // H.264 gets 8 bits whatever the depth of the sheets; FFV1 gets 16 for 16-bit and float sheets
  // alike.
  w->wide_ = choice.lossless && depth != headless::Depth::k8;
  w->packed_format_ =
      choice.lossless ? (w->wide_ ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA) : AV_PIX_FMT_RGBA;
  status = w->OpenEncoder(choice, width, height, rate);
  if (status.ok()) status = w->MakeFrames(width, height);
  if (status.ok()) status = w->StartFile();
  if (!status.ok()) return status;
  *writer = std::move(w);
  return Status::Ok();
}

Status VideoWriter::OpenEncoder(const VideoEncoderChoice& choice, A_long width, A_long height,
                                FrameRate rate) {
  AVFormatContext* raw = nullptr;
  int r = avformat_alloc_output_context2(&raw, choice.format, nullptr, path_.c_str());
  if (r < 0 || raw == nullptr)
    return Status::Error("cannot set up the video output: " + AvErrorText(r));
  output_.reset(raw);
  // No date, no random segment id, no library version: the same sheets give the same file.
  raw->flags |= AVFMT_FLAG_BITEXACT;
  // The stream belongs to the format context and is freed with it, hence the plain pointer.
  stream_ = avformat_new_stream(raw, nullptr);
  encoder_.reset(avcodec_alloc_context3(choice.codec));
  packet_.reset(av_packet_alloc());
  packed_.reset(av_frame_alloc());
  if (stream_ == nullptr || encoder_ == nullptr || packet_ == nullptr || packed_ == nullptr) {
    return OutOfMemory("a video encoder");
  }
  AVCodecContext* enc = encoder_.get();
  ConfigureEncoder(enc, choice.lossless, width, height, rate, packed_format_);
  // Such containers keep the codec's setup data in the file header instead of in the stream. The
  // encoder must know this before avcodec_open2, which produces that data.
  if (raw->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A fixed number, not the cores: the encoders cut their work (FFV1's slices, x264's frame
  // threads) by it, and so the bytes would follow the machine.
  enc->thread_count = kEncoderThreads;
  enc->flags |= AV_CODEC_FLAG_BITEXACT;
  r = avcodec_open2(enc, choice.codec, nullptr);
  if (r < 0) return Status::Error("cannot open the " + codec_name_ + " encoder: " + AvErrorText(r));
  // Copied only after the encoder is open, because its setup data exists from then on and
  // avformat_write_header needs it.
  r = avcodec_parameters_from_context(stream_->codecpar, enc);
  if (r < 0) return Status::Error("cannot set up the video stream: " + AvErrorText(r));
  // A wish only: avformat_write_header may choose another time base, which is why Drain rescales
  // each packet.
  stream_->time_base = enc->time_base;
  return Status::Ok();
}

// The two packed frames the sheets are copied into, and the converted frame and converter when
// the encoder takes another pixel format.
Status VideoWriter::MakeFrames(A_long width, A_long height) {
  spare_.reset(av_frame_alloc());
  if (spare_ == nullptr) return OutOfMemory("a video frame");
  for (AVFrame* packed : {packed_.get(), spare_.get()}) {
    packed->format = packed_format_;
    packed->width = width;
    packed->height = height;
    if (av_frame_get_buffer(packed, 0) < 0) return NoFrameMemory(width, height);
  }
  const AVPixelFormat encoded = encoder_->pix_fmt;
  // FFV1 ends here. converted_ stays null, and Write takes that as the sign to send the packed
  // frame itself.
  if (encoded == packed_format_) return Status::Ok();
  converted_.reset(av_frame_alloc());
  if (converted_ == nullptr) return OutOfMemory("a video frame");
  converted_->format = encoded;
  converted_->width = width;
  converted_->height = height;
  if (av_frame_get_buffer(converted_.get(), 0) < 0) return NoFrameMemory(width, height);
  sws_.reset(sws_getContext(width, height, packed_format_, width, height, encoded,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                            nullptr));
  if (sws_ == nullptr) return Status::Error("cannot convert sheets for the encoder");
  // From full-range RGB (1) to limited-range BT.709 (0), matching the labels in ConfigureEncoder:
  // white 255 becomes luma 235 and black 0 becomes 16. Contrast and saturation are 16.16 fixed
  // point, so 1 << 16 leaves them unchanged.
  sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  return Status::Ok();
}

Status VideoWriter::StartFile() {
  AVFormatContext* raw = output_.get();
  if (!(raw->oformat->flags & AVFMT_NOFILE)) {
    const int r = avio_open(&raw->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
      return Status::Error("cannot write " + path_ + ": " + AvErrorText(r), FileFailureKind(-r));
  }
  const int r = avformat_write_header(raw, nullptr);
  if (r < 0)
    return Status::Error("cannot start the video file: " + AvErrorText(r), FileFailureKind(-r));
  return Status::Ok();
}

// Frees the members without flushing the encoder or writing the trailer, so a writer dropped
// before Finish leaves an incomplete video.
VideoWriter::~VideoWriter() = default;

Status VideoWriter::Write(const headless::OwnedWorld& sheet) {
  // An encoder may keep the last frame it was sent (FFV1 does). Writing into that one would
  // mean a fresh frame-sized buffer for every sheet, and freed buffers of that size fragment
  // the heap so that memory grew with the length of the video; the two frames take turns.
  if (!av_frame_is_writable(packed_.get()) && av_frame_is_writable(spare_.get()))
    std::swap(packed_, spare_);
  AVFrame* packed = packed_.get();
  if (sheet.shape().width != packed->width || sheet.shape().height != packed->height) {
    return Status::Error("a sheet of another size than the first cannot join the video");
  }
  // Does nothing when the frame is free; if the encoder holds both frames, this gives packed a
  // fresh buffer so that the held picture is not overwritten.
  int r = av_frame_make_writable(packed);
  if (r < 0)
    return OutOfMemory("a " + std::to_string(packed->width) + "x" + std::to_string(packed->height) +
                       " video frame");
  const A_long width = sheet.shape().width;
  std::vector<std::uint16_t> wide(wide_ ? static_cast<std::size_t>(width) * 4 : 0);
  for (A_long y = 0; y < packed->height; ++y) {
    // Rows are stepped by linesize, which may exceed the pixel bytes because FFmpeg pads rows for
    // alignment.
    std::uint8_t* row = packed->data[0] + static_cast<std::ptrdiff_t>(y) * packed->linesize[0];
    if (wide_) {
      RowAsRgba16(sheet, y, wide.data());
      for (std::size_t i = 0; i < wide.size(); ++i) {  // little-endian samples
        // 0x1234 is stored as 0x34, 0x12 whatever the host's byte order.
        row[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
        row[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
      }
    } else {
      RowAsRgba8(sheet, y, row);
      if (packed_format_ == AV_PIX_FMT_BGRA) {
        // Red and blue change places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
        for (A_long x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
      }
    }
  }
  AVFrame* frame = packed;
  if (converted_ != nullptr) {
    r = av_frame_make_writable(converted_.get());
    if (r < 0)
      return OutOfMemory("a " + std::to_string(packed->width) + "x" +
                         std::to_string(packed->height) + " video frame");
    sws_scale(sws_.get(), packed->data, packed->linesize, 0, packed->height, converted_->data,
              converted_->linesize);
    frame = converted_.get();
  }
  frame->pts = next_pts_++;
  r = avcodec_send_frame(encoder_.get(), frame);
  if (r == AVERROR(ENOMEM))
    return OutOfMemory("encoding a " + std::to_string(packed->width) + "x" +
                       std::to_string(packed->height) + " video frame");
  if (r < 0) return Status::Error("the " + codec_name_ + " encoder failed: " + AvErrorText(r));
  // Emptying the encoder after every frame keeps the next send from being refused with EAGAIN,
  // which Write would report as a failure.
  return Drain(false);
}

// Without flushing, EAGAIN means the encoder wants more sheets, so a Write may well yield no
// packet. While flushing, the end is AVERROR_EOF, and EAGAIN counts as an error.
Status VideoWriter::Drain(bool flushing) {
  for (;;) {
    int r = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (r == AVERROR(EAGAIN) && !flushing) return Status::Ok();
    if (r == AVERROR_EOF) return Status::Ok();
    if (r == AVERROR(ENOMEM)) return OutOfMemory("a packet of the " + codec_name_ + " encoder");
    if (r < 0) return Status::Error("the " + codec_name_ + " encoder failed: " + AvErrorText(r));
    // Encoder ticks become stream ticks: at 25 frames a second, pts 3 in a stream of 1/1000 s
    // becomes 120.
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank, ready for the next round.
    r = av_interleaved_write_frame(output_.get(), packet_.get());
    if (r == AVERROR(ENOMEM)) return OutOfMemory("writing a packet to " + path_);
    if (r < 0)
      return Status::Error("cannot write " + path_ + ": " + AvErrorText(r), FileFailureKind(-r));
  }
}

Status VideoWriter::Finish() {
  // A null frame starts the flush. The encoder accepts no sheets afterwards, so Finish ends the
  // writer's use.
  int r = avcodec_send_frame(encoder_.get(), nullptr);
  if (r < 0) return Status::Error("the " + codec_name_ + " encoder failed: " + AvErrorText(r));
  Status status = Drain(true);
  if (!status.ok()) return status;
  r = av_write_trailer(output_.get());
  if (r < 0)
    return Status::Error("cannot complete " + path_ + ": " + AvErrorText(r), FileFailureKind(-r));
  AVFormatContext* out = output_.get();
  if (out->pb != nullptr && !(out->oformat->flags & AVFMT_NOFILE)) {
    // Closing writes out the last buffered bytes; doing it here lets a failure reach the caller,
    // which the deleter could not report.
    r = avio_closep(&out->pb);
    if (r < 0)
      return Status::Error("cannot write " + path_ + ": " + AvErrorText(r), FileFailureKind(-r));
  }
  return Status::Ok();
}

}  // namespace cli
