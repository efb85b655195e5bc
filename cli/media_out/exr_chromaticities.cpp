#include "cli/media_out/exr_chromaticities.h"

#include <cstring>
#include <string>

namespace cli {
namespace {

constexpr std::uint32_t kExrMagic = 20000630;
constexpr std::size_t kHeaderStart = 8;  // magic and version

std::uint64_t Read64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void Write64(std::uint64_t v, std::uint8_t* p) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where the header's terminating zero byte is (attributes: name, type, 4-byte size, value);
// 0 when the header runs past the end.
std::size_t HeaderEnd(const std::vector<std::uint8_t>& exr) {
  std::size_t at = kHeaderStart;
  while (at < exr.size() && exr[at] != 0) {
    for (int text = 0; text < 2; ++text) {  // the name, then the type
      while (at < exr.size() && exr[at] != 0) ++at;
      ++at;
    }
    if (at + 4 > exr.size()) return 0;
    const std::uint32_t size = static_cast<std::uint32_t>(exr[at]) | exr[at + 1] << 8 |
                               exr[at + 2] << 16 | static_cast<std::uint32_t>(exr[at + 3]) << 24;
    at += 4 + static_cast<std::size_t>(size);
  }
  return at < exr.size() ? at : 0;
}

std::vector<std::uint8_t> Attribute(const Chromaticities& c) {
  const std::string name = "chromaticities";
  std::vector<std::uint8_t> bytes;
  for (int text = 0; text < 2; ++text) {  // the attribute and its type share the name
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
  }
  const float values[8] = {c.red_x,  c.red_y,  c.green_x, c.green_y,
                           c.blue_x, c.blue_y, c.white_x, c.white_y};
  const std::uint32_t size = sizeof values;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  std::uint8_t raw[sizeof values];
  std::memcpy(raw, values, sizeof values);  // EXR is little-endian, as this machine is
  bytes.insert(bytes.end(), raw, raw + sizeof raw);
  return bytes;
}

}  // namespace

bool AddChromaticities(const Chromaticities& chromaticities, std::vector<std::uint8_t>* exr) {
  if (exr->size() < kHeaderStart + 1) return false;
  std::uint32_t magic = 0;
  std::memcpy(&magic, exr->data(), 4);
  const std::uint8_t flags = (*exr)[5];  // single-part scanline: no tile, long-name or deep bits
  if (magic != kExrMagic || flags != 0) return false;
  const std::size_t end = HeaderEnd(*exr);
  if (end == 0) return false;
  // The offset table follows the header; its first entry points just past its last.
  const std::size_t table = end + 1;
  if (table + 8 > exr->size()) return false;
  const std::uint64_t first = Read64(exr->data() + table);
  if (first <= table || first > exr->size() || (first - table) % 8 != 0) return false;
  const std::vector<std::uint8_t> attribute = Attribute(chromaticities);
  for (std::size_t entry = table; entry < first; entry += 8) {
    Write64(Read64(exr->data() + entry) + attribute.size(), exr->data() + entry);
  }
  exr->insert(exr->begin() + static_cast<std::ptrdiff_t>(end), attribute.begin(), attribute.end());
  return true;
}

}  // namespace cli
