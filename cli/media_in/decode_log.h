// Errors a decoder reports only in its log. FFmpeg conceals a damaged picture and says so in
// its log, but with frame threads the picture's own error flags are often lost: the log is the
// one sign that arrives every time, and before any picture predicted from the damaged one is
// handed out. Some damage it tells only at the information level ("concealing 133 DC, 133 AC,
// 133 MV errors in B frame", with no error line), so every message from that level up counts.
// What H.264 says of a clean stream decoded from a keyframe that is not an IDR picture does
// not count. Each decoder that counts its messages has a counter of its own; the lines
// themselves are printed or not as before.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "cli/media_in/ffmpeg.h"

namespace cli {

class DecodeErrorCounter {
 public:
  DecodeErrorCounter();
  DecodeErrorCounter(const DecodeErrorCounter&) = delete;
  DecodeErrorCounter& operator=(const DecodeErrorCounter&) = delete;

  // From now on every message of level AV_LOG_INFO or more serious that the codec (or one of
  // its frame threads, which copy its opaque field) logs is counted here. Call before
  // avcodec_open2; the counter must outlive the codec.
  void Attach(AVCodecContext* codec);
  std::int64_t count() const { return count_.load(); }
  // Pictures whose checksum the codec checked (HEVC with AV_EF_CRCCHECK), right or wrong.
  std::int64_t checksums() const { return checksums_.load(); }

 private:
  friend void CountingLog(void*, int, const char*, va_list);
  const void* tag_;  // tells a codec's opaque field that it points to a counter of this kind
  std::atomic<std::int64_t> count_{0};
  std::atomic<std::int64_t> checksums_{0};
};

}  // namespace cli
