/*
 * Opens the file, probes its streams and fills the facts from their codec parameters, closing the
 * input before returning. A failure at either step leaves the defaults, which mean not known.
 */
#include "cli/media_in/file_facts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>

namespace cli {
namespace {

void ReadVideo(const AVCodecParameters& video, FileFacts* facts) {
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(video.format));
  if (format != nullptr && format->nb_components > 0) {
    // The first component stands for them all: a 10-bit YUV format gives 10. The raw sample size
    // is used just where the pixel format tells nothing.
    facts->bit_depth = format->comp[0].depth;
  } else if (video.bits_per_raw_sample > 0) {
    facts->bit_depth = video.bits_per_raw_sample;
  }
  if (video.color_trc == AVCOL_TRC_SMPTE2084) facts->hdr = "PQ";
  if (video.color_trc == AVCOL_TRC_ARIB_STD_B67) facts->hdr = "HLG";
}

std::string AudioText(const AVCodecParameters& audio) {
  std::string text = avcodec_get_name(audio.codec_id);
  char part[64];
  if (audio.sample_rate > 0) {
    // %g drops trailing zeros: 48000 gives "48 kHz" and 44100 gives "44.1 kHz".
    std::snprintf(part, sizeof part, ", %g kHz", audio.sample_rate / 1000.0);
    text += part;
  }
  if (audio.ch_layout.nb_channels > 0 &&
      av_channel_layout_describe(&audio.ch_layout, part, sizeof part) > 0) {
    text += std::string(", ") + part;
  }
  return text;
}

}  // namespace

FileFacts ReadFileFacts(const std::string& path) {
  FileFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVCodecParameters& p = *format->streams[i]->codecpar;
      // A depth of 0 doubles as the mark that no video has been read, so a stream that gives no
      // depth lets the next video stream be read too.
      if (p.codec_type == AVMEDIA_TYPE_VIDEO && facts.bit_depth == 0) ReadVideo(p, &facts);
      if (p.codec_type == AVMEDIA_TYPE_AUDIO && facts.audio.empty()) facts.audio = AudioText(p);
    }
    if (format->bit_rate > 0) facts.bit_rate = format->bit_rate;
  }
  avformat_close_input(&format);
  return facts;
}

}  // namespace cli
