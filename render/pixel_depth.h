// The three pixel depths the render works in, and how each is recognised by its pixel format.
#pragma once

#include "hostapi/host_api.h"

namespace velm {

enum PixelDepth : A_long {
  DEPTH_8 = 0,
  DEPTH_16 = 1,
  DEPTH_FLOAT = 2,
};

// False for any other format, the "badf" placeholder left by a failed query among them.
inline bool DepthOfFormat(PF_PixelFormat format, PixelDepth* depth) {
  switch (format) {
    case PF_PixelFormat_ARGB32: *depth = DEPTH_8; return true;
    case PF_PixelFormat_ARGB64: *depth = DEPTH_16; return true;
    case PF_PixelFormat_ARGB128: *depth = DEPTH_FLOAT; return true;
    default: return false;
  }
}

inline constexpr A_long BytesPerPixel(PixelDepth depth) {
  return depth == DEPTH_FLOAT ? A_long{sizeof(PF_PixelFloat)}
         : depth == DEPTH_16  ? A_long{sizeof(PF_Pixel16)}
                              : A_long{sizeof(PF_Pixel)};
}

}  // namespace velm
