// A minimal OpenEXR file: single part, scanline, no compression, channels A, B, G, R as 32-bit
// floats, one scanline per block, little-endian throughout.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/image_writers.h"
#include "cli/sheet_rows.h"

namespace cli {
namespace {

constexpr std::uint32_t kMagic = 20000630;
constexpr std::uint32_t kVersion = 2;  // single-part scanline file
constexpr std::int32_t kPixelFloat = 2;
constexpr std::uint8_t kNoCompression = 0;
constexpr std::uint8_t kIncreasingY = 0;
// WriteExr writes its planes in this same order, so the two must change together.
constexpr char kChannels[] = {'A', 'B', 'G', 'R'};  // stored in name order

// A growing byte buffer. Integers are split by shifts, lowest byte first, so the output does not
// depend on the machine's byte order.
class Bytes {
 public:
  void U8(std::uint8_t v) { data_.push_back(v); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    // Copying the bits avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Text(const char* s) {
    data_.insert(data_.end(), s, s + std::strlen(s));
    data_.push_back(0);
  }
  // Writes just the name, type and size. The caller must then append exactly size bytes, or a
  // reader loses its place in the rest of the header.
  void Attribute(const char* name, const char* type, std::uint32_t size) {
    Text(name);
    Text(type);
    U32(size);
  }
  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

Bytes Header(A_long width, A_long height) {
  Bytes h;
  h.U32(kMagic);
  h.U32(kVersion);
  // Each channel: name, pixel type, linear flag and three reserved bytes, x and y sampling.
  h.Attribute("channels", "chlist", sizeof kChannels * (2 + 16) + 1);
  // Each entry takes 18 bytes: a letter with its terminator, then four 32-bit fields. Four entries
  // and the closing zero byte make the declared 73.
  for (char c : kChannels) {
    const char name[2] = {c, 0};
    h.Text(name);
    h.I32(kPixelFloat);
    h.U32(0);
    h.I32(1);
    h.I32(1);
  }
  h.U8(0);
  h.Attribute("compression", "compression", 1);
  h.U8(kNoCompression);
  for (const char* window : {"dataWindow", "displayWindow"}) {
    h.Attribute(window, "box2i", 16);
    h.I32(0);
    h.I32(0);
    // The window's corners are inclusive, so a width of 1920 ends at 1919.
    h.I32(width - 1);
    h.I32(height - 1);
  }
  h.Attribute("lineOrder", "lineOrder", 1);
  h.U8(kIncreasingY);
  h.Attribute("pixelAspectRatio", "float", 4);
  h.F32(1.0f);
  h.Attribute("screenWindowCenter", "v2f", 8);
  h.F32(0.0f);
  h.F32(0.0f);
  h.Attribute("screenWindowWidth", "float", 4);
  h.F32(1.0f);
  h.U8(0);  // end of header
  return h;
}

// Closes the file if an exception leaves WriteExr early; the normal path takes the file back and
// closes it itself.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Status WriteExr(const headless::OwnedWorld& sheet, const std::string& path) {
  const A_long width = sheet.shape().width;
  const A_long height = sheet.shape().height;
  // Checked before the file is opened, so an empty sheet does not truncate a file already at path.
  if (width < 1 || height < 1) return Status::Error("the sheet is empty");
  const Bytes header = Header(width, height);
  // At width 100 a line holds 100 * 4 * 4 = 1600 bytes, and its block 1608.
  const std::uint64_t line_data = static_cast<std::uint64_t>(width) * sizeof kChannels * sizeof(float);
  const std::uint64_t block = 8 + line_data;  // y and size, then the channels
  Bytes offsets;
  // Offsets count from the start of the file, past the header and this table of 8 bytes a row.
  // Without compression the blocks are equal in size, so the whole table is known before a row is
  // converted: at width 100, row 2 starts at first + 3216.
  const std::uint64_t first = header.size() + 8 * static_cast<std::uint64_t>(height);
  for (A_long y = 0; y < height; ++y) offsets.U64(first + block * static_cast<std::uint64_t>(y));

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  std::fwrite(header.data().data(), 1, header.size(), file.get());
  std::fwrite(offsets.data().data(), 1, offsets.size(), file.get());
  std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
  for (A_long y = 0; y < height; ++y) {
    RowAsRgbaFloat(sheet, y, rgba.data());
    Bytes line;
    line.I32(y);
    line.U32(static_cast<std::uint32_t>(line_data));
    // Channel planes in name order A, B, G, R; colour premultiplied.
    for (A_long x = 0; x < width; ++x) line.F32(rgba[4 * x + 3]);
    // Indices 2, 1 and 0 are blue, green and red in the RGBA row. A red of 0.8 at alpha 0.5 is
    // stored as 0.4.
    for (int channel : {2, 1, 0}) {
      for (A_long x = 0; x < width; ++x) line.F32(rgba[4 * x + channel] * rgba[4 * x + 3]);
    }
    std::fwrite(line.data().data(), 1, line.size(), file.get());
  }
  // Released so that the guard does not close the file a second time. The stream's error flag is
  // sticky, so one check covers all the writes above.
  std::FILE* raw = file.release();
  if (std::ferror(raw) != 0) {
    std::fclose(raw);
    return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  }
  // Closing flushes what is still buffered, so a full disk may show up only here.
  if (std::fclose(raw) != 0) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  return Status::Ok();
}

}  // namespace cli
