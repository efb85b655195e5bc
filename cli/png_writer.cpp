// PNG through libpng. libpng reports errors by a long jump back to the encoder, so the encoder
// below keeps no object with a destructor between its setjmp and its last libpng call.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "cli/image_writers.h"
#include "cli/out_of_memory.h"
#include "cli/sheet_rows.h"

namespace cli {
namespace {

// The result of fclose is dropped here, so this serves the early returns only; the success path in
// WritePng closes the file by hand to see a late write error.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Where the encoder writes, and what went wrong: libpng's own text, or the system's reason when
// the file could not take the bytes.
struct PngTarget {
  std::FILE* file = nullptr;
  std::string error;
  int write_errno = 0;
  bool out_of_memory = false;
};

// libpng requires that an error handler does not return; the jump lands at the setjmp in Encode.
// The first message is kept, as it is the nearest to the cause.
void OnPngError(png_structp png, png_const_charp message) {
  auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
  if (target != nullptr && target->error.empty()) target->error = message;
  png_longjmp(png, 1);
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, target->file) != length) {
    // A short write may leave errno at 0. EIO stands in for it, because WritePng takes a nonzero
    // write_errno as the sign that the file, not the encoding, failed.
    target->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void OnPngFlush(png_structp png) {
  auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
  if (std::fflush(target->file) != 0) {
    target->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// Empty on purpose: with a null handler libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Returns false with the reason left in target. The caller owns the rows and the file, and both
// must outlive the call.
bool Encode(PngTarget* target, png_uint_32 width, png_uint_32 height, int bits, int level,
            png_bytepp rows) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, target, OnPngError, OnPngWarning);
  if (png == nullptr) {
    target->out_of_memory = true;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    target->out_of_memory = true;
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The first pass returns 0 and goes on; an error in a libpng call below comes back here with a
  // nonzero value. Neither png nor info is assigned after this point, so both still hold their
  // values after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, target, OnPngWrite, OnPngFlush);
  png_set_compression_level(png, level);
  // Low levels trade size for speed: 0 filters nothing, 1 to 3 use only the difference from the
  // row above, and from 4 up libpng keeps its own choice of filters.
  if (level <= 3)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, level == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
  png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path,
                int level) {
  const A_long width = sheet.shape().width;
  const A_long height = sheet.shape().height;
  if (width < 1 || height < 1) return Status::Error("the sheet is empty");
  // Four samples a pixel, of one or two bytes: a row 100 pixels wide takes 400 bytes at 8 bits and
  // 800 at 16.
  const std::size_t row_bytes =
      static_cast<std::size_t>(width) * 4 * (bits_per_channel == 16 ? 2 : 1);
  const std::size_t image_bytes = row_bytes * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint16_t> wide;
  std::vector<png_bytep> rows;
  Status made =
      Guarded("the rows of the " + std::to_string(width) + "x" + std::to_string(height) + " PNG",
              image_bytes, [&] {
                pixels.resize(image_bytes);
                wide.resize(static_cast<std::size_t>(width) * 4);
                rows.resize(static_cast<std::size_t>(height));
                return Status::Ok();
              });
  if (!made.ok()) return made;
  for (A_long y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + row_bytes * static_cast<std::size_t>(y);
    rows[static_cast<std::size_t>(y)] = row;
    if (bits_per_channel == 16) {
      RowAsRgba16(sheet, y, wide.data());
      for (std::size_t i = 0; i < wide.size(); ++i) {  // PNG samples are big-endian
        // The sample 0x1234 becomes the bytes 0x12, 0x34, whatever the byte order of the machine.
        row[2 * i] = static_cast<std::uint8_t>(wide[i] >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(wide[i] & 0xFF);
      }
    } else {
      RowAsRgba8(sheet, y, row);
    }
  }
  // Opening with "wb" empties an existing file, so it waits until the rows are allocated and
  // filled.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  PngTarget target;
  target.file = file.get();
  // Cleared so that an older error is not reported as the reason for a failed write.
  errno = 0;
  if (!Encode(&target, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
              bits_per_channel == 16 ? 16 : 8, std::clamp(level, 0, 9), rows.data())) {
    // The write error is tested first, since OnPngWrite also raises a libpng error whose text says
    // only "write failed". Searching for "emory" matches both "Memory" and "memory" in libpng's
    // messages.
    if (target.write_errno != 0)
      return Status::Error("cannot write " + path + ": " + std::strerror(target.write_errno));
    if (target.out_of_memory || target.error.find("emory") != std::string::npos) {
      return OutOfMemory("encoding the " + std::to_string(width) + "x" + std::to_string(height) +
                         " PNG");
    }
    return Status::Error("cannot encode the PNG " + path + ": " + target.error);
  }
  // Buffered bytes may reach the disk only in fclose, so its result counts as part of the write.
  // errno is saved before the close, which can change it.
  std::FILE* raw = file.release();
  const bool write_failed = std::ferror(raw) != 0;
  const int write_errno = errno;
  if (std::fclose(raw) != 0 || write_failed) {
    return Status::Error("cannot write " + path + ": " +
                         std::strerror(write_failed && write_errno != 0 ? write_errno : errno));
  }
  return Status::Ok();
}

}  // namespace cli
