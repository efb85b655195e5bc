// Where the renderer's fonts are: the one the labels and the header are set in, and, through
// fontconfig, others for the characters it lacks (emoji, Chinese, Japanese, Korean, ...).
#pragma once

#include <cstdint>
#include <string>

#include "cli/base/status.h"

namespace cli {

inline constexpr char kFontVariable[] = "VELMORANDASTINE_FONT";

// $VELMORANDASTINE_FONT when set (an error when it names no readable file), else what
// fontconfig finds for DejaVu Sans, else Debian's path of fonts-dejavu-core.
Status FindFontFile(std::string* path);

// What to say when the file FindFontFile gave cannot be opened as a font, or holds only
// bitmaps of fixed sizes.
std::string NotAFontMessage(const std::string& path, bool only_bitmaps);

// A font file that fontconfig says has code_point (in_colour: a colour font, for emoji), or
// empty when none has it.
std::string FallbackFontFile(std::uint32_t code_point, bool in_colour = false);

}  // namespace cli
