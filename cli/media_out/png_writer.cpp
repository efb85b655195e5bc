// PNG through libpng. At the fast levels the image data is compressed on every core beforehand
// (png_image_data.h) and libpng frames it; at the others libpng compresses the rows itself,
// trying each filter on each row. libpng reports errors by a long jump back to the encoder, so
// the encoder below keeps no object with a destructor between its setjmp and its last libpng
// call.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "cli/base/io_failure.h"
#include "cli/base/out_of_memory.h"
#include "cli/base/parallel_tasks.h"
#include "cli/base/usable_cores.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/png_image_data.h"
#include "cli/media_out/sheet_rows.h"

namespace cli {
namespace {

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
  CicpTag cicp;  // written before the pixels when present
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
  if (target != nullptr && target->error.empty()) target->error = message;
  png_longjmp(png, 1);
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, target->file) != length) {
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

void OnPngWarning(png_structp, png_const_charp) {}

constexpr int kFastestTrialLevel = 4;  // from this level on, libpng tries every filter
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 30;  // PNG allows up to 2^31 - 1
constexpr std::size_t kRowsPerConversionTask = 64;

using ImageData = std::vector<std::vector<std::uint8_t>>;

// With data, its pieces become the IDAT chunks; without, libpng compresses rows at level.
bool Encode(PngTarget* target, png_uint_32 width, png_uint_32 height, int bits, int level,
            png_bytepp rows, const ImageData* data) {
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
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, target, OnPngWrite, OnPngFlush);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // SDR says sRGB in an sRGB chunk (alone: FFmpeg's decoder takes a cHRM chunk for mastering
  // display metadata); HDR says its code points in a cICP chunk instead.
  if (!target->cicp.present()) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  if (target->cicp.present()) {
    static const png_byte kCicp[5] = "cICP";
    const png_byte code[4] = {target->cicp.primaries, target->cicp.transfer, 0, 1};  // RGB, full
    png_write_chunk(png, kCicp, code, sizeof code);
  }
  if (data != nullptr) {
    static const png_byte kIdat[5] = "IDAT";
    static const png_byte kIend[5] = "IEND";
    for (const std::vector<std::uint8_t>& piece : *data) {
      for (std::size_t at = 0; at < piece.size(); at += kMaxChunkBytes) {
        png_write_chunk(png, kIdat, piece.data() + at, std::min(kMaxChunkBytes, piece.size() - at));
      }
    }
    png_write_chunk(png, kIend, nullptr, 0);
  } else {
    png_write_image(png, rows);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return true;
}

// The sheet's pixels as PNG stores them: RGBA rows, 8 or 16 bits a sample. 16-bit samples are
// kept as such and turned big-endian in place.
struct PngPixels {
  bool sixteen = false;
  std::size_t row_bytes = 0;
  std::unique_ptr<std::uint8_t[]> narrow;
  std::unique_ptr<std::uint16_t[]> wide;
  std::vector<png_bytep> rows;  // into narrow or wide
  std::uint8_t* bytes() const {
    return sixteen ? reinterpret_cast<std::uint8_t*>(wide.get()) : narrow.get();
  }
};

// Room for every row. Left unset: the conversion writes every byte, on every core, so the
// pages are first touched there rather than here on one thread.
Status MakeRoom(A_long width, A_long height, PngPixels* pixels) {
  pixels->row_bytes = static_cast<std::size_t>(width) * 4 * (pixels->sixteen ? 2 : 1);
  const std::size_t image_bytes = pixels->row_bytes * static_cast<std::size_t>(height);
  Status made =
      Guarded("the rows of the " + std::to_string(width) + "x" + std::to_string(height) + " PNG",
              image_bytes, [&] {
                if (pixels->sixteen) {
                  pixels->wide.reset(new std::uint16_t[image_bytes / 2]);
                } else {
                  pixels->narrow.reset(new std::uint8_t[image_bytes]);
                }
                pixels->rows.resize(static_cast<std::size_t>(height));
                return Status::Ok();
              });
  if (!made.ok()) return made;
  for (A_long y = 0; y < height; ++y)
    pixels->rows[static_cast<std::size_t>(y)] = pixels->bytes() + pixels->row_bytes * y;
  return Status::Ok();
}

void ConvertRow(const headless::OwnedWorld& sheet, std::size_t y, PngPixels* pixels) {
  if (!pixels->sixteen) {
    RowAsRgba8(sheet, static_cast<A_long>(y), pixels->narrow.get() + pixels->row_bytes * y);
    return;
  }
  std::uint16_t* row = pixels->wide.get() + pixels->row_bytes / 2 * y;
  RowAsRgba16(sheet, static_cast<A_long>(y), row);
  for (std::size_t i = 0; i < pixels->row_bytes / 2; ++i) {
    const std::uint16_t v = row[i];
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(row + i);
    bytes[0] = static_cast<std::uint8_t>(v >> 8);
    bytes[1] = static_cast<std::uint8_t>(v & 0xFF);
  }
}

// Every row of the sheet into pixels, a task of rows at a time on every thread.
Status ConvertRows(const headless::OwnedWorld& sheet, int threads, PngPixels* pixels) {
  const auto height = static_cast<std::size_t>(sheet.shape().height);
  const std::size_t tasks = (height + kRowsPerConversionTask - 1) / kRowsPerConversionTask;
  const bool converted = RunTasks(tasks, threads, [&](std::size_t task) {
    const std::size_t end = std::min((task + 1) * kRowsPerConversionTask, height);
    for (std::size_t y = task * kRowsPerConversionTask; y < end; ++y) ConvertRow(sheet, y, pixels);
    return true;
  });
  if (!converted) return Status::Error("the sheet's rows could not be converted for the PNG");
  return Status::Ok();
}

// What Encode's failure means, in the user's words.
Status EncodeFailure(const PngTarget& target, const std::string& path, A_long width,
                     A_long height) {
  if (target.write_errno != 0)
    return Status::Error("cannot write " + path + ": " + std::strerror(target.write_errno),
                         FileFailureKind(target.write_errno));
  if (target.out_of_memory || target.error.find("emory") != std::string::npos) {
    return OutOfMemory("encoding the " + std::to_string(width) + "x" + std::to_string(height) +
                       " PNG");
  }
  return Status::Error("cannot encode the PNG " + path + ": " + target.error);
}

// The PNG into a new file at path: data's pieces when given, else the rows compressed by libpng.
Status WriteFile(const std::string& path, A_long width, A_long height, int bits, png_bytepp rows,
                 int zlib_level, const ImageData* data, const CicpTag& cicp) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr)
    return Status::Error("cannot write " + path + ": " + std::strerror(errno),
                         FileFailureKind(errno));
  PngTarget target;
  target.file = file.get();
  target.cicp = cicp;
  errno = 0;
  if (!Encode(&target, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
              zlib_level, rows, data)) {
    return EncodeFailure(target, path, width, height);
  }
  std::FILE* raw = file.release();
  const bool write_failed = std::ferror(raw) != 0;
  const int write_errno = errno;
  if (std::fclose(raw) != 0 || write_failed) {
    const int code = write_failed && write_errno != 0 ? write_errno : errno;
    return Status::Error("cannot write " + path + ": " + std::strerror(code),
                         FileFailureKind(code));
  }
  return Status::Ok();
}

}  // namespace

Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path,
                int level, const CicpTag& cicp) {
  const A_long width = sheet.shape().width;
  const A_long height = sheet.shape().height;
  if (width < 1 || height < 1) return Status::Error("the sheet is empty");
  PngPixels pixels;
  pixels.sixteen = bits_per_channel == 16;
  Status status = MakeRoom(width, height, &pixels);
  if (!status.ok()) return status;
  const int threads = UsableCores();
  status = ConvertRows(sheet, threads, &pixels);
  if (!status.ok()) return status;

  const int zlib_level = std::clamp(level, 0, 9);
  const bool precompressed = zlib_level < kFastestTrialLevel;
  ImageData data;
  if (precompressed) {
    const PngRows image{pixels.bytes(), pixels.row_bytes, static_cast<std::size_t>(height)};
    status = CompressPngRows(image, zlib_level == 0 ? PngRowFilter::kNone : PngRowFilter::kUp,
                             zlib_level, threads, &data);
    if (!status.ok()) return status;
  }
  return WriteFile(path, width, height, pixels.sixteen ? 16 : 8, pixels.rows.data(), zlib_level,
                   precompressed ? &data : nullptr, cicp);
}

}  // namespace cli
