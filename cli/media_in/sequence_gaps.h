// Numbered images with a number missing. FFmpeg reads an image sequence forward only up to its
// first gap, so that a sheet would show the image before the gap in place of the ones after it
// without a word: the renderer refuses such a sequence instead, naming the missing numbers.
// (Closing the gap would put the later images at the wrong times, and the sheet's cells and
// labels stand for times; a placeholder would show a frame that is not in the clip.)
#pragma once

#include <cstdint>
#include <string>

#include "cli/base/status.h"

namespace cli {

// For the numbered pattern (frame_%03d.png) of a sequence of count images from number first:
// fails, naming the numbers, when one is missing and an image with a later number exists.
Status CheckSequenceGaps(const std::string& pattern, std::int64_t first, std::int64_t count);

// The number of the pattern's first image, as FFmpeg looks for it (0 to 4); -1 when none exists
// or path is not a numbered pattern.
std::int64_t FirstSequenceNumber(const std::string& pattern);

}  // namespace cli
