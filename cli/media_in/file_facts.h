// What a media file says about itself beyond what decoding needs, for a header that shows it:
// the video's bit depth and HDR transfer, the first audio stream, the whole file's bit rate.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

struct FileFacts {
  int bit_depth = 0;           // bits per channel of the coded video; 0: not known
  std::string hdr;             // "PQ" or "HLG"; empty: SDR
  std::string audio;           // "aac, 48 kHz, stereo"; empty: no audio stream
  std::int64_t bit_rate = -1;  // bits per second; negative: not known
};

// The facts of the file at path; those it does not say (or a file that does not open) stay
// unknown.
FileFacts ReadFileFacts(const std::string& path);

}  // namespace cli
