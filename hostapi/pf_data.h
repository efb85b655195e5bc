// What the host passes with every command (PF_InData) and where the effect answers (PF_OutData),
// with the interact and utility callback tables they carry. Every table is declared slot for
// slot to its end; slots this project never calls are PF_UnusedSlot.
#pragma once

#include "hostapi/pf_params.h"
#include "hostapi/sp_basic.h"

#include "hostapi/pack_begin.h"

// Lays out what travels with a command: PF_InData brings in callbacks, timing, geometry and stored
// handles, and PF_OutData takes the answers. The interact callbacks sit inside PF_InData by value,
// while the larger utils table is reached through a pointer. Calls through the interact table pass
// the effect_ref of the same PF_InData. Host and effect find members by offset, so order, types
// and packing must stay as they are; the 32-bit layout adds its extra members in place, which
// moves all that follow them.
struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
  PF_UnusedSlot register_ui;
  PF_UnusedSlot checkout_layer_audio;
  PF_UnusedSlot checkin_layer_audio;
  PF_UnusedSlot get_audio_data;
  void* reserved_str[3];  // pointer-sized words the host reserves
  void* reserved[10];
};

// The ANSI block of the utils callbacks, and the same table as "PF ANSI Suite" version 1.
struct PF_ANSICallbacks {
  PF_UnusedSlot atan;
  PF_UnusedSlot atan2;
  PF_UnusedSlot ceil;
  PF_UnusedSlot cos;
  PF_UnusedSlot exp;
  PF_UnusedSlot fabs;
  PF_UnusedSlot floor;
  PF_UnusedSlot fmod;
  PF_UnusedSlot hypot;
  PF_UnusedSlot log;
  PF_UnusedSlot log10;
  PF_UnusedSlot pow;
  PF_UnusedSlot sin;
  PF_UnusedSlot sqrt;
  PF_UnusedSlot tan;
  // Slot 15, after fifteen uncalled ones. The caller owns the buffer; world_suite.cpp writes
  // return_msg through this slot.
  int (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dst, const A_char* src);
  PF_UnusedSlot asin;
  PF_UnusedSlot acos;
};

// The block inside the utils callbacks: the table above and one reserved word.
struct PF_ANSICallbacksBlock {
  // Nested so that the suite version of the table can end without the reserved word; utils callers
  // therefore write ansi.calls.sprintf. With 8-byte pointers the nineteen slots take 152 bytes and
  // the block 160, the last four being padding.
  PF_ANSICallbacks calls;
  A_long reserved;
};

// Held by value in the utils table, so its eight slots count towards the offset of
// host_get_handle_size even though none is called.
struct PF_ColorCallbacks {
  PF_UnusedSlot RGBtoHLS;
  PF_UnusedSlot HLStoRGB;
  PF_UnusedSlot RGBtoYIQ;
  PF_UnusedSlot YIQtoRGB;
  PF_UnusedSlot Luminance;
  PF_UnusedSlot Hue;
  PF_UnusedSlot Lightness;
  PF_UnusedSlot Saturation;
};

struct PF_UtilCallbacks {
  PF_UnusedSlot begin_sampling;
  PF_UnusedSlot subpixel_sample;
  PF_UnusedSlot area_sample;
  PF_UnusedSlot get_batch_func;
  PF_UnusedSlot end_sampling;
  PF_UnusedSlot composite_rect;
  PF_UnusedSlot blend;
  PF_UnusedSlot convolve;
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r);
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                 PF_EffectWorld* world);
  PF_UnusedSlot gaussian_kernel;
  PF_UnusedSlot iterate;
  PF_UnusedSlot premultiply;
  PF_UnusedSlot premultiply_color;
  PF_UnusedSlot new_world;
#if VELM_HOSTAPI_LEGACY32
  // Moves each later slot by one: host_new_handle is slot 20 in the natural layout and slot 21
  // here.
  PF_UnusedSlot get_platform_refs;
#endif
  PF_UnusedSlot dispose_world;
  PF_UnusedSlot iterate_origin;
  PF_UnusedSlot iterate_lut;
  PF_UnusedSlot transfer_rect;
  PF_UnusedSlot transform_world;
  // A handle is not the data's address: host_lock_handle gives that, host_unlock_handle ends its
  // use, and host_dispose_handle frees the block.
  PF_Handle (*host_new_handle)(A_HandleSize size);
  void* (*host_lock_handle)(PF_Handle handle);
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  PF_UnusedSlot get_callback_addr;
  PF_UnusedSlot app;
  PF_ANSICallbacksBlock ansi;
  PF_ColorCallbacks colorCB;
  PF_UnusedSlot get_platform_data;
#if VELM_HOSTAPI_LEGACY32
  // The second extra slot, so host_get_handle_size and everything after it sit two places later
  // than in the natural layout.
  PF_UnusedSlot get_cgraf_data;
#endif
  A_HandleSize (*host_get_handle_size)(PF_Handle handle);
  PF_UnusedSlot iterate_origin_non_clip_src;
  PF_UnusedSlot iterate_generic;
  PF_UnusedSlot host_resize_handle;
  PF_UnusedSlot subpixel_sample16;
  PF_UnusedSlot area_sample16;
  PF_UnusedSlot fill16;
  PF_UnusedSlot premultiply_color16;
  PF_UnusedSlot iterate16;
  PF_UnusedSlot iterate_origin16;
  PF_UnusedSlot iterate_origin_non_clip_src16;
  PF_UnusedSlot get_pixel_data8;
  PF_UnusedSlot get_pixel_data16;
  A_long reserved;
};

struct PF_SoundFormatInfo {
  // The double gives the struct 8-byte alignment in the natural layout, padding 14 bytes to 16;
  // with 2-byte packing it stays at 14.
  PF_FpLong rateF;
  A_short num_channels;
  A_short format;
  A_short sample_size;
};

struct PF_SoundWorld {
  // Held by value, so its padding carries over: with 8-byte pointers this struct takes 16 + 4 + 4
  // padding + 8 = 32 bytes, and in the 32-bit layout 14 + 4 + 4 = 22.
  PF_SoundFormatInfo fi;
  A_long num_samples;
  void* dataP;
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_SpecVersion version;
  A_long serial_num;
  A_AppID appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
#if VELM_HOSTAPI_LEGACY32
  void* qd_globals;
#endif
  // Times count units of 1 / time_scale seconds: a current_time of 50 with a time_scale of 25 is 2
  // seconds.
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  // Made of shorts in the 32-bit layout, so its size, and the offsets after it, differ between the
  // two.
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  // At half resolution num is 1 and den is 2, so a distance of 100 full-size pixels becomes 50.
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  // The three handles the effect keeps between commands; PF_OutData has members of the same names
  // through which it hands them to the host.
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  PF_SoundWorld src_snd;
  // Can be null: SuiteCache then throws, and the world suite functions report an error.
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
};

struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  // The text and its terminator share these 256 characters. PF_OutFlag_DISPLAY_ERROR_MESSAGE in
  // out_flags asks the host to show it.
  A_char return_msg[256];
  A_long start_sampL;
  A_long dur_sampL;
  PF_SoundWorld dest_snd;
  // A separate set of bits from out_flags: PF_OutFlag2 values belong only here, since the same bit
  // has another meaning in the first word.
  PF_OutFlags2 out_flags2;
};

#include "hostapi/pack_end.h"
