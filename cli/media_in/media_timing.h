// A clip's times as the host hands them to the effect: time_scale ticks per second, time_step
// ticks per frame, total_time ticks in all. A frame rate of num/den frames per second gives
// time_scale num and time_step den, so every frame starts on an exact tick.
#pragma once

#include <cstdint>

#include "cli/base/status.h"
#include "hostapi/host_api.h"

namespace cli {

struct FrameRate {
  std::int64_t num = 0;
  std::int64_t den = 1;
};

struct MediaTiming {
  A_u_long time_scale = 1;
  A_long time_step = 1;
  A_long total_time = 1;
  std::int64_t frame_count = 1;
};

// Fails when the rate is not positive or the clip's length does not fit the host's 32-bit times.
Status TimingFor(FrameRate rate, std::int64_t frame_count, MediaTiming* timing);

// The frame on screen at host time (the frame whose interval holds it), negative before the
// clip and frame_count or more after it.
std::int64_t FrameIndexAt(const MediaTiming& timing, A_long time);

// The host time at which frame index starts.
A_long FrameStart(const MediaTiming& timing, std::int64_t index);

// The frame on screen seconds after the clip starts (seconds >= 0).
std::int64_t FrameIndexAtSeconds(const MediaTiming& timing, double seconds);

double SecondsOf(const MediaTiming& timing, std::int64_t index);

}  // namespace cli
