// The frame number that a decoded picture of a coded clip names by its colour.
#pragma once

#include "cli/media_in/ffmpeg.h"

namespace cli_test {

// The frame the picture's centre names (converted by libswscale), or -1 when its colour is no
// frame's code.
int CodeOfFrame(const AVFrame& frame);

}  // namespace cli_test
