/*
 * Renders one frame by running a pre-render and, if it succeeds, a render through a single
 * SmartRequest. The first failure is copied into the result, and the output world is handed over
 * in either case.
 */
#include "headless/driver/render_session.h"

#include "headless/driver/smart_request.h"

namespace headless {
namespace {

void Failed(RenderResult& result, PF_Cmd cmd, PF_Err err, const Command& command) {
  result.err = err;
  result.failed_cmd = cmd;
  result.return_msg = command.out_data.return_msg;
  result.out_flags = command.out_data.out_flags;
}

}  // namespace

RenderResult RenderFrame(Host& host, Instance& instance, Depth depth) {
  RenderResult result;
  SmartRequest request(host, instance, depth);
  Command pre_render = request.PreparePreRender();
  if (const PF_Err err = request.Run(pre_render)) {
    Failed(result, PF_Cmd_SMART_PRE_RENDER, err, pre_render);
  } else {
    Command render = request.PrepareRender();
    if (const PF_Err render_err = request.Run(render)) {
      Failed(result, PF_Cmd_SMART_RENDER, render_err, render);
    }
  }
  // Must precede TakeOutput, which would return null after a failed pre-render, as PrepareRender
  // had not made the worlds.
  request.MakeWorlds();  // an output world also when no render ran
  result.output = request.TakeOutput();
  return result;
}

}  // namespace headless
