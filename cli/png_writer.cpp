// PNG through libpng. libpng reports errors by a long jump back to the encoder, so the encoder
// below keeps no object with a destructor between its setjmp and its last libpng call.
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "cli/image_writers.h"
#include "cli/sheet_rows.h"

namespace cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr) *error = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool Encode(std::FILE* file, png_uint_32 width, png_uint_32 height, int bits, png_bytepp rows,
            std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path) {
  const A_long width = sheet.shape().width;
  const A_long height = sheet.shape().height;
  if (width < 1 || height < 1) return Status::Error("the sheet is empty");
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4 * (bits_per_channel == 16 ? 2 : 1);
  std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
  std::vector<std::uint16_t> wide(static_cast<std::size_t>(width) * 4);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (A_long y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + row_bytes * static_cast<std::size_t>(y);
    rows[static_cast<std::size_t>(y)] = row;
    if (bits_per_channel == 16) {
      RowAsRgba16(sheet, y, wide.data());
      for (std::size_t i = 0; i < wide.size(); ++i) {  // PNG samples are big-endian
        row[2 * i] = static_cast<std::uint8_t>(wide[i] >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(wide[i] & 0xFF);
      }
    } else {
      RowAsRgba8(sheet, y, row);
    }
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  std::string error;
  if (!Encode(file.get(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
              bits_per_channel == 16 ? 16 : 8, rows.data(), &error)) {
    return Status::Error("cannot encode the PNG: " + (error.empty() ? std::string("out of memory") : error));
  }
  std::FILE* raw = file.release();
  if (std::ferror(raw) != 0 || std::fclose(raw) != 0) {
    return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  }
  return Status::Ok();
}

}  // namespace cli
