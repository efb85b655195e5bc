// The utils callbacks that in_data carries, slot for slot: the services this host provides
// and a reporting stub in every other slot.
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// Opens the report of a call to a stub. It lives at namespace scope because the stubs are lambdas
// without captures, which can use only names of static storage.
constexpr char kUtilsName[] = "utils";
// The nested table has a name of its own because its slots are counted from its own start: with
// 8-byte pointers, a member at offset 8 of PF_ColorCallbacks is slot 1 of this table, wherever the
// table sits inside the utils.
constexpr char kColorName[] = "utils->colorCB";

// Fills the table with stubs alone, so a plug-in that calls a colour conversion gets a report and
// an error code instead of jumping through a null pointer. To provide one, replace its stub with a
// function of the slot's declared type.
PF_ColorCallbacks ColorCallbacks() {
  return PF_ColorCallbacks{
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, RGBtoHLS),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, HLStoRGB),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, RGBtoYIQ),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, YIQtoRGB),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, Luminance),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, Hue),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, Lightness),
      VELM_UNPROVIDED(kColorName, PF_ColorCallbacks, Saturation),
  };
}

}  // namespace

// The entries must stay in the order in which the struct declares its members, as designated
// initialisers require. A member left out would still compile but hold null, so a call to it would
// crash where a stub would report; a slot added to the struct therefore needs an entry here.
PF_UtilCallbacks UtilCallbacks() {
  // The ansi and colour tables are embedded by value, so the number of a later slot such as
  // get_platform_data also counts the pointers inside them. The entries under
  // VELM_HOSTAPI_LEGACY32 shift the slots after them in the same way, and the numbers follow by
  // themselves because they come from offsetof.
  return PF_UtilCallbacks {
    VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, begin_sampling),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, subpixel_sample),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, area_sample),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_batch_func),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, end_sampling),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, composite_rect),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, blend),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, convolve),
        .copy = UtilsCopy, .fill = UtilsFill,
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, gaussian_kernel),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, premultiply),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, premultiply_color),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, new_world),
#if VELM_HOSTAPI_LEGACY32
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_platform_refs),
#endif
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, dispose_world),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_origin),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_lut),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, transfer_rect),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, transform_world),
        .host_new_handle = UtilsNewHandle, .host_lock_handle = LockHandle,
        .host_unlock_handle = UnlockHandle, .host_dispose_handle = DisposeHandle,
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_callback_addr),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, app), .ansi = {UtilsAnsiCallbacks(), 0},
        .colorCB = ColorCallbacks(),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_platform_data),
#if VELM_HOSTAPI_LEGACY32
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_cgraf_data),
#endif
        .host_get_handle_size = HandleSize,
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_origin_non_clip_src),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_generic),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, host_resize_handle),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, subpixel_sample16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, area_sample16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, fill16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, premultiply_color16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_origin16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, iterate_origin_non_clip_src16),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_pixel_data8),
        VELM_UNPROVIDED(kUtilsName, PF_UtilCallbacks, get_pixel_data16), .reserved = 0,
  };
}

}  // namespace headless
