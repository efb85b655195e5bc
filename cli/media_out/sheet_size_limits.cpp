#include "cli/media_out/sheet_size_limits.h"

namespace cli {
namespace {

struct Limit {
  SheetFormat format;
  const char* name;
  A_long largest;   // on either side, in pixels
  const char* way;  // what to do instead
};

// JPEG stores each side in 16 bits; libwebp takes 14 bits; x264 refuses a side over 16384 (of
// 4:2:0 pictures, which are even; 16385 passes as 4:4:4).
const Limit kLimits[] = {
    {SheetFormat::kJpeg, "JPEG", 65535, "use PNG or a smaller sheet (--downsample)"},
    {SheetFormat::kWebp, "WebP", 16383, "use PNG or a smaller sheet (--downsample)"},
    {SheetFormat::kH264, "H.264 video (.mp4, .mov)", 16384,
     "name the output .mkv (FFV1) or make the sheets smaller (--downsample)"},
};

std::string SizeText(A_long width, A_long height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Status CheckSheetSize(SheetFormat format, A_long width, A_long height) {
  for (const Limit& limit : kLimits) {
    if (limit.format != format) continue;
    A_long largest = limit.largest;
    if (format == SheetFormat::kH264 && (width % 2 != 0 || height % 2 != 0)) ++largest;
    if (width <= largest && height <= largest) return Status::Ok();
    return Status::Error(std::string(limit.name) + " cannot be " +
                         (width > largest ? "wider" : "taller") + " than " +
                         std::to_string(limit.largest) + " px, and the sheet is " +
                         SizeText(width, height) + "; " + limit.way);
  }
  return Status::Ok();
}

}  // namespace cli
