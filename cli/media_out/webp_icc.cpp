#include "cli/media_out/webp_icc.h"

#include <cstring>

namespace cli {
namespace {

constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WEBP"
constexpr std::size_t kChunkHeader = 8;  // tag, size
constexpr std::size_t kVp8xSize = 10;
constexpr std::uint8_t kIccFlag = 0x20, kAnimationFlag = 0x02;

void Put(std::vector<std::uint8_t>* out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool Tagged(const std::vector<std::uint8_t>& webp, std::size_t at, const char* tag) {
  return at + 4 <= webp.size() && std::memcmp(&webp[at], tag, 4) == 0;
}

// The VP8X chunk of a simple lossy file (what the encoder writes for an opaque picture), from
// its one picture chunk at kRiffHeader: the canvas is the picture's size, without alpha.
bool Vp8xFor(const std::vector<std::uint8_t>& webp, std::vector<std::uint8_t>* vp8x) {
  const std::uint8_t* data = &webp[kRiffHeader + kChunkHeader];
  const std::size_t size = webp.size() - kRiffHeader - kChunkHeader;
  if (!Tagged(webp, kRiffHeader, "VP8 ") || size < 10) return false;
  // A key frame's tag and start code, then 14-bit width and height.
  const std::uint32_t width = (data[6] | data[7] << 8) & 0x3fff;
  const std::uint32_t height = (data[8] | data[9] << 8) & 0x3fff;
  if (width == 0 || height == 0) return false;
  vp8x->insert(vp8x->end(), {'V', 'P', '8', 'X'});
  Put(vp8x, kVp8xSize, 4);
  Put(vp8x, kIccFlag, 4);  // the flags byte and three reserved ones
  Put(vp8x, width - 1, 3);
  Put(vp8x, height - 1, 3);
  return true;
}

}  // namespace

bool AddIccProfile(const std::uint8_t* profile, std::size_t size, std::vector<std::uint8_t>* webp) {
  if (webp->size() < kRiffHeader + kChunkHeader || !Tagged(*webp, 0, "RIFF") ||
      !Tagged(*webp, 8, "WEBP") || size == 0 || size > 0x7fffff00)
    return false;
  std::vector<std::uint8_t> out(webp->begin(), webp->begin() + kRiffHeader);
  std::size_t rest = kRiffHeader;  // where the chunks after the new ones start
  if (Tagged(*webp, kRiffHeader, "VP8X")) {
    if (webp->size() < kRiffHeader + kChunkHeader + kVp8xSize) return false;
    const std::uint8_t flags = (*webp)[kRiffHeader + kChunkHeader];
    if ((flags & (kIccFlag | kAnimationFlag)) != 0) return false;
    rest = kRiffHeader + kChunkHeader + kVp8xSize;
    out.insert(out.end(), webp->begin() + kRiffHeader, webp->begin() + rest);
    out[kRiffHeader + kChunkHeader] = static_cast<std::uint8_t>(flags | kIccFlag);
  } else if (!Vp8xFor(*webp, &out)) {
    return false;
  }
  out.insert(out.end(), {'I', 'C', 'C', 'P'});
  Put(&out, static_cast<std::uint32_t>(size), 4);
  out.insert(out.end(), profile, profile + size);
  if (size % 2 != 0) out.push_back(0);  // chunks are padded to even lengths
  out.insert(out.end(), webp->begin() + rest, webp->end());
  const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  webp->swap(out);
  return true;
}

}  // namespace cli
