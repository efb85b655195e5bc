// Still images of a rendered sheet: PNG with its alpha channel at 8 or 16 bits per channel
// (libpng), and through FFmpeg's encoders JPEG, WebP and OpenEXR (32-bit float RGBA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "headless/world.h"

namespace cli {

enum class ExrCompression { kNone, kRle, kZip1, kZip16 };

// level is zlib's, 0 to 9; at the fast levels (3 and below) every row takes the Up filter, which
// costs a fraction of libpng's trial of every filter for a slightly larger file.
Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path,
                int level = 1);

// OpenEXR keeps colour premultiplied by alpha; the sheet's straight colour is multiplied out.
Status WriteExr(const headless::OwnedWorld& sheet, const std::string& path,
                ExrCompression compression = ExrCompression::kZip16);

// quality 1 (smallest) to 100 (best). JPEG has no alpha: colour is laid over black, so a
// sheet meant for another background is flattened onto it first. WebP keeps alpha.
Status WriteJpeg(const headless::OwnedWorld& sheet, int quality, const std::string& path);
// The JPEG file WriteJpeg writes, as bytes.
Status EncodeJpeg(const headless::OwnedWorld& sheet, int quality, std::vector<std::uint8_t>* bytes);
Status WriteWebp(const headless::OwnedWorld& sheet, int quality, const std::string& path);

}  // namespace cli
