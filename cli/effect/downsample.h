// A layer at reduced resolution, as the host hands it to an effect rendered at 1/factor: each
// pixel the average of a factor x factor block (blocks at the right and bottom edges may be
// partial), weighted by alpha so that transparent pixels lend no colour.
#pragma once

#include <memory>

#include "headless/world.h"

namespace cli {

// ceil(side / factor): a partial block still makes a pixel.
A_long ReducedSide(A_long side, int factor);

std::unique_ptr<headless::OwnedWorld> Reduce(const headless::OwnedWorld& full, int factor);

}  // namespace cli
