// Still images of a rendered sheet: PNG with its alpha channel at 8 or 16 bits per channel, and
// OpenEXR (uncompressed scanlines of 32-bit float RGBA) for float projects.
#pragma once

#include <string>

#include "cli/status.h"
#include "headless/world.h"

namespace cli {

Status WritePng(const headless::OwnedWorld& sheet, int bits_per_channel, const std::string& path);

// OpenEXR keeps colour premultiplied by alpha; the sheet's straight colour is multiplied out.
Status WriteExr(const headless::OwnedWorld& sheet, const std::string& path);

}  // namespace cli
