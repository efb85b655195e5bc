#include "render/smart_render.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/param_checkout.h"
#include "host/suite_cache.h"
#include "host/world_suite.h"
#include "params/param_ids.h"
#include "render/frame_plan.h"
#include "render/pixel_depth.h"
#include "render/render_settings.h"

namespace velm {
namespace {

static_assert(MODE_CURRENT == kModeCurrentValue, "the frame plan knows the Current mode's value");

constexpr char kLoadMessage[] = "Couldn't load suite.";
constexpr char kReleaseMessage[] = "Couldn't release suite.";

// "PF World Suite", held from a successful acquisition until Release or the end of the scope.
class WorldSuiteScope {
 public:
  WorldSuiteScope(const PF_InData* in_data, PF_OutData* out_data)
      : in_data_(in_data), out_data_(out_data) {}
  ~WorldSuiteScope() { (void)Release(); }
  WorldSuiteScope(const WorldSuiteScope&) = delete;
  WorldSuiteScope& operator=(const WorldSuiteScope&) = delete;

  PF_Err Acquire() {
    const PF_Err err = AcquireWorldSuite(in_data_, out_data_, &suite_, kLoadMessage);
    held_ = err == PF_Err_NONE;
    return err;
  }
  PF_Err Release() {
    if (!held_) return PF_Err_NONE;
    held_ = false;
    return ReleaseWorldSuite(in_data_, out_data_, kReleaseMessage);
  }
  const PF_WorldSuite2& suite() const { return *suite_; }

