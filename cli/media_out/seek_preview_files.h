// The two seek-preview formats players read. WebVTT: "WEBVTT", then one cue a thumbnail, each
// its time range (HH:MM:SS.mmm --> HH:MM:SS.mmm, the only notation every player takes) and a
// payload naming the image and its rectangle (sprite.jpg#xywh=x,y,w,h), with no cue identifier
// (some players take one for the time line). Roku's BIF: a 64-byte header (magic, version 0,
// the image count, the time multiplier in milliseconds), an index of (time, offset) pairs closed
// by (0xFFFFFFFF, end offset), then the JPEG images back to back, all numbers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Milliseconds as HH:MM:SS.mmm (hours beyond 99 take more digits).
std::string VttTime(std::int64_t ms);

// A file name as the relative URL a cue's payload names it by: every byte but letters, digits
// and -._~ percent-encoded, so that a space or a # in the name does not end the address.
std::string RelativeUrl(const std::string& file_name);

struct VttCue {
  std::int64_t start_ms = 0, end_ms = 0;
  std::string image;  // the URL relative to the .vtt file
  int x = 0, y = 0, w = 0, h = 0;
};

std::string WebVttText(const std::vector<VttCue>& cues);

inline constexpr std::uint8_t kBifMagic[8] = {0x89, 0x42, 0x49, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::size_t kBifHeaderBytes = 64;

// Image i is shown from times[i] * multiplier_ms milliseconds on.
std::vector<std::uint8_t> BifBytes(std::uint32_t multiplier_ms,
                                   const std::vector<std::uint32_t>& times,
                                   const std::vector<std::vector<std::uint8_t>>& jpegs);

}  // namespace cli
