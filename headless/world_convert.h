// Converting pixels between the host's three depths, as the host does for a layer whose frames
// come in another depth than the render's.
#pragma once

#include <memory>

#include "headless/world.h"

namespace headless {

PF_Pixel16 To16(const PF_Pixel& p);
PF_PixelFloat ToFloat(const PF_Pixel& p);

// world itself when it already has depth, else a converted copy of the same size.
std::shared_ptr<const OwnedWorld> InDepth(std::shared_ptr<const OwnedWorld> world, Depth depth);

}  // namespace headless
