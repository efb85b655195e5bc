// Channel sums of a run of pixels with SSE2, for the tables the area sampler builds: the four
// 32-bit lanes of a __m128i are the channels in the pixel's order (alpha, red, green, blue).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "hostapi/host_api.h"

namespace headless {

// The channel sums of pixels [x, until) of a row added to run, whose lanes are the channels in
// the pixel's order (alpha, red, green, blue); lanes wrap modulo 2^32 as the table's sums do.
inline __m128i AddPixels(const PF_Pixel* p, std::int64_t x, std::int64_t until, __m128i run) {
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= until; x += 4) {  // four pixels: at most 4 * 255 in a 16-bit lane
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero));
    pairs = _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));
    run = _mm_add_epi32(run, _mm_unpacklo_epi16(pairs, zero));
  }
  for (; x < until; ++x) {
    int bytes;
    std::memcpy(&bytes, p + x, sizeof bytes);
    const __m128i v = _mm_cvtsi32_si128(bytes);
    run = _mm_add_epi32(run, _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
  }
  return run;
}

inline __m128i AddPixels(const PF_Pixel16* p, std::int64_t x, std::int64_t until, __m128i run) {
  const __m128i zero = _mm_setzero_si128();
  for (; x + 2 <= until; x += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    run =
        _mm_add_epi32(run, _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero)));
  }
  if (x < until) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x));
    run = _mm_add_epi32(run, _mm_unpacklo_epi16(v, zero));
  }
  return run;
}

}  // namespace headless

#endif
