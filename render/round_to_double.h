// A double rounded to double precision. Where the processor's x87 unit does the arithmetic (the
// 32-bit library), intermediate results and even variables may stay in 80-bit registers, so
// that a quotient such as 236 / 15 times 15 comes to just under 236 and truncates to 235 while
// the 64-bit library gets 236. Storing through volatile memory rounds the value as the frame
// plan's arithmetic assumes; everywhere else this is the value itself.
#pragma once

namespace velm {

inline double RoundToDouble(double v) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  volatile double stored = v;
  return stored;
#else
  return v;
#endif
}

}  // namespace velm
