// The FFmpeg interfaces that FFmpeg 6.1 replaced: the new ones wherever the libraries offer them,
// the old ones before, so that the renderer builds on Debian 12's FFmpeg 5.1 and on every release
// that has dropped the old calls. Chosen by the libraries' version macros at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/media_in/ffmpeg.h"

namespace cli {

// AV_FRAME_FLAG_KEY came with libavutil 58.7.100 and deprecated AVFrame.key_frame.
inline bool IsKeyFrame(const AVFrame& frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  return (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame.key_frame != 0;
#endif
}

// A stream's display matrix (nine 32-bit values), or null with *size 0. From libavcodec
// 60.30.100 on, demuxers keep stream-wide side data in the codec parameters (coded_side_data),
// and av_stream_get_side_data is deprecated.
inline const std::uint8_t* DisplayMatrixOf(const AVStream& stream, std::size_t* size) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
  const AVCodecParameters* par = stream.codecpar;
  const AVPacketSideData* side = av_packet_side_data_get(
      par->coded_side_data, par->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  *size = side != nullptr ? side->size : 0;
  return side != nullptr ? side->data : nullptr;
#else
  return av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, size);
#endif
}

}  // namespace cli
