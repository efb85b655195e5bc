// Text made to fit a width: a smaller size for the facts, a middle ellipsis for a name, which
// keeps both its start and its extension readable.
#pragma once

#include <string>

#include "cli/dressing/font.h"

namespace cli {

// Text is never set smaller than this.
inline constexpr int kSmallestText = 8;

// The largest text size up to wanted (and not below kSmallestText) whose line fits in room
// pixels.
int FittingSize(Font& font, const std::string& text, int wanted, int room);

// text itself when it fits in room pixels at pixel_size, else its start and its end around an
// ellipsis ("holiday_in_the_mou…_2024.mp4"), as much of both as fits.
std::string WithMiddleEllipsis(Font& font, const std::string& text, int pixel_size, int room);

}  // namespace cli
