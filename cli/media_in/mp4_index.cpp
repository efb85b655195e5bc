/*
 * Walks a file's top-level boxes by their headers alone, noting whether an index and picture data
 * turn up, and words the reason when only the pictures are there. An empty string means this is
 * not the explanation, so the caller needs another message.
 */
#include "cli/media_in/mp4_index.h"

#include <cstdint>
#include <fstream>

namespace cli {
namespace {

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

std::string MissingMp4IndexText(const std::string& path) {
  // Opened at the end, so that tellg gives the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const std::uint64_t file_size = static_cast<std::uint64_t>(in.tellg());
  bool index = false, pictures = false, cut = false;
  // The top-level boxes: a 32-bit size (1: a 64-bit one follows the type; 0: to the end) and a
  // four-letter type.
  for (std::uint64_t at = 0; at + 8 <= file_size;) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) return "";
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (at == 0 && type != "ftyp") return "";  // not an MP4 or QuickTime file
    std::uint64_t size = BigEndian(head, 4);
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = BigEndian(head + 8, 8);
    } else if (size == 0) {
      size = file_size - at;
    }
    // The size counts its own header, so less than 8 is malformed; a zero step here would also
    // loop forever.
    if (size < 8) return "";
    index = index || type == "moov";
    pictures = pictures || type == "mdat";
    // Tested after the type is noted, so a cut mdat still counts as pictures: in a 1000-byte file,
    // one at 32 claiming 5000 bytes ends at 5032.
    if (at + size > file_size) {
      cut = true;
      break;
    }
    at += size;
  }
  if (index || !pictures) return "";
  return path + (cut ? " is cut short: its index" : " has no index") +
         " (the moov box, which says where each frame is) is missing, so no frame can be found; "
         "a complete copy of the file is needed, or one written with its index first (ffmpeg "
         "-movflags +faststart), which can be read as far as it goes";
}

}  // namespace cli
