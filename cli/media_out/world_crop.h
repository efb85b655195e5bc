// A rectangle of a rendered sheet as a world of its own: a sprite cut from the effect's square
// grid, or one thumbnail of it.
#pragma once

#include <memory>

#include "headless/world.h"

namespace cli {

// [x, x + width) x [y, y + height), which must lie inside world.
std::unique_ptr<headless::OwnedWorld> CropWorld(const headless::OwnedWorld& world, A_long x,
                                                A_long y, A_long width, A_long height);

}  // namespace cli
