// A video of rendered sheets, one per output time: FFV1 in Matroska, NUT or AVI (lossless,
// alpha kept, 8 or 16 bits per channel), or H.264 in MP4 or QuickTime (no alpha: the empty
// cells come out black).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/base/status.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/media_timing.h"
#include "headless/world.h"

namespace cli {

struct AvFormatOutputCloser {
  void operator()(AVFormatContext* context) const;
};

// The container and encoder a video is written with.
struct VideoEncoderChoice {
  const AVOutputFormat* format = nullptr;
  const AVCodec* codec = nullptr;
  bool lossless = false;  // FFV1, alpha kept; else H.264
};

// Whether sheets of width x height fit the video format named_as asks for (its encoder's
// limits), so that a run can be refused before it renders.
Status VideoSheetFits(const std::string& named_as, A_long width, A_long height);
// What an encoder of width x height sheets holds while it lives, about: FFV1's packet buffer of
// its worst case (zeroed, so all of it resident) or x264's look-ahead pictures, and the frames
// the sheets are copied into.
std::size_t VideoWriterBytes(A_long width, A_long height, headless::Depth depth);

class VideoWriter {
 public:
  // Writes to path; the container is chosen by the name named_as (the final output name).
  static Status Open(const std::string& path, const std::string& named_as, A_long width,
                     A_long height, FrameRate rate, headless::Depth depth,
                     std::unique_ptr<VideoWriter>* writer);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  Status Write(const headless::OwnedWorld& sheet);
  // Flushes the encoder and completes the file.
  Status Finish();

 private:
  VideoWriter() = default;
  // The steps of Open: the output, stream and encoder; the frames; the file and its header.
  Status OpenEncoder(const VideoEncoderChoice& choice, A_long width, A_long height, FrameRate rate);
  Status MakeFrames(A_long width, A_long height);
  Status StartFile();
  Status Drain(bool flushing);

  std::unique_ptr<AVFormatContext, AvFormatOutputCloser> output_;
  CodecContextPtr encoder_;
  AVStream* stream_ = nullptr;
  FramePtr packed_;     // the sheet in the packed format below
  FramePtr spare_;      // a second one, written while the encoder still holds the first
  FramePtr converted_;  // in the encoder's format, when it differs
  PacketPtr packet_;
  SwsPtr sws_;
  AVPixelFormat packed_format_ = AV_PIX_FMT_NONE;
  bool wide_ = false;  // 16 bits per channel
  std::int64_t next_pts_ = 0;
  std::string codec_name_;
  std::string path_;
};

}  // namespace cli
