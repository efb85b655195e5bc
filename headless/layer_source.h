// Where the host gets the effect's input layer: its frame at any time of the layer.
#pragma once

#include <memory>

#include "headless/world.h"

namespace headless {

class LayerSource {
 public:
  virtual ~LayerSource() = default;
  // The frame shown at time (in the instance's time_scale units). The host keeps the returned
  // world alive while the plug-in has it checked out. Renders on several threads call it at
  // once, so a source that caches must guard its cache.
  virtual std::shared_ptr<const OwnedWorld> FrameAt(A_long time) = 0;
};

}  // namespace headless
