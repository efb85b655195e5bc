// What the header can say about a clip, and the words it says it in.
#pragma once

#include <cstdint>
#include <string>

#include "cli/media_in/media_timing.h"
#include "headless/world.h"

namespace cli {

struct ClipFacts {
  std::string name;  // the file's name, or what the clip is called
  std::string path;  // as given (a URL without its query), or what the clip is called
  MediaTiming timing;
  A_long width = 0, height = 0;  // as shown: upright, square pixels
  FrameRate rate;
  std::string codec;             // empty: not a coded clip
  std::int64_t file_bytes = -1;  // negative: no file
  // Read only when a header template asks for them.
  int bit_depth = 0;           // bits per channel as coded; 0: not known
  std::string hdr;             // "PQ" or "HLG"; empty: SDR
  std::string audio;           // "aac, 48 kHz, stereo"; empty: no audio
  std::int64_t bit_rate = -1;  // bits per second of the whole file; negative: not known
};

// "H:MM:SS.mmm", rounded to the millisecond.
std::string ClockText(double seconds);
// "12.3 MB", "640 KB", "512 bytes".
std::string SizeText(std::int64_t bytes);
// "24 fps", "29.97 fps".
std::string RateText(FrameRate rate);
// "8.5 Mb/s", "640 kb/s".
std::string BitRateText(std::int64_t bits_per_second);
// The header's second line: duration, size, rate, codec and file size.
std::string FactsLine(const ClipFacts& facts);

}  // namespace cli
