/*
 * Builds in memory the text and bytes of two thumbnail indexes for seeking, a WebVTT track and a
 * BIF archive. WebVttText formats cue times through VttTime but copies the image URL as given, so
 * a file name has to go through RelativeUrl beforehand. BifBytes appends header, index and images
 * in a single run, working out each offset before the bytes it points to exist.
 */
#include "cli/media_out/seek_preview_files.h"

#include <cinttypes>
#include <cstdio>

namespace cli {
namespace {

void PutLe32(std::vector<std::uint8_t>* out, std::uint64_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

}  // namespace

std::string VttTime(std::int64_t ms) {
  char text[48];
  // Only the hours are left unreduced: 3723004 ms gives 01:02:03.004.
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

std::string RelativeUrl(const std::string& file_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (const char c : file_name) {
    // Where char is signed, a byte such as 0xC3 would be negative and index outside kHex; as
    // unsigned it becomes %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

std::string WebVttText(const std::vector<VttCue>& cues) {
  std::string text = "WEBVTT\n";
  for (const VttCue& cue : cues) {
    // The leading newline makes the blank line that separates a cue from the header or the cue
    // before it.
    text += "\n" + VttTime(cue.start_ms) + " --> " + VttTime(cue.end_ms) + "\n" + cue.image +
            "#xywh=" + std::to_string(cue.x) + "," + std::to_string(cue.y) + "," +
            std::to_string(cue.w) + "," + std::to_string(cue.h) + "\n";
  }
  return text;
}

std::vector<std::uint8_t> BifBytes(std::uint32_t multiplier_ms,
                                   const std::vector<std::uint32_t>& times,
                                   const std::vector<std::vector<std::uint8_t>>& jpegs) {
  std::vector<std::uint8_t> out(kBifMagic, kBifMagic + sizeof kBifMagic);
  PutLe32(&out, 0);  // version
  PutLe32(&out, jpegs.size());
  PutLe32(&out, multiplier_ms);
  out.resize(kBifHeaderBytes, 0);  // reserved
  // Images start after the index, which has one extra entry for the end marker: two images of 100
  // and 50 bytes get offsets 64 + 8 * 3 = 88 and 188, and the end is 238.
  std::uint64_t offset = kBifHeaderBytes + 8 * (jpegs.size() + 1);
  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    PutLe32(&out, times[i]);
    PutLe32(&out, offset);
    offset += jpegs[i].size();
  }
  PutLe32(&out, 0xFFFFFFFFu);
  PutLe32(&out, offset);
  for (const auto& jpeg : jpegs) out.insert(out.end(), jpeg.begin(), jpeg.end());
  return out;
}

}  // namespace cli