 private:
  const PF_InData* in_data_;
  PF_OutData* out_data_;
  const PF_WorldSuite2* suite_ = nullptr;
  bool held_ = false;
};

// Copies the record out of the pre-render handle and unlocks it again. The handle stays the
// host's: it releases it through the deleter the pre-render set, whether a render follows or not.
bool ReadRecord(const PF_HandleSuite& handles, PF_Handle handle, RenderSettings* record) {
  if (handle == nullptr) return false;
  const void* block = handles.host_lock_handle(handle);
  if (block == nullptr) return false;
  std::memcpy(record, block, sizeof *record);
  handles.host_unlock_handle(handle);
  return true;
}

// What every frame of one render shares.
struct Sheet {
  const PF_InData* in_data;
  FramePlan plan;
  A_long width, height;  // of the input world
  PF_EffectWorld* output;
  std::ptrdiff_t output_row_pixels;
};

PF_Err Abort(const Sheet& sheet) { return sheet.in_data->inter.abort(sheet.in_data->effect_ref); }

PF_Err CheckoutFrame(const Sheet& sheet, ParamCheckout& layer, A_long time) {
  const PF_InData* in = sheet.in_data;
  return layer.Checkout(in, PARAM_INPUT, time, in->time_step, in->time_scale);
}

// Grid 1: the layer at first_time copied whole onto the output.
PF_Err CopySingleFrame(const Sheet& sheet) {
  const PF_InData* in = sheet.in_data;
  ParamCheckout layer;
  PF_Err err = CheckoutFrame(sheet, layer, sheet.plan.first_time);
  if (err != PF_Err_NONE) {
    (void)layer.Checkin();
    return err;
  }
  err = Abort(sheet);
  if (err == PF_Err_NONE) {
    err = in->utils->copy(in->effect_ref, &layer.def().u.ld, sheet.output, nullptr, nullptr);
  }
  if (err == PF_Err_NONE) err = Abort(sheet);
  const PF_Err checkin_err = layer.Checkin();
  return err != PF_Err_NONE ? err : checkin_err;
}

// Each depth's pixel type and the sampling suite that yields it.
template <typename Pixel>
struct DepthSampler;
template <>
struct DepthSampler<PF_Pixel> {
  using Suite = PF_Sampling8Suite1;
  static auto Function(const Suite& suite) { return suite.area_sample; }
};
template <>
struct DepthSampler<PF_Pixel16> {
  using Suite = PF_Sampling16Suite1;
  static auto Function(const Suite& suite) { return suite.area_sample16; }
};
template <>
struct DepthSampler<PF_PixelFloat> {
  using Suite = PF_SamplingFloatSuite1;
  static auto Function(const Suite& suite) { return suite.area_sample_float; }
};

// One host sample per output pixel of the cell, rows top to bottom, pixels left to right; stops
// at the first failing sample, whose pixel is not written.
template <typename Pixel, typename SampleFunction>
PF_Err SampleCell(const Sheet& sheet, const CellRect& cell, SampleFunction sample,
                  const PF_SampPB& sampling) {
  const PF_ProgPtr effect_ref = sheet.in_data->effect_ref;
  Pixel* const base = reinterpret_cast<Pixel*>(sheet.output->data);
  // Kept in locals: the host call between two pixels could change anything behind a reference.
  const std::int64_t grid = sheet.plan.grid;
  const std::int32_t radius = sheet.plan.radius;
  const std::ptrdiff_t row_pixels = sheet.output_row_pixels;
  const A_long x0 = cell.x0, x1 = cell.x1, y0 = cell.y0, y1 = cell.y1;
  // Unless the cell's last column saturates, its x coordinates are radius + i * grid * 65536,
  // one step apart; otherwise each is worked out on its own.
  const std::int64_t last = std::int64_t{x1} - x0 - 1;
  const std::int64_t step = grid * 65536;
  const bool stepped = last >= 0 && SampleCoordinate(grid, radius, last) == radius + last * step;
  for (A_long k = y0; k < y1; ++k) {
    Pixel* pixel = base + static_cast<std::ptrdiff_t>(k) * row_pixels + x0;
    const std::int32_t y = SampleCoordinate(grid, radius, std::int64_t{k} - y0);
    std::int64_t next_x = radius;
    for (A_long l = x0; l < x1; ++l, ++pixel, next_x += step) {
      const std::int32_t x = stepped ? static_cast<std::int32_t>(next_x)
                                     : SampleCoordinate(grid, radius, std::int64_t{l} - x0);
      Pixel sampled;
      const PF_Err err = sample(effect_ref, x, y, &sampling, &sampled);
      if (err != PF_Err_NONE) return err;
      *pixel = sampled;
    }
  }
  return PF_Err_NONE;
}

// Frame j of the sheet: checked out, area-sampled into its cell, checked in; cancellation is
// polled after the checkout and after the cell, and progress reported once the frame is done.
template <typename Pixel, typename SampleFunction>
PF_Err DrawFrame(const Sheet& sheet, SuiteCache& suites, A_long j, const CellRect& cell,
                 SampleFunction& sample, PF_SampPB& sampling) {
  using Sampler = DepthSampler<Pixel>;
  const PF_InData* in = sheet.in_data;
  ParamCheckout layer;
  PF_Err err = CheckoutFrame(sheet, layer, FrameTime(sheet.plan, j));
  if (err != PF_Err_NONE) {
    (void)layer.Checkin();
    return err;
  }
  sampling.src = &layer.def().u.ld;
  err = Abort(sheet);
  if (err == PF_Err_NONE) {
    if (sample == nullptr) sample = Sampler::Function(suites.Get<typename Sampler::Suite>());
    err = SampleCell<Pixel>(sheet, cell, sample, sampling);
  }
  if (err == PF_Err_NONE) err = Abort(sheet);
  const PF_Err checkin_err = layer.Checkin();
  if (err == PF_Err_NONE) err = checkin_err;
  if (err == PF_Err_NONE) (void)in->inter.progress(in->effect_ref, j, sheet.plan.count);
  return err;
}

// Grid 2 or more: frames in order, row by row. A frame whose cell is empty (the grid has more
// columns or rows than the layer has pixels) is skipped without a host call, so that a Split far
// beyond its parameter's range costs only the cells that exist.
template <typename Pixel>
PF_Err SampleFrames(const Sheet& sheet, SuiteCache& suites) {
  using Sampler = DepthSampler<Pixel>;
  decltype(Sampler::Function(std::declval<const typename Sampler::Suite&>())) sample = nullptr;
  PF_SampPB sampling;
  std::memset(&sampling, 0, sizeof sampling);
  sampling.x_radius = sampling.y_radius = sheet.plan.radius;

  const std::int64_t grid = sheet.plan.grid;
  const std::int64_t count = sheet.plan.count;
  for (std::int64_t row_start = 0; row_start < count; row_start += grid) {
    const CellRect first =
        CellRectFor(sheet.plan, static_cast<A_long>(row_start), sheet.width, sheet.height);
    if (first.y0 >= first.y1) continue;
    for (std::int64_t j = row_start; j < row_start + grid && j < count; ++j) {
      const CellRect cell =
          CellRectFor(sheet.plan, static_cast<A_long>(j), sheet.width, sheet.height);
      if (cell.x0 >= cell.x1) continue;
      const PF_Err err =
          DrawFrame<Pixel>(sheet, suites, static_cast<A_long>(j), cell, sample, sampling);
      if (err != PF_Err_NONE) return err;
    }
  }
  return PF_Err_NONE;
}

PF_Err DrawSheet(const Sheet& sheet, PixelDepth depth, SuiteCache& suites) {
  if (sheet.plan.grid == 1) return CopySingleFrame(sheet);
  switch (depth) {
    case DEPTH_8: return SampleFrames<PF_Pixel>(sheet, suites);
    case DEPTH_16: return SampleFrames<PF_Pixel16>(sheet, suites);
    case DEPTH_FLOAT: return SampleFrames<PF_PixelFloat>(sheet, suites);
  }
  return PF_Err_BAD_CALLBACK_PARAM;
}

FramePlan PlanFor(const RenderSettings& record, const PF_InData* in_data) {
  FramePlanInputs inputs;
  inputs.count = record.count;
  inputs.mode = record.mode;
  inputs.start_fraction = record.start_fraction;
  inputs.end_fraction = record.end_fraction;
  inputs.per = record.per;
  inputs.current_time = in_data->current_time;
  inputs.time_step = in_data->time_step;
  inputs.total_time = in_data->total_time;
  return Plan(inputs);
}

}  // namespace

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  SuiteCache suites(in_data->pica_basicP);
  RenderSettings record;
  if (!ReadRecord(suites.Get<PF_HandleSuite>(),
                  static_cast<PF_Handle>(extra->input->pre_render_data), &record)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  const PF_ProgPtr effect_ref = in_data->effect_ref;
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(effect_ref, kInputCheckoutId, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(effect_ref, &output);
  if (err == PF_Err_NONE) {
    const PF_Pixel transparent_black{0, 0, 0, 0};
    err = in_data->utils->fill(effect_ref, &transparent_black, nullptr, output);
  }
  WorldSuiteScope world_suite(in_data, out_data);
  if (err == PF_Err_NONE) err = world_suite.Acquire();
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  if (err == PF_Err_NONE) err = world_suite.suite().PF_GetPixelFormat(input, &format);

  // A failure of any step since the checkout ends the render here, as does an unknown format.
  PixelDepth depth = DEPTH_8;
  if (err != PF_Err_NONE || !DepthOfFormat(format, &depth) || input == nullptr ||
      output == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const A_long pixel_bytes = BytesPerPixel(depth);
  const A_long input_row_pixels = input->rowbytes / pixel_bytes;
  const A_long output_row_pixels = output->rowbytes / pixel_bytes;
  if (input_row_pixels < input->width || output_row_pixels < input->width ||
      output->height != input->height) {
    return ERR_WORLD_MISMATCH;
  }

  const Sheet sheet{in_data, PlanFor(record, in_data), input->width, input->height,
                    output,  output_row_pixels};
  err = DrawSheet(sheet, depth, suites);
  const PF_Err release_err = world_suite.Release();
  return err != PF_Err_NONE ? err : release_err;
}

}  // namespace velm
