// A picture made factor times larger by repeating each pixel over a factor x factor block, with
// the blocks' means attached: a contact sheet of grid factor samples each block back to exactly
// the pixel it came from.
#pragma once

#include <memory>

#include "headless/world.h"

namespace cli {

std::unique_ptr<headless::OwnedWorld> Enlarge(const headless::OwnedWorld& small, int factor);

// A transparent world of width x height with its block means for grid factor (when above 1).
std::unique_ptr<headless::OwnedWorld> TransparentWithMeans(A_long width, A_long height,
                                                           headless::Depth depth, int factor);

}  // namespace cli
