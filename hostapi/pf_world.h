// Pixels, rectangles and image worlds of the effect host interface.
#pragma once

#include "hostapi/pf_basic.h"

// Channels in memory order alpha, red, green, blue.
struct PF_Pixel {
  A_u_char alpha, red, green, blue;
};
struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
  float alpha, red, green, blue;
};
typedef PF_Pixel PF_Pixel8;
typedef PF_Pixel* PF_PixelPtr;

// Rectangles are half-open: left and top included, right and bottom excluded.
struct PF_LRect {
  A_long left, top, right, bottom;
};
typedef PF_LRect PF_Rect;

typedef A_long PF_PixelFormat;
enum : PF_PixelFormat {
  PF_PixelFormat_ARGB32 = 0x62677261,   // 8 bits per channel
  PF_PixelFormat_ARGB64 = 0x36316561,   // 16 bits per channel
  PF_PixelFormat_ARGB128 = 0x32336561,  // 32-bit float per channel
  PF_PixelFormat_INVALID = 0x66646162,  // reads "badf" in memory
};

// An image: data points to pixel (0, 0); pixel (x, y) starts at data + y * rowbytes + x * pixel size.
struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  A_long world_flags;
  PF_PixelPtr data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  void* platform_ref;
  PF_RationalScale pix_aspect_ratio;
  A_long origin_x;
  A_long origin_y;
  A_long dephault;
};
typedef PF_LayerDef PF_EffectWorld;
