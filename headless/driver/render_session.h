// One rendered frame the way the host makes it: smart pre-render, then smart render, with the
// input layer taken from the instance's LayerSource and an output world of the layer's size.
#pragma once

#include <memory>
#include <string>

#include "headless/driver/host.h"
#include "headless/world.h"

namespace headless {

struct RenderResult {
  PF_Err err = PF_Err_NONE;            // the first failing command's result, or 0
  PF_Cmd failed_cmd = 0;               // which command failed, when err != 0
  std::unique_ptr<OwnedWorld> output;  // the output world (also when the render failed)
  std::string return_msg;              // out_data->return_msg of the failing command
  A_long out_flags = 0;                // out_data->out_flags of the failing command
};

// Renders instance at its current_time in depth. The instance's layer must be set.
RenderResult RenderFrame(Host& host, Instance& instance, Depth depth);

}  // namespace headless
