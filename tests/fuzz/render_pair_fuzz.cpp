// Fuzzes one pre-render and render through the headless host: any parameter values, times,
// downsampling, world sizes, row padding and direction, rowbytes and pixel format. The host must
// report nothing, and the render may end only with 0, 255 (worlds that do not fit) or 516.
// Run with a file argument to replay a saved case.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "headless/driver/smart_request.h"
#include "params/param_ids.h"
#include "render/smart_render.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/coded_layer.h"

namespace {

using headless::Depth;
using headless::WorldShape;
using velm_fuzz::ByteReader;
using velm_fuzz::Check;

// Small enough that the worst sheet (every output pixel sampled over the whole layer) stays fast.
constexpr int kMaxSide = 24;
constexpr int kWideSide = 2000;  // a one-row layer may be this wide

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const auto flags = in.Take<std::uint8_t>();
  const bool is32 = (flags & 1) != 0;
  const Depth depth = static_cast<Depth>((flags >> 1) % 3);
  const bool wide = (flags & 8) != 0;
  const bool input_bottom_up = (flags & 16) != 0;
  const bool output_bottom_up = (flags & 32) != 0;
  const bool override_format = (flags & 64) != 0;

  headless::Host host(velm_fuzz::PluginPath(is32));
  Check(host.Send(PF_Cmd_GLOBAL_SETUP) == PF_Err_NONE);
  Check(host.Send(PF_Cmd_PARAMS_SETUP) == PF_Err_NONE);
  headless::Instance& instance = host.NewInstance();
  Check(host.Send(PF_Cmd_SEQUENCE_SETUP, &instance) == PF_Err_NONE);

  for (PF_ParamIndex index = velm::PARAM_SPLIT; index <= velm::PARAM_PER; ++index) {
    instance.values.Set(index, in.Take<std::int32_t>());
  }
  instance.current_time = in.Take<std::int32_t>();
  instance.time_step = in.Take<std::int32_t>();
  instance.total_time = in.Take<std::int32_t>();
  instance.time_scale = 1 + in.Take<std::uint8_t>();
  instance.downsample_x = PF_RationalScale{in.Take<std::int32_t>(), in.Take<std::uint32_t>()};

  const A_long width =
      wide ? in.Take<std::uint16_t>() % (kWideSide + 1) : in.Take<std::uint8_t>() % (kMaxSide + 1);
  const A_long height = wide ? 1 : in.Take<std::uint8_t>() % (kMaxSide + 1);
  const auto layer = std::make_shared<velm_test::CodedLayer>(width, height, depth,
                                                             1 + in.Take<std::uint8_t>() % 8);
  instance.layer = layer;
  instance.width = width;
  instance.height = height;

  headless::SmartRequest request(host, instance, depth);
  const auto output_width = static_cast<A_long>(width + in.Take<std::int8_t>() % 3);
  const auto output_height = static_cast<A_long>(height + in.Take<std::int8_t>() % 2);
  const A_long input_padding = in.Take<std::uint8_t>() % 17;
  const A_long output_padding = in.Take<std::uint8_t>() % 17;
  request.input_shape = WorldShape{width, height, depth, input_padding, input_bottom_up};
  request.output_shape =
      WorldShape{output_width < 0 ? 0 : output_width, output_height < 0 ? 0 : output_height, depth,
                 output_padding, output_bottom_up};
  const std::int32_t format = in.Take<std::int32_t>();
  if (override_format) request.input_format = format;
  // Rowbytes shortened by up to 7 bytes: shorter than a row but never outside the world's memory
  // (the host's own clear of the output walks it by rowbytes).
  const A_long input_short = in.Take<std::uint8_t>() % 8;
  const A_long output_short = in.Take<std::uint8_t>() % 8;

  Check(request.PreRender() == PF_Err_NONE);
  velm_fuzz::CheckNoViolations(host, "pre-render");
  request.MakeWorlds();
  PF_EffectWorld& input = *request.input()->world();
  PF_EffectWorld& output = *request.output()->world();
  // Never below 0 on these top-down rows, which would have the host's clear write before them.
  if (input.rowbytes > 0) input.rowbytes -= std::min(input_short, input.rowbytes);
  if (output.rowbytes > 0) output.rowbytes -= std::min(output_short, output.rowbytes);

  const PF_Err err = request.Render();
  Check(err == PF_Err_NONE || err == velm::ERR_WORLD_MISMATCH || err == PF_Err_BAD_CALLBACK_PARAM);
  velm_fuzz::CheckNoViolations(host, "render");
  host.CheckNoStrayHandles();
  velm_fuzz::CheckNoViolations(host, "after the render");
  return 0;
}
