// The pre-render record: the five parameter values PreRender reads, in the handle it hands the
// host as pre-render data and SmartRender reads back. Exactly 36 bytes, with no padding anywhere:
// a layout rounded up to 8 bytes would overrun the 36-byte handle.
#pragma once

#include <cstddef>

#include "hostapi/pf_basic.h"

namespace velm {

#pragma pack(push, 4)
struct RenderSettings {
  double scale_x;         // horizontal downsample factor, 1.0 at full resolution
  A_long count;           // "Split": frames on the sheet
  A_long mode;            // "Mode": MODE_NORMAL or MODE_CURRENT
  double start_fraction;  // "Start" as a fraction, 0.0 to 1.0
  double end_fraction;    // "End" as a fraction, 0.0 to 1.0
  A_long per;             // "Per": frame step in Current mode
};
#pragma pack(pop)

static_assert(sizeof(RenderSettings) == 36, "the record fills its 36-byte handle exactly");
static_assert(offsetof(RenderSettings, scale_x) == 0 && offsetof(RenderSettings, count) == 8 &&
                  offsetof(RenderSettings, mode) == 12 &&
                  offsetof(RenderSettings, start_fraction) == 16 &&
                  offsetof(RenderSettings, end_fraction) == 24 &&
                  offsetof(RenderSettings, per) == 32,
              "fields follow each other with no padding");

}  // namespace velm

namespace velm {

// The checkout id under which PreRender asks for the input layer and SmartRender takes its pixels.
inline constexpr A_long kInputCheckoutId = 0;

}  // namespace velm
