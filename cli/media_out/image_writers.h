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

// A PNG's cICP chunk (ITU-T H.273 code points): primaries and transfer of RGB pixels in full
// range. Not present (0): the PNG says nothing, and is shown as sRGB.
struct CicpTag {
  std::uint8_t primaries = 0;
  std::uint8_t transfer = 0;
  bool present() const { return primaries != 0; }
};

// level is zlib's, 0 to 9; at the fast levels (3 and below) every row takes the Up filter, which
// costs a fraction of libpng's trial of every filter for a slightly larger file.
Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path,
                int level = 1, const CicpTag& cicp = CicpTag{});

// OpenEXR keeps colour premultiplied by alpha; the sheet's straight colour is multiplied out.
// With chromaticities, the file says its primaries (without, it is BT.709).
struct Chromaticities;
Status WriteExr(const headless::OwnedWorld& sheet, const std::string& path,
                ExrCompression compression = ExrCompression::kZip16,
                const Chromaticities* chromaticities = nullptr);

// quality 1 (smallest) to 100 (best). JPEG has no alpha: colour is laid over black, so a
// sheet meant for another background is flattened onto it first. WebP keeps alpha.
Status WriteJpeg(const headless::OwnedWorld& sheet, int quality, const std::string& path);
// The JPEG file WriteJpeg writes, as bytes.
Status EncodeJpeg(const headless::OwnedWorld& sheet, int quality, std::vector<std::uint8_t>* bytes);
Status WriteWebp(const headless::OwnedWorld& sheet, int quality, const std::string& path);

}  // namespace cli
