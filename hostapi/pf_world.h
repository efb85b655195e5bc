// Pixels, rectangles and image worlds of the effect host interface.
#pragma once

#include "hostapi/pf_basic.h"

#include "hostapi/pack_begin.h"

// Channels in memory order alpha, red, green, blue.
struct PF_Pixel {
  A_u_char alpha, red, green, blue;
};
struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
  PF_FpShort alpha, red, green, blue;
};
typedef PF_Pixel PF_Pixel8;
typedef PF_Pixel* PF_PixelPtr;

// Rectangles are half-open: left and top included, right and bottom excluded.
struct PF_LRect {
  A_long left, top, right, bottom;
};

// The rectangle of worlds, extent hints and the utils callbacks: long since the 13.x
// interface, four shorts (top first) in the 12.x one.
#if VELM_HOSTAPI_LEGACY32
struct PF_Rect {
  A_short top, left, bottom, right;
};
struct PF_Point {
  A_short v, h;
};
#else
typedef PF_LRect PF_Rect;
struct PF_Point {
  A_long h, v;
};
#endif
typedef PF_Rect PF_UnionableRect;

// The same area as a PF_LRect and back, in either layout.
inline PF_LRect ToLRect(const PF_Rect& r) { return PF_LRect{r.left, r.top, r.right, r.bottom}; }
inline PF_Rect ToRect(const PF_LRect& r) {
  PF_Rect out{};
  out.left = static_cast<decltype(out.left)>(r.left);
  out.top = static_cast<decltype(out.top)>(r.top);
  out.right = static_cast<decltype(out.right)>(r.right);
  out.bottom = static_cast<decltype(out.bottom)>(r.bottom);
  return out;
}

typedef A_long PF_PixelFormat;
enum : PF_PixelFormat {
  PF_PixelFormat_ARGB32 = 0x62677261,   // 8 bits per channel
  PF_PixelFormat_ARGB64 = 0x36316561,   // 16 bits per channel
  PF_PixelFormat_ARGB128 = 0x32336561,  // 32-bit float per channel
  PF_PixelFormat_INVALID = 0x66646162,  // reads "badf" in memory
};

// An image: data points to pixel (0, 0); pixel (x, y) starts at data + y * rowbytes + x * pixel
// size. Members this project never reads or writes are kept as reserved storage of their size.
struct PF_LayerDef {
#if VELM_HOSTAPI_LEGACY32
  A_long reserved0;
  A_long reserved1;
#else
  void* reserved0;
  void* reserved1;
#endif
  PF_WorldFlags world_flags;
  PF_PixelPtr data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;
#if VELM_HOSTAPI_LEGACY32
  A_long platform_ref;
  A_long reserved2[8];
#else
  void* platform_ref;
  A_long reserved2;
  void* reserved3;
  PF_RationalScale pix_aspect_ratio;
  void* reserved4;
  A_long origin_x;
  A_long origin_y;
  A_long reserved5;
#endif
  A_long dephault;
};
typedef PF_LayerDef PF_EffectWorld;

#include "hostapi/pack_end.h"
