// Which of the two builds this is. On Windows the processor decides; native builds of both
// variants set VELM_VARIANT_32 themselves so that each behaviour is tested on any machine.
#pragma once

#ifndef VELM_VARIANT_32
#if defined(_WIN32) && !defined(_WIN64)
#define VELM_VARIANT_32 1
#else
#define VELM_VARIANT_32 0
#endif
#endif

namespace velm {
inline constexpr bool kBuild32 = VELM_VARIANT_32 != 0;
}
