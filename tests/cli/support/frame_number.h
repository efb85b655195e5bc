// Reads the frame number the built-in clip draws, from a frame or from a reduced copy of one
// in a sheet's cell.
#pragma once

#include "headless/world.h"
#include "tests/cli/support/media.h"

namespace cli_test {

// The number drawn inside [x0, x1) x [y0, y1) of picture, or -1 when no caption is found.
int ReadFrameNumber(const Picture& picture, int x0, int y0, int x1, int y1);

Picture PictureOf(const headless::OwnedWorld& world);

}  // namespace cli_test
